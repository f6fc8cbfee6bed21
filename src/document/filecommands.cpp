#include "document/filecommands.h"

#include "hexview/widget/hexeditor.h"
#include "storage/inifile.h"

FileCommands::FileCommands(THexEditorEx& view, std::function<IniFile*()> bookmarkIni, QWidget* dialogParent,
                           std::function<void()> resetProgress)
    : m_view(view)
    , m_bookmarkIni(std::move(bookmarkIni))
    , m_dialogParent(dialogParent)
    , m_resetProgress(std::move(resetProgress)) {}

FileCommands::~FileCommands() = default;

void FileCommands::acFileNewExecute() {}
void FileCommands::acFileOpenExecute() {}
void FileCommands::acFileSaveExecute() {}
void FileCommands::acFileSaveAsExecute() {}
bool FileCommands::QuerySaveChanges() {
    return true;
}
void FileCommands::StoreBookmarks() {}
void FileCommands::RestoreBookmarks() {}
