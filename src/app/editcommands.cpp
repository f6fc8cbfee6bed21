// The editing commands: each hands the command to one operation of the incoming view; the
// outgoing view's context-menu items do the same on the outgoing view.

#include "app/umain.h"

#include "hexview/widget/hexeditor.h"

namespace {
// The nibble commands act on the high nibble unless the caret sits on a byte's second digit.
bool highNibble(const HexDocument& document) {
    return document.caret().inCharPane() || !document.caret().onLowNibble();
}
} // namespace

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
