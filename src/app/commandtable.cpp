// ActionList1: the command table, and which handler each command runs.

#include "app/umain.h"

#include "core/guard.h"
#include "document/filecommands.h"
#include "document/searchcommands.h"
#include "printing/printcommands.h"
#include "view/ucustomtranslation.h"
#include "view/viewcommands.h"

#include <QAction>
#include <QActionGroup>

QAction* TfmMain::newCommand(const char* name, const char* category, const QString& caption,
                             const QString& hint, const QKeySequence& shortcut, int imageIndex) {
    auto* action = new QAction(caption, this);
    action->setObjectName(QString::fromLatin1(name));
    action->setProperty("category", QString::fromLatin1(category));
    action->setProperty("hint", hint);
    action->setProperty("imageIndex", imageIndex);
    action->setToolTip(hint);
    action->setStatusTip(hint);
    action->setShortcut(shortcut);
    if (imageIndex >= 0 && imageIndex < ImageList1.size()) action->setIcon(ImageList1.at(imageIndex));
    ActionList1.append(action);
    return action;
}

void TfmMain::createCommands() {
    const QKeySequence none;
    using K = QKeySequence;
    acFileNew = newCommand("acFileNew", "File", "New", "New file", K(QStringLiteral("Ctrl+N")), 5);
    acFileOpen = newCommand("acFileOpen", "File", "Open...", "Open file", K(QStringLiteral("Ctrl+O")), 6);
    acFileSave = newCommand("acFileSave", "File", "Save", "Save file", K(QStringLiteral("Ctrl+S")), 7);
    acFileSaveAs =
        newCommand("acFileSaveAs", "File", "Save As...", "Save file under a different name", none, 16);
    acFilePrint =
        newCommand("acFilePrint", "File", "Print...", "Print Data", K(QStringLiteral("Ctrl+P")), 12);
    acFilePrintSetup =
        newCommand("acFilePrintSetup", "File", "Print Setup...", "Change printer options", none, 17);
    acFileExit = newCommand("acFileExit", "File", "Exit", "Close", K(QStringLiteral("Alt+F4")), -1);
    acEditUndo =
        newCommand("acEditUndo", "Edit", "Undo", "Undo last modification", K(QStringLiteral("Ctrl+Z")), 3);
    acEditRedo =
        newCommand("acEditRedo", "Edit", "Redo", "Revoke last undo", K(QStringLiteral("Ctrl+Shift+Z")), 4);
    acEditCut =
        newCommand("acEditCut", "Edit", "Cut", "Cut selection to clipboard", K(QStringLiteral("Ctrl+X")), 0);
    acEditCopy = newCommand("acEditCopy", "Edit", "Copy", "Copy selection to clipboard",
                            K(QStringLiteral("Ctrl+C")), 1);
    acEditPaste = newCommand("acEditPaste", "Edit", "Paste", "Paste clipboard contents",
                             K(QStringLiteral("Ctrl+V")), 2);
    acEditInsertNibble = newCommand("acEditInsertNibble", "Edit", "Insert Nibble",
                                    "Insert a half byte (nibble) at the current position",
                                    K(QStringLiteral("Ctrl+Shift+I")), -1);
    acEditDeleteNibble = newCommand("acEditDeleteNibble", "Edit", "Delete Nibble",
                                    "Delete a half byte (nibble) at the current position",
                                    K(QStringLiteral("Ctrl+Shift+D")), -1);
    acEditSelectAll =
        newCommand("acEditSelectAll", "Edit", "Select All", "Select all", K(QStringLiteral("Ctrl+A")), -1);
    acEditFind =
        newCommand("acEditFind", "Edit", "Find...", "Find text or data", K(QStringLiteral("Ctrl+F")), 10);
    acEditFindNext = newCommand("acEditFindNext", "Edit", "Find Next", "Repeat most recent find action",
                                K(QStringLiteral("F3")), 11);
    acEditReplace = newCommand("acEditReplace", "Edit", "Replace...", "Replace data or text",
                               K(QStringLiteral("Ctrl+H")), 18);
    acEditConvert = newCommand("acEditConvert", "Edit", "Convert...", "Convert Data", none, -1);
    acEditGoto =
        newCommand("acEditGoto", "Edit", "Goto...", "Goto position", K(QStringLiteral("Ctrl+G")), 15);
    acViewTranslationEditCustom =
        newCommand("acViewTranslationEditCustom", "View", "Edit Custom Character Translation...",
                   "Edit custom translation", none, 19);
    acViewOffsetEditFormat =
        newCommand("acViewOffsetEditFormat", "View", "Edit Offset Format...", "", none, -1);
    acViewOffsetHex = newCommand("acViewOffsetHex", "View", "Hex", "Hex offset", none, -1);
    acViewOffsetDec = newCommand("acViewOffsetDec", "View", "Decimal", "Decimal offset", none, -1);
    acViewOffsetOct = newCommand("acViewOffsetOct", "View", "Octal", "Octal offset", none, -1);
    acViewBytesPerRow = newCommand("acViewBytesPerRow", "View", "BPR", "Adjust bytes per row", none, -1);
    acViewBytesPerColumn =
        newCommand("acViewBytesPerColumn", "View", "BPC", "Adjust bytes per column", none, -1);
    acViewBytesPerUnit = newCommand("acViewBytesPerUnit", "View", "BPU", "Adjust bytes per unit", none, -1);
    acViewBytesPerBlock =
        newCommand("acViewBytesPerBlock", "View", "BPB", "Adjust bytes per block", none, -1);
    acViewReadOnlyView =
        newCommand("acViewReadOnlyView", "View", "No Editing", "View files, do not allow to edit", none, -1);
    acViewUnicode = newCommand("acViewUnicode", "View", "Unicode mode", "Switch unicode on/off", none, -1);
    acViewUnicodeBE = newCommand("acViewUnicodeBE", "View", "Big Endian", "Switch unicode BE/LE", none, -1);
    acViewOptions = newCommand("acViewOptions", "View", "Options...", "Change editor options",
                               K(QStringLiteral("Ctrl+Shift+O")), 9);

    // Radio groups; the idle refresh sets the checks from the view, so a group only has to
    // draw radio marks and keep one item per click.
    m_offsetGroup = new QActionGroup(this);
    for (QAction* a : {acViewOffsetHex, acViewOffsetDec, acViewOffsetOct}) {
        a->setCheckable(true);
        m_offsetGroup->addAction(a);
    }
    for (QAction* a : {acViewReadOnlyView, acViewUnicode, acViewUnicodeBE})
        a->setCheckable(true);

    // The command system disables commands that have no handler.
    m_commandsWithoutHandler = {acViewOptions};
}

namespace {
template <typename F> void onTriggered(QAction* action, QObject* context, F body) {
    QObject::connect(action, &QAction::triggered, context, [body] { guarded(body); });
}
} // namespace

void TfmMain::connectCommands() {
    FileCommands* files = m_fileCommands.get();
    onTriggered(acFileNew, this, [files] { files->acFileNewExecute(); });
    onTriggered(acFileOpen, this, [files] { files->acFileOpenExecute(); });
    onTriggered(acFileSave, this, [files] { files->acFileSaveExecute(); });
    onTriggered(acFileSaveAs, this, [files] { files->acFileSaveAsExecute(); });

    SearchCommands* search = m_searchCommands.get();
    onTriggered(acEditFind, this, [search] { search->acEditFindExecute(); });
    onTriggered(acEditFindNext, this, [search] { search->acEditFindNextExecute(); });
    onTriggered(acEditReplace, this, [search] { search->acEditReplaceExecute(); });
    onTriggered(acEditGoto, this, [search] { search->acEditGotoExecute(); });
    onTriggered(acEditConvert, this, [search] { search->acEditConvertExecute(); });

    PrintCommands* print = m_printCommands.get();
    onTriggered(acFilePrint, this, [print] { print->acFilePrintExecute(); });

    CustomTranslationCommands* custom = m_customTranslation.get();
    onTriggered(acViewTranslationEditCustom, this,
                [custom] { custom->acViewTranslationEditCustomExecute(); });

    onTriggered(acFileExit, this, [this] { acFileExitExecute(); });
    onTriggered(acFilePrintSetup, this, [this] { acFilePrintSetupExecute(); });
    onTriggered(acEditUndo, this, [this] { acEditUndoExecute(); });
    onTriggered(acEditRedo, this, [this] { acEditRedoExecute(); });
    onTriggered(acEditCut, this, [this] { acEditCutExecute(); });
    onTriggered(acEditCopy, this, [this] { acEditCopyExecute(); });
    onTriggered(acEditPaste, this, [this] { acEditPasteExecute(); });
    onTriggered(acEditSelectAll, this, [this] { acEditSelectAllExecute(); });
    onTriggered(acEditInsertNibble, this, [this] { acEditInsertNibbleExecute(); });
    onTriggered(acEditDeleteNibble, this, [this] { acEditDeleteNibbleExecute(); });

    ViewLayoutCommands* view = m_viewCommands.get();
    onTriggered(acViewOffsetHex, this, [view] { view->acViewOffsetHexExecute(); });
    onTriggered(acViewOffsetDec, this, [view] { view->acViewOffsetDecExecute(); });
    onTriggered(acViewOffsetOct, this, [view] { view->acViewOffsetOctExecute(); });
    onTriggered(acViewOffsetEditFormat, this, [view] { view->acViewOffsetEditFormatExecute(); });
    onTriggered(acViewBytesPerRow, this, [view] { view->acViewBytesPerRowExecute(); });
    onTriggered(acViewBytesPerColumn, this, [view] { view->acViewBytesPerColumnExecute(); });
    onTriggered(acViewBytesPerUnit, this, [view] { view->acViewBytesPerUnitExecute(); });
    onTriggered(acViewBytesPerBlock, this, [view] { view->acViewBytesPerBlockExecute(); });
    onTriggered(acViewReadOnlyView, this, [view] { view->acViewReadOnlyViewExecute(); });
    onTriggered(acViewUnicode, this, [view] { view->acViewUnicodeExecute(); });
    onTriggered(acViewUnicodeBE, this, [view] { view->acViewUnicodeBEExecute(); });
}
