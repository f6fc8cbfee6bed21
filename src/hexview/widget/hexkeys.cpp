/*
 * Turns key presses in the hex editor into caret moves, selections, edits, bookmarks and clipboard
 * or undo calls. runHexKeyChain offers an event to stateless handlers in a fixed order and stops
 * at the first that returns true. True means the key is consumed, even where nothing changed, as
 * with an arrow key at the edge of the data. The handlers read caret, pane and display mode from
 * the editor's HexDocument, change that document, and after moving the caret usually have the
 * editor scroll to it. hexEditorTakesShortcut is a separate check on the event alone and runs no
 * handler.
 */
#include "hexview/widget/hexkeys.h"

#include "core/hexdigits.h"

#include "hexview/widget/hexeditor.h"

#include <QKeyEvent>
#include <algorithm>
#include <array>

namespace {

using KeyHandler = bool (*)(THexEditor&, QKeyEvent*);

// Drops flags such as KeypadModifier, so exact comparisons like modifiers == Qt::ControlModifier
// also hold for keys on the numeric keypad.
Qt::KeyboardModifiers modifiersOf(const QKeyEvent* event) {
    return event->modifiers() &
           (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
}

// Shared by handleNavigation and hexEditorTakesShortcut. A key added here also needs a case in
// handleNavigation's switch, or its default branch declines it.
bool isNavigationKey(int key) {
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        return true;
    default:
        return false;
    }
}

// Works out a target cell from the caret cell, limits it to 0..maxCaretCell, then either moves the
// caret or extends the selection to it. A key that cannot move further still returns true, so it
// does not travel on to other handlers.
bool handleNavigation(THexEditor& editor, QKeyEvent* event) {
    const int key = event->key();
    if (!isNavigationKey(key)) return false;
    const Qt::KeyboardModifiers modifiers = modifiersOf(event);
    if (modifiers & (Qt::AltModifier | Qt::MetaModifier)) return false;
    const bool shift = modifiers & Qt::ShiftModifier;
    const bool ctrl = modifiers & Qt::ControlModifier;

    HexDocument& document = editor.document();
    const qint64 length = document.dataLength();
    const qint64 cell = document.caret().cell();
    const bool low = document.caret().onLowNibble();
    const bool inChar = document.caret().inCharPane();
    const int bytesPerRow = document.display().bytesPerRow();
    // In Unicode mode a character covers two bytes, so Left and Right in the character pane move
    // two cells at a time.
    const int step = inChar && document.display().unicodeChars() ? 2 : 1;
    // The caret may stand behind the final byte, so last can reach the data length. Such a cell
    // has no digits, hence the comparisons with length below.
    const qint64 last = document.maxCaretCell();
    // Nibble steps only without a selection to extend: selections are made of whole bytes.
    const bool nibbleSteps = !inChar && !shift && !ctrl;

    qint64 target = cell;
    bool targetLow = false;
    switch (key) {
    // Plain Left in the hex pane walks digit by digit: byte 5 low, byte 5 high, byte 4 low. With
    // Shift or Ctrl it moves whole cells and lands on the high digit.
    case Qt::Key_Left:
        if (nibbleSteps && low)
            target = cell;
        else if (cell == 0)
            return true;
        else {
            target = cell - step;
            targetLow = nibbleSteps;
        }
        break;
    case Qt::Key_Right:
        // The mirror of Left: byte 5 high, byte 5 low, byte 6 high. Without the length test the
        // caret could go to the low digit of a cell that holds no byte.
        if (nibbleSteps && !low && cell < length) {
            target = cell;
            targetLow = true;
        } else {
            target = cell + step;
        }
        if (target > last) return true;
        break;
    case Qt::Key_Up:
        if (cell < bytesPerRow) return true;
        target = cell - bytesPerRow;
        targetLow = nibbleSteps && low;
        break;
    case Qt::Key_Down:
        target = cell + bytesPerRow;
        // With 16 bytes per row and last = 20, Down from cell 10 aims at 26 and lands on 20, while
        // from cell 18 it stays, because 18 and 20 share row 1.
        if (target > last) {
            // Onto a shorter last row, or nowhere when already on it.
            if (last / bytesPerRow == cell / bytesPerRow) return true;
            target = last;
        }
        targetLow = nibbleSteps && low && target < length;
        break;
    case Qt::Key_Home:
        // Subtracting the column gives the row start: cell 37 with 16 bytes per row goes to 32.
        target = ctrl ? 0 : cell - cell % bytesPerRow;
        break;
    case Qt::Key_End:
        target = ctrl ? last : std::min<qint64>(cell - cell % bytesPerRow + bytesPerRow - 1, last);
        // Steps back to the first byte of a two-byte character, so a row end of 47 becomes 46. A
        // target behind the data is no character and is left as it is.
        if (target < length) target -= target % step;
        break;
    case Qt::Key_PageUp: {
        const int rows = editor.visibleRowCount();
        target = cell - qint64(rows) * bytesPerRow;
        // Above the first row the caret keeps its column: from cell 37, ten rows of 16 up would be
        // -123, so it goes to cell 5. PageDown differs and goes to the last cell.
        if (target < 0) target = cell % bytesPerRow;
        editor.setTopRow(editor.topRow() - rows);
        break;
    }
    case Qt::Key_PageDown: {
        const int rows = editor.visibleRowCount();
        target = cell + qint64(rows) * bytesPerRow;
        if (target > last) target = last;
        editor.setTopRow(editor.topRow() + rows);
        break;
    }
    default:
        return false;
    }
    // Also catches Left from cell 1 with a step of 2, which gives -1.
    target = std::clamp<qint64>(target, 0, last);
    if (shift) {
        // An existing selection keeps its start as the fixed end; otherwise the cell the caret is
        // leaving becomes the anchor.
        const qint64 anchor = document.caret().hasSelection() ? document.caret().selectionStart() : cell;
        document.setCaretAndSelection(target, anchor, false);
    } else {
        document.setCaret(target, targetLow);
    }
    editor.scrollToCaret();
    return true;
}

// Shift is let through because Shift+Tab arrives as Key_Backtab. With two panes both directions
// are the same toggle.
bool handlePaneSwitch(THexEditor& editor, QKeyEvent* event) {
    if (event->key() != Qt::Key_Tab && event->key() != Qt::Key_Backtab) return false;
    if (modifiersOf(event) & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    HexDocument& document = editor.document();
    document.setCaretInCharPane(!document.caret().inCharPane());
    editor.scrollToCaret();
    return true;
}

// Ctrl+Shift+digit sets a bookmark and Ctrl+digit jumps to it. Other combinations return false, so
// a plain digit reaches handleTyping.
bool handleBookmarks(THexEditor& editor, QKeyEvent* event) {
    const int slot = bookmarkSlotOfKey(event);
    if (slot < 0) return false;
    const Qt::KeyboardModifiers modifiers = modifiersOf(event);
    HexDocument& document = editor.document();
    if (modifiers == (Qt::ControlModifier | Qt::ShiftModifier)) {
        const HexBookmark mark = document.bookmark(slot);
        const qint64 here = document.caretPosition();
        // Setting a slot again at the position it already marks clears it; at another position the
        // mark is replaced.
        if (mark.isSet() && mark.position == here)
            document.clearBookmark(slot);
        else
            document.setBookmark(slot, here, document.caret().inCharPane());
        return true;
    }
    if (modifiers == Qt::ControlModifier) {
        const HexBookmark mark = document.bookmark(slot);
        // An unset slot moves nothing, yet the key is still consumed.
        if (mark.isSet()) {
            document.setCaretInCharPane(mark.inCharPane);
            document.setCaret(mark.position);
            editor.scrollToCaret();
        }
        return true;
    }
    return false;
}

// Modifiers are compared exactly, so Ctrl+Shift+C is not a copy. Plain Insert and Delete fall
// through to handleEditingKeys.
bool handleClipboard(THexEditor& editor, QKeyEvent* event) {
    const Qt::KeyboardModifiers modifiers = modifiersOf(event);
    const int key = event->key();
    const bool ctrl = modifiers == Qt::ControlModifier;
    const bool shift = modifiers == Qt::ShiftModifier;
    if ((ctrl && key == Qt::Key_C) || (ctrl && key == Qt::Key_Insert)) {
        editor.copyToClipboard();
        return true;
    }
    if ((ctrl && key == Qt::Key_X) || (shift && key == Qt::Key_Delete)) {
        editor.cutToClipboard();
        return true;
    }
    if ((ctrl && key == Qt::Key_V) || (shift && key == Qt::Key_Insert)) {
        editor.pasteFromClipboard();
        return true;
    }
    if (ctrl && key == Qt::Key_A) {
        editor.document().selectAll();
        return true;
    }
    return false;
}

bool handleUndo(THexEditor& editor, QKeyEvent* event) {
    if (event->key() != Qt::Key_Z) return false;
    const Qt::KeyboardModifiers modifiers = modifiersOf(event);
    HexDocument& document = editor.document();
    if (modifiers == Qt::ControlModifier) {
        // With nothing to undo or redo the key still counts as handled.
        if (document.canUndo()) document.undo();
        return true;
    }
    if (modifiers == (Qt::ControlModifier | Qt::ShiftModifier)) {
        if (document.canRedo()) document.redo();
        return true;
    }
    return false;
}

bool handleEditingKeys(THexEditor& editor, QKeyEvent* event) {
    // Any modifier rules these keys out, which keeps Shift+Insert and Shift+Delete for the
    // clipboard alone.
    if (modifiersOf(event) != Qt::NoModifier) return false;
    HexDocument& document = editor.document();
    switch (event->key()) {
    case Qt::Key_Insert:
        if (document.allowInsertMode() && !document.readOnlyView())
            document.setInsertMode(!document.insertModeSetting());
        return true;
    case Qt::Key_Backspace:
        document.backspaceKey();
        editor.scrollToCaret();
        return true;
    case Qt::Key_Delete:
        document.deleteKey();
        editor.scrollToCaret();
        return true;
    default:
        return false;
    }
}

// Hex digits in the hex pane, characters in the character pane.
bool handleTyping(THexEditor& editor, QKeyEvent* event) {
    // Shift stays allowed, as capitals and many symbols need it.
    if (modifiersOf(event) & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    const QString text = event->text();
    if (text.isEmpty()) return false;
    HexDocument& document = editor.document();
    bool took = false;
    for (const QChar ch : text) {
        // Control characters (Return, Escape, ...) are no typing; they go on to the parent.
        if (ch.unicode() < 32 || ch.unicode() == 127) continue;
        // Set before the pane is looked at, so a printable key that is no hex digit is consumed in
        // the hex pane without raising invalidKey.
        took = true;
        bool accepted;
        if (document.caret().inCharPane()) {
            accepted = document.typeCharacter(ch.unicode());
        } else {
            const int digit = hexdigits::value(ch.unicode());
            // Other keys in the hex pane are not typing at all.
            if (digit < 0) continue;
            accepted = document.typeHexDigit(digit);
        }
        if (!accepted) emit editor.invalidKey();
    }
    if (took) editor.scrollToCaret();
    return took;
}

// Order matters only where two handlers could claim the same key: clipboard and undo before
// typing, so Ctrl+C never types a "c".
constexpr std::array<KeyHandler, 7> Chain = {handleNavigation, handlePaneSwitch, handleBookmarks,
                                             handleClipboard,  handleUndo,       handleEditingKeys,
                                             handleTyping};

} // namespace

// Tries the digit key itself, then the US symbols, then the scan code, since Shift can replace the
// digit in key(). Modifiers are left for the caller to judge.
int bookmarkSlotOfKey(const QKeyEvent* event) {
    const int key = event->key();
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return key - Qt::Key_0;
    // Shift+digit on a US layout.
    static constexpr std::array<int, 10> Shifted = {
        Qt::Key_ParenRight, Qt::Key_Exclam,      Qt::Key_At,        Qt::Key_NumberSign, Qt::Key_Dollar,
        Qt::Key_Percent,    Qt::Key_AsciiCircum, Qt::Key_Ampersand, Qt::Key_Asterisk,   Qt::Key_ParenLeft};
    for (int digit = 0; digit < 10; ++digit)
        if (key == Shifted[size_t(digit)]) return digit;
    // Other layouts: the X11 key codes of the digit row (10 is "1", 19 is "0").
    const quint32 scanCode = event->nativeScanCode();
    // Scan code 10 gives 1 and 18 gives 9; for 19 the remainder turns 10 into 0.
    if ((event->modifiers() & Qt::ShiftModifier) && scanCode >= 10 && scanCode <= 19)
        return int((scanCode - 9) % 10);
    return -1;
}

// Without Ctrl the view claims everything but F1 to F35 and Escape, so single-key shortcuts of the
// window cannot swallow typing. With Ctrl it claims navigation keys, Insert and digits. Ctrl+C or
// Ctrl+Z therefore reach the chain only if no window shortcut uses them.
bool hexEditorTakesShortcut(const QKeyEvent* event) {
    const Qt::KeyboardModifiers modifiers = modifiersOf(event);
    const int key = event->key();
    if (modifiers & (Qt::AltModifier | Qt::MetaModifier)) return false;
    if (!(modifiers & Qt::ControlModifier)) {
        if ((key >= Qt::Key_F1 && key <= Qt::Key_F35) || key == Qt::Key_Escape) return false;
        return true;
    }
    return isNavigationKey(key) || key == Qt::Key_Insert || bookmarkSlotOfKey(event) >= 0;
}

bool runHexKeyChain(THexEditor& editor, QKeyEvent* event) {
    for (KeyHandler handler : Chain)
        if (handler(editor, event)) return true;
    return false;
}
