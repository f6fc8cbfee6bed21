#pragma once
// The File menu's document commands on the incoming view (New, Open, Save, Save As), the
// save question, and the bookmarks kept per data file in the bookmark INI file.

#include "document/filedialogs.h"

#include <functional>

class IniFile;
class QWidget;
class THexEditorEx;

class FileCommands {
public:
    // `bookmarkIni` gives the window's bookmark INI file (it lives from the creation handler
    // to the window's destruction); `resetProgress` puts the progress panel back to "-".
    FileCommands(THexEditorEx& view, std::function<IniFile*()> bookmarkIni, QWidget* dialogParent,
                 std::function<void()> resetProgress);
    ~FileCommands();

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

    TOpenDialog OpenDialog1;
    TSaveDialog SaveDialog1;

private:
    THexEditorEx& m_view;
    std::function<IniFile*()> m_bookmarkIni;
    QWidget* m_dialogParent;
    std::function<void()> m_resetProgress;
};
