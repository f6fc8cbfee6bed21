#include "document/filecommands.h"

#include "core/exception.h"
#include "core/userinterface.h"
#include "document/bookmarkkey.h"
#include "hexview/widget/hexeditor.h"
#include "storage/inifile.h"

#include <new>

namespace {

const QString BookmarkSection = QStringLiteral("Bookmarks");

// Runs `body`, then puts the progress panel back whether it ended well or by an error.
template <typename F> void thenResetProgress(const std::function<void()>& resetProgress, F&& body) {
    try {
        body();
    } catch (...) {
        if (resetProgress) resetProgress();
        throw;
    }
    if (resetProgress) resetProgress();
}

} // namespace

FileCommands::FileCommands(THexEditorEx& view, std::function<IniFile*()> bookmarkIni, QWidget* dialogParent,
                           std::function<void()> resetProgress)
    : m_view(view)
    , m_bookmarkIni(std::move(bookmarkIni))
    , m_dialogParent(dialogParent)
    , m_resetProgress(std::move(resetProgress)) {}

FileCommands::~FileCommands() = default;

void FileCommands::acFileNewExecute() {
    if (!QuerySaveChanges()) return;
    StoreBookmarks();
    m_view.document().newDocument();
}

void FileCommands::acFileOpenExecute() {
    if (!QuerySaveChanges()) return;
    StoreBookmarks(); // for the document being left, even if the dialog is cancelled
    if (!OpenDialog1.Execute()) return;
    thenResetProgress(m_resetProgress, [this] {
        m_view.document().loadFromFile(OpenDialog1.FileName);
        RestoreBookmarks();
    });
    if (OpenDialog1.ReadOnly) m_view.document().setFileReadOnly(true);
}

void FileCommands::acFileSaveExecute() {
    SaveDocument(false);
}

void FileCommands::acFileSaveAsExecute() {
    SaveDocument(true);
}

bool FileCommands::QuerySaveChanges() {
    HexDocument& document = m_view.document();
    if (!document.isChanged()) return true;
    switch (UserInterface::instance().askYesNoCancel(
        QStringLiteral("Save changes to %1?").arg(document.documentName()))) {
    case UserInterface::Answer::Yes:
        return SaveDocument(false);
    case UserInterface::Answer::No:
        return true;
    case UserInterface::Answer::Cancel:
        break;
    }
    return false;
}

bool FileCommands::SaveDocument(bool saveAs) {
    HexDocument& document = m_view.document();
    QString failure;
    try {
        if (!document.isChanged() || !document.hasFile() || document.fileReadOnly() || saveAs) {
            if (!SaveDialog1.Execute()) return false;
            document.saveToFile(SaveDialog1.FileName, true);
        } else {
            document.save();
        }
        if (m_resetProgress) m_resetProgress();
        return true;
    } catch (const Exception& e) {
        failure = e.message();
    } catch (const std::bad_alloc&) {
        failure = QStringLiteral("Out of memory");
    }
    if (m_resetProgress) m_resetProgress();
    document.setChanged(true);
    UserInterface::instance().showError(failure);
    return false;
}

void FileCommands::StoreBookmarks() {
    const HexDocument& document = m_view.document();
    IniFile* ini = m_bookmarkIni();
    if (!document.hasFile() || !ini) return;
    const QString text = document.bookmarksAsText();
    const QString key = bookmarkKey(document.documentName());
    const Qt::CaseSensitivity keyCase = bookmarkKeyCase(document.documentName());
    if (text.isEmpty())
        ini->deleteKey(BookmarkSection, key, keyCase);
    else
        ini->writeString(BookmarkSection, key, text, keyCase);
}

void FileCommands::RestoreBookmarks() {
    HexDocument& document = m_view.document();
    IniFile* ini = m_bookmarkIni();
    if (!document.hasFile() || !ini) return;
    document.bookmarksFromText(ini->readString(BookmarkSection, bookmarkKey(document.documentName()), QString(),
                                               bookmarkKeyCase(document.documentName())));
}
