#pragma once
// The File menu's document commands on the incoming view (New, Open, Save, Save As), the
// save question, and the bookmarks kept per data file in the bookmark INI file.

#include "core/command.h"
#include "document/filedialogs.h"

class HexDocument;
class IniFile;

class FileCommands {
public:
    FileCommands(HexDocument& document, ShellContext context);
    ~FileCommands();

    QList<Command> commands();

    void acFileNewExecute();
    void acFileOpenExecute();
    void acFileSaveExecute();
    void acFileSaveAsExecute();

    // True when the document may be discarded (saved, not changed, or the user said No).
    bool QuerySaveChanges();
    // True when the document was written; a failure is shown here and marks it changed.
    bool SaveDocument(bool saveAs);
    void StoreBookmarks();
    void RestoreBookmarks();
    // The window's bookmark INI file, from the creation handler to the window's destruction;
    // none: bookmarks are neither stored nor restored.
    void setBookmarkIni(IniFile* ini) { m_bookmarkIni = ini; }

    TOpenDialog OpenDialog1;
    TSaveDialog SaveDialog1;

private:
    HexDocument& m_document;
    IniFile* m_bookmarkIni = nullptr;
    ShellContext m_context;
};
