// The shell's own commands: Exit and the editing commands. Each editing command hands the
// command to one operation of the incoming view; the outgoing view's context-menu items do
// the same on the outgoing view.

#include "app/umain.h"

#include "hexview/widget/hexeditor.h"

namespace {
// The nibble commands act on the high nibble unless the caret sits on a byte's second digit.
bool highNibble(const HexDocument& document) {
    return document.caret().inCharPane() || !document.caret().onLowNibble();
}
} // namespace

QList<Command> TfmMain::shellCommands() {
    const HexDocument& doc = HexEditorEx1->document();
    const auto edit = [](const char* name, const char* caption, const char* hint, const char* shortcut,
                         CommandImage image, std::function<void()> run, std::function<CommandState()> state) {
        return Command{name,
                       "Edit",
                       QString::fromLatin1(caption),
                       QString::fromLatin1(hint),
                       QString::fromLatin1(shortcut),
                       image,
                       std::move(run),
                       std::move(state)};
    };
    return {
        {"acFileExit", "File", QStringLiteral("Exit"), QStringLiteral("Close"), QStringLiteral("Alt+F4"),
         CommandImage::None, [this] { close(); }},
        edit("acEditUndo", "Undo", "Undo last modification", "Ctrl+Z", CommandImage::Undo,
             [this] { acEditUndoExecute(); },
             [&doc] {
                 return CommandState{doc.canUndo(), {}, QStringLiteral("Undo: %1").arg(doc.undoDescription())};
             }),
        edit("acEditRedo", "Redo", "Revoke last undo", "Ctrl+Shift+Z", CommandImage::Redo,
             [this] { acEditRedoExecute(); }, [&doc] { return CommandState{doc.canRedo()}; }),
        edit("acEditCut", "Cut", "Cut selection to clipboard", "Ctrl+X", CommandImage::Cut,
             [this] { acEditCutExecute(); }, [&doc] { return CommandState{doc.cutAvailable()}; }),
        edit("acEditCopy", "Copy", "Copy selection to clipboard", "Ctrl+C", CommandImage::Copy,
             [this] { acEditCopyExecute(); }, [&doc] { return CommandState{doc.copyAvailable()}; }),
        edit("acEditPaste", "Paste", "Paste clipboard contents", "Ctrl+V", CommandImage::Paste,
             [this] { acEditPasteExecute(); }, [this, &doc] { return CommandState{doc.canPaste() && m_pasteCache}; }),
        edit("acEditInsertNibble", "Insert Nibble", "Insert a half byte (nibble) at the current position",
             "Ctrl+Shift+I", CommandImage::None, [this] { acEditInsertNibbleExecute(); },
             [&doc] { return CommandState{!doc.readOnlyView()}; }),
        edit("acEditDeleteNibble", "Delete Nibble", "Delete a half byte (nibble) at the current position",
             "Ctrl+Shift+D", CommandImage::None, [this] { acEditDeleteNibbleExecute(); },
             [&doc] { return CommandState{doc.dataLength() > 0 && !doc.readOnlyView()}; }),
        edit("acEditSelectAll", "Select All", "Select all", "Ctrl+A", CommandImage::None,
             [this] { acEditSelectAllExecute(); }, [&doc] { return CommandState{doc.dataLength() > 0}; }),
    };
}

void TfmMain::acEditUndoExecute() {
    HexEditorEx1->document().undo();
}
void TfmMain::acEditRedoExecute() {
    HexEditorEx1->document().redo();
}
void TfmMain::acEditCutExecute() {
    HexEditorEx1->cutToClipboard();
}
void TfmMain::acEditCopyExecute() {
    HexEditorEx1->copyToClipboard();
}
void TfmMain::acEditPasteExecute() {
    HexEditorEx1->pasteFromClipboard();
}
void TfmMain::acEditSelectAllExecute() {
    HexEditorEx1->document().selectAll();
}

void TfmMain::acEditInsertNibbleExecute() {
    HexDocument& document = HexEditorEx1->document();
    document.insertNibble(document.caretPosition(), highNibble(document));
}

void TfmMain::acEditDeleteNibbleExecute() {
    HexDocument& document = HexEditorEx1->document();
    document.deleteNibble(document.caretPosition(), highNibble(document));
}

void TfmMain::MenuItem14Click() {
    outhex->cutToClipboard();
}
void TfmMain::MenuItem15Click() {
    outhex->copyToClipboard();
}
void TfmMain::MenuItem16Click() {
    outhex->pasteFromClipboard();
}
void TfmMain::MenuItem18Click() {
    outhex->document().selectAll();
}
