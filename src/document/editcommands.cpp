/*
 * Builds the Edit commands of one hex view and carries them out. Each entry of the command list
 * pairs an action with, except for Goto, a small function that works out whether the command is
 * enabled and, for Undo and Convert, its caption. The actions hand the work to the view when the
 * clipboard is involved and to its document otherwise. Paste is the one command whose state rests
 * on a stored answer, which refreshPasteState() has to keep current.
 */
#include "document/editcommands.h"

#include "core/userinterface.h"
#include "document/gotoamount.h"
#include "document/uconvert.h"
#include "hexview/hexdocument.h"
#include "hexview/widget/hexeditor.h"

namespace {

// The nibble commands act on the high nibble unless the caret sits on a byte's second digit.
bool highNibble(const HexDocument& document) {
    // The character pane has no digits to stand on, so a caret there counts as being on the high
    // nibble.
    return document.caret().inCharPane() || !document.caret().onLowNibble();
}

} // namespace

EditCommands::EditCommands(THexEditorEx& view, ShellContext context)
    : m_view(view)
    , m_context(std::move(context)) {}

EditCommands::~EditCommands() = default;

// The functions in the list hold this object and the document by reference, so neither may go away
// while the list is in use. The states keep the document found here, whereas the actions ask the
// view for it on each run.
QList<Command> EditCommands::commands() {
    const HexDocument& doc = m_view.document();
    const auto text = [](const char* latin1) { return QString::fromLatin1(latin1); };
    // Shared by Delete Nibble and Convert, which need at least one byte to work on. Insert Nibble
    // tests only for read-only, so it stays enabled on empty data.
    const auto editable = [&doc] { return CommandState{doc.dataLength() > 0 && !doc.readOnlyView()}; };
    return {
        {"acEditUndo", "Edit", text("Undo"), text("Undo last modification"), text("Ctrl+Z"),
         CommandImage::Undo, [this] { acEditUndoExecute(); },
         // The caption is formatted again only when the step on top changes.
         [&doc, description = QString(), caption = QString()]() mutable {
             const QString now = doc.undoDescription();
             // A null caption marks the first call. Comparing descriptions alone would not do,
             // since an empty description equals the initial one and the caption would stay unset.
             if (caption.isNull() || now != description) {
                 description = now;
                 caption = QStringLiteral("Undo: %1").arg(now);
             }
             return CommandState{doc.canUndo(), {}, caption};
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
         CommandImage::None, [this] { acEditDeleteNibbleExecute(); }, editable},
        {"acEditSelectAll", "Edit", text("Select All"), text("Select all"), text("Ctrl+A"),
         CommandImage::None, [this] { acEditSelectAllExecute(); },
         [&doc] { return CommandState{doc.dataLength() > 0}; }},
        {"acEditConvert", "Edit", text("Convert..."), text("Convert Data"), QString(), CommandImage::None,
         [this] { acEditConvertExecute(); },
         [editable, &doc] {
             // Starts from the shared state, so only the caption depends on the selection.
             CommandState state = editable();
             state.caption = doc.caret().selectionLength() > 0 ? QStringLiteral("Convert Selection...")
                                                               : QStringLiteral("Convert Data...");
             return state;
         }},
        {"acEditGoto", "Edit", text("Goto..."), text("Goto position"), text("Ctrl+G"), CommandImage::Goto,
         [this] { acEditGotoExecute(); }},
    };
}

void EditCommands::acEditUndoExecute() {
    m_view.document().undo();
}
void EditCommands::acEditRedoExecute() {
    m_view.document().redo();
}
void EditCommands::acEditCutExecute() {
    m_view.cutToClipboard();
}
void EditCommands::acEditCopyExecute() {
    m_view.copyToClipboard();
}
void EditCommands::acEditPasteExecute() {
    m_view.pasteFromClipboard();
}
void EditCommands::acEditSelectAllExecute() {
    m_view.document().selectAll();
}

void EditCommands::acEditInsertNibbleExecute() {
    HexDocument& document = m_view.document();
    // With the caret on the second digit of byte 5, this passes position 5 and false, for the low
    // nibble.
    document.insertNibble(document.caretPosition(), highNibble(document));
}

void EditCommands::acEditDeleteNibbleExecute() {
    HexDocument& document = m_view.document();
    document.deleteNibble(document.caretPosition(), highNibble(document));
}

void EditCommands::acEditConvertExecute() {
    HexDocument& doc = m_view.document();
    THexTranslationKind from = doc.display().translation();
    THexTranslationKind to = from;
    // Both kinds start as the one on display, so accepting the dialog with equal kinds changes
    // nothing.
    if (!ExecuteConvertDialog(from, to, m_context.dialogParent) || from == to) return;
    const bool selection = doc.caret().selectionLength() > 0;
    const qint64 first = selection ? doc.caret().selectionLow() : 0;
    // The end is inclusive: 10 bytes without a selection give 0 to 9. Empty data would give -1,
    // but the command is disabled then.
    const qint64 last = selection ? doc.caret().selectionHigh() : doc.dataLength() - 1;
    // After converting a selection the display kind stays, because the bytes outside it are still
    // in the old one.
    doc.convertRange(first, last, from, to);
    // The whole data is now in the target kind, so the view shows it through that kind.
    if (!selection) doc.changeDisplay([&](HexDisplaySettings& s) { s.setTranslation(to); });
}

void EditCommands::acEditGotoExecute() {
    // Works on a copy, so Cancel leaves the remembered entry as it was.
    QString text = GotoText;
    if (!UserInterface::instance().inputQuery(QStringLiteral("Goto"), QStringLiteral("[-|+|!]<Amount>"),
                                              text))
        return;
    // The entry is kept for the next Goto, also when it turns out malformed.
    GotoText = text;
    // An empty entry moves nothing, but it has already replaced the remembered one.
    if (text.isEmpty()) return;
    const GotoMove move = ParseGotoText(text);
    m_view.document().moveCaret(move.offset, move.origin);
}

// Asks the view about the clipboard only on the first call, after a clipboard change or when the
// read-only state has flipped. The Paste state reads just the stored answer, so a clipboard change
// that is not reported here leaves it stale.
void EditCommands::refreshPasteState(bool clipboardChanged) {
    const bool readOnly = m_view.document().readOnlyView();
    if (m_pasteCacheValid && !clipboardChanged && m_pasteCacheReadOnly == readOnly) return;
    m_pasteCache = m_view.canPasteFromClipboard();
    m_pasteCacheReadOnly = readOnly;
    m_pasteCacheValid = true;
}
