// The shell's own commands: Exit and the editing commands. Each editing command hands the
// command to one operation of the incoming view; the outgoing view's context-menu items do
// the same on the outgoing view.

#include "app/umain.h"

#include "hexview/widget/hexeditor.h"

namespace {
// The nibble commands act on the high nibble unless the caret sits on a byte's second digit.
bool highNibble(const HexDocument& document) {
    // With the caret in the character pane the answer is true. In the hex pane it depends on the
    // digit: for the byte 4A it is true on the 4 and false on the A.
    return document.caret().inCharPane() || !document.caret().onLowNibble();
}
} // namespace

// Builds the rows that createCommands() feeds to newCommand(). In a full row the function that
// runs the command comes before the one that reports its state.
QList<Command> TfmMain::shellCommands() {
    // The state functions below keep this reference and are called long after this method returns,
    // so the view must exist now and its document must live as long as the actions are refreshed.
    const HexDocument& doc = HexEditorEx1->document();
    const auto text = [](const char* latin1) { return QString::fromLatin1(latin1); };
    // Exit gives no state function, so no state is recorded for it. Paste needs both a document
    // that accepts it and the cached m_pasteCache, so its state function does not query the
    // clipboard itself.
    return {
        {"acFileExit", "File", text("Exit"), text("Close"), text("Alt+F4"), CommandImage::None,
         [this] { close(); }},
        {"acEditUndo", "Edit", text("Undo"), text("Undo last modification"), text("Ctrl+Z"),
         CommandImage::Undo, [this] { acEditUndoExecute(); },
         [&doc] {
             // Besides the enabled flag this state carries a text naming the step to be undone: a
             // description of "Insert" gives "Undo: Insert". The other commands here supply just
             // the flag.
             return CommandState{doc.canUndo(), {}, QStringLiteral("Undo: %1").arg(doc.undoDescription())};
         }},
        {"acEditRedo", "Edit", text("Redo"), text("Revoke last undo"), text("Ctrl+Shift+Z"),
         CommandImage::Redo, [this] { acEditRedoExecute(); }, [&doc] { return CommandState{doc.canRedo()}; }},
        {"acEditCut", "Edit", text("Cut"), text("Cut selection to clipboard"), text("Ctrl+X"),
         CommandImage::Cut, [this] { acEditCutExecute(); },
         [&doc] { return CommandState{doc.cutAvailable()}; }},
        {"acEditCopy", "Edit", text("Copy"), text("Copy selection to clipboard"), text("Ctrl+C"),
         CommandImage::Copy, [this] { acEditCopyExecute(); },
         [&doc] { return CommandState{doc.copyAvailable()}; }},
        {"acEditPaste", "Edit", text("Paste"), text("Paste clipboard contents"), text("Ctrl+V"),
         CommandImage::Paste, [this] { acEditPasteExecute(); },
         [this, &doc] { return CommandState{doc.canPaste() && m_pasteCache}; }},
        {"acEditInsertNibble", "Edit", text("Insert Nibble"),
         text("Insert a half byte (nibble) at the current position"), text("Ctrl+Shift+I"),
         CommandImage::None, [this] { acEditInsertNibbleExecute(); },
         [&doc] { return CommandState{!doc.readOnlyView()}; }},
        {"acEditDeleteNibble", "Edit", text("Delete Nibble"),
         text("Delete a half byte (nibble) at the current position"), text("Ctrl+Shift+D"),
         CommandImage::None, [this] { acEditDeleteNibbleExecute(); },
         [&doc] { return CommandState{doc.dataLength() > 0 && !doc.readOnlyView()}; }},
        {"acEditSelectAll", "Edit", text("Select All"), text("Select all"), text("Ctrl+A"),
         CommandImage::None, [this] { acEditSelectAllExecute(); },
         [&doc] { return CommandState{doc.dataLength() > 0}; }},
    };
}

// Undo, redo and select all go straight to the document, while cut, copy and paste go through the
// view, which deals with the clipboard.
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

// Position and nibble are both read from the caret before the document changes. Insertion is also
// offered for an empty document, as its state asks only that the view is not read-only.
void TfmMain::acEditInsertNibbleExecute() {
    HexDocument& document = HexEditorEx1->document();
    document.insertNibble(document.caretPosition(), highNibble(document));
}

// Takes its target from the caret just as insertion does: on the second digit of 4A in the hex
// pane it names the low nibble, elsewhere on that byte the high one. The state function disables
// the command when there is no data.
void TfmMain::acEditDeleteNibbleExecute() {
    HexDocument& document = HexEditorEx1->document();
    document.deleteNibble(document.caretPosition(), highNibble(document));
}

// From here on the handlers act on outhex. They share no state function with the commands above,
// which look at the incoming view's document.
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
