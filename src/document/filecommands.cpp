/*
 * Carries New, Open, Save and Save As through to the document and keeps its bookmarks in an INI
 * file. New and Open go through the same gate: the save question, then storing the bookmarks, then
 * replacing the contents. That order matters because the bookmark key and text are read from the
 * document as it stands. Both save commands and a Yes to the question end in SaveDocument, whose
 * result decides whether the caller may go on.
 */
#include "document/filecommands.h"

#include "core/exception.h"
#include "core/userinterface.h"
#include "document/bookmarkkey.h"
#include "hexview/hexdocument.h"
#include "storage/inifile.h"

#include <new>

namespace {

const QString BookmarkSection = QStringLiteral("Bookmarks");

// Runs `body`, then puts the progress panel back whether it ended well or by an error.
template <typename F> void thenResetProgress(const std::function<void()>& resetProgress, F&& body) {
    // The normal reset stands outside the try block, so a reset that throws is not run a second
    // time by the handler.
    try {
        body();
    } catch (...) {
        if (resetProgress) resetProgress();
        throw;
    }
    if (resetProgress) resetProgress();
}

} // namespace

FileCommands::FileCommands(HexDocument& document, ShellContext context)
    : m_document(document)
    , m_context(std::move(context)) {}

FileCommands::~FileCommands() = default;

// The command lambdas hold this object and the document by reference, so the list must not be used
// after either is gone.
QList<Command> FileCommands::commands() {
    HexDocument& doc = m_document;
    return {
        {"acFileNew", "File", QStringLiteral("New"), QStringLiteral("New file"), QStringLiteral("Ctrl+N"),
         CommandImage::New, [this] { acFileNewExecute(); }},
        {"acFileOpen", "File", QStringLiteral("Open..."), QStringLiteral("Open file"),
         QStringLiteral("Ctrl+O"), CommandImage::Open, [this] { acFileOpenExecute(); }},
        {"acFileSave", "File", QStringLiteral("Save"), QStringLiteral("Save file"), QStringLiteral("Ctrl+S"),
         CommandImage::Save, [this] { acFileSaveExecute(); },
         [&doc] {
             // Save needs a file, unsaved changes and neither read-only mark. Save As ignores the
             // file's own mark, so such a file can still be written under another name.
             return CommandState{doc.hasFile() && doc.isChanged() && !doc.readOnlyView() &&
                                 !doc.fileReadOnly()};
         }},
        {"acFileSaveAs", "File", QStringLiteral("Save As..."),
         QStringLiteral("Save file under a different name"), QString(), CommandImage::SaveAs,
         [this] { acFileSaveAsExecute(); },
         [&doc] { return CommandState{!doc.readOnlyView() && doc.dataLength() > 0}; }},
    };
}

void FileCommands::acFileNewExecute() {
    if (!QuerySaveChanges()) return;
    StoreBookmarks();
    m_document.newDocument();
}

void FileCommands::acFileOpenExecute() {
    if (!QuerySaveChanges()) return;
    StoreBookmarks(); // for the document being left, even if the dialog is cancelled
    if (!OpenDialog1.Execute()) return;
    thenResetProgress(m_context.resetProgress, [this] {
        m_document.loadFromFile(OpenDialog1.FileName);
        RestoreBookmarks();
    });
    // Reached only when loading succeeded, as an error leaves through thenResetProgress. The mark
    // makes a later SaveDocument ask for a name.
    if (OpenDialog1.ReadOnly) m_document.setFileReadOnly(true);
}

void FileCommands::acFileSaveExecute() {
    SaveDocument(false);
}

void FileCommands::acFileSaveAsExecute() {
    SaveDocument(true);
}

bool FileCommands::QuerySaveChanges() {
    HexDocument& document = m_document;
    if (!document.isChanged()) return true;
    switch (UserInterface::instance().askYesNoCancel(
        QStringLiteral("Save changes to %1?").arg(document.documentName()))) {
    case UserInterface::Answer::Yes:
        // A cancelled save dialog or a failed write also yields false, so the unsaved document is
        // kept.
        return SaveDocument(false);
    case UserInterface::Answer::No:
        return true;
    case UserInterface::Answer::Cancel:
        break;
    }
    return false;
}

bool FileCommands::SaveDocument(bool saveAs) {
    HexDocument& document = m_document;
    QString failure;
    try {
        QString note;
        // The file is written in place only for a changed, writable document that has one and was
        // not sent here by Save As; the other cases ask for a name.
        if (!document.isChanged() || !document.hasFile() || document.fileReadOnly() || saveAs) {
            if (!SaveDialog1.Execute()) return false;
            note = document.saveToFile(SaveDialog1.FileName, true);
        } else {
            note = document.save();
        }
        if (m_context.resetProgress) m_context.resetProgress();
        // The data is saved; only its arrival times are not.
        if (!note.isEmpty()) UserInterface::instance().showError(note);
        return true;
    } catch (const Exception& e) {
        failure = e.message();
    } catch (const std::bad_alloc&) {
        failure = QStringLiteral("Out of memory");
    }
    if (m_context.resetProgress) m_context.resetProgress();
    // Keeps QuerySaveChanges asking after a failed write, so the data is not dropped without a
    // question.
    document.setChanged(true);
    UserInterface::instance().showError(failure);
    return false;
}

void FileCommands::StoreBookmarks() {
    const HexDocument& document = m_document;
    IniFile* ini = m_bookmarkIni;
    if (!document.hasFile() || !ini) return;
    const QString text = document.bookmarksAsText();
    const QString key = bookmarkKey(document.documentName());
    const Qt::CaseSensitivity keyCase = bookmarkKeyCase(document.documentName());
    // Without the deletion, bookmarks the user has removed would come back at the next open.
    if (text.isEmpty())
        ini->deleteKey(BookmarkSection, key, keyCase);
    else
        ini->writeString(BookmarkSection, key, text, keyCase);
}

void FileCommands::RestoreBookmarks() {
    HexDocument& document = m_document;
    IniFile* ini = m_bookmarkIni;
    if (!document.hasFile() || !ini) return;
    // Key and case rule must match those in StoreBookmarks. A file with no entry gives an empty
    // text.
    document.bookmarksFromText(ini->readString(BookmarkSection, bookmarkKey(document.documentName()), QString(),
                                               bookmarkKeyCase(document.documentName())));
}
