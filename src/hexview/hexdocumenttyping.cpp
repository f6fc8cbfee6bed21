// Keyboard edits of HexDocument: hex digits, characters, Delete and Backspace.

#include "hexview/hexchangemarks.h"
#include "hexview/hexbytemodel.h"
#include "hexview/hexdocument.h"
#include "hexview/hexedit.h"
#include "hexview/hexundo.h"
#include "hexview/hexundocaptions.h"

#include <algorithm>

// Writes `count` bytes at the caret: inserted as a new unit, or over the bytes there. Bytes
// the user changes are marked; writing what is already there records nothing.
bool HexDocument::writeAtCaret(const uint8_t* unit, int count, bool insert, const QString& description) {
    const qint64 pos = insert ? std::min(m_caret.cell(), dataLength()) : caretPosition();
    const HexViewState before = captureState();
    HexEdit edit;
    edit.position = pos;
    edit.data = unit;
    if (insert) {
        edit.count = count;
        edit.marks.push_back({0, count});
    } else {
        count = int(std::min<qint64>(count, dataLength() - pos));
        if (count <= 0) return false;
        edit.removed = edit.count = count;
        bool same = true;
        for (int i = 0; i < count; ++i) {
            const bool differs = byteAt(pos + i) != unit[i];
            same = same && !differs;
            if (differs || isByteChanged(pos + i)) edit.marks.push_back({i, 1});
        }
        if (same) return true;
    }
    const HexChange change = record(edit, description, before);
    dropSelection();
    finishEdit(change);
    return true;
}

bool HexDocument::typeHexDigit(int digit) {
    if (m_modes.readOnlyView || digit < 0 || digit > 15) return false;
    const qint64 length = dataLength();
    const bool atEnd = m_caret.cell() >= length;
    // On the append cell, or in an empty document, the digit starts a new unit.
    const bool startsUnit = !m_caret.onLowNibble() && m_caret.cell() % m_display.bytesPerUnit() == 0;
    const bool insert = (isInsertMode() && startsUnit) || atEnd;
    if (insert && (m_modes.noSizeChange || m_modes.readOnlyView)) return false;
    // With swapped nibbles the first digit shown is the low nibble.
    const bool highNibble = m_caret.onLowNibble() == m_display.swapNibbles();
    const qint64 pos = atEnd ? length : m_caret.cell();
    if (insert) {
        uint8_t unit[8] = {};
        unit[0] = highNibble ? uint8_t(digit << 4) : uint8_t(digit);
        m_caret.setCell(pos);
        writeAtCaret(unit, m_display.bytesPerUnit(), true, UndoCaption::Insert);
    } else {
        const uint8_t old = byteAt(pos);
        const uint8_t value = highNibble ? uint8_t((old & 0x0F) | digit << 4) : uint8_t((old & 0xF0) | digit);
        writeAtCaret(&value, 1, false, UndoCaption::Overwrite);
    }
    // The caret walks nibble by nibble: first digit, second digit, next byte.
    if (!m_caret.onLowNibble()) {
        m_caret.setCell(pos);
        m_caret.setLowNibble(true);
    } else if (pos + 1 <= maxCaretCell()) {
        m_caret.moveTo(pos + 1);
    }
    emit caretChanged(true);
    return true;
}

bool HexDocument::typeCharacter(char16_t ch) {
    if (m_modes.readOnlyView || ch < 32) return false;
    uint8_t unit[8] = {};
    int count = 1;
    if (m_display.unicodeChars()) {
        unit[0] = m_display.unicodeBigEndian() ? uint8_t(ch >> 8) : uint8_t(ch);
        unit[1] = m_display.unicodeBigEndian() ? uint8_t(ch) : uint8_t(ch >> 8);
        count = 2;
    } else {
        const int ansi = translation::unicodeToAnsi(ch);
        if (ansi < 0 || (m_display.translation() == tkASCII && ansi >= 128)) return false;
        unit[0] = translation::encode(m_display.translation(), uint8_t(ansi), m_display.customTables());
        if (unit[0] < 32) return false;
    }
    const qint64 length = dataLength();
    const bool atEnd = m_caret.cell() >= length;
    const bool insert = isInsertMode() || atEnd;
    if (insert && m_modes.noSizeChange) return false;
    if (m_display.unicodeChars()) m_caret.setCell(std::min(unitStart(m_caret.cell()), length));
    m_caret.setLowNibble(false);
    // An inserted unit is the byte (or code unit) filled up with zero bytes.
    const int written = insert ? std::max(count, m_display.bytesPerUnit()) : count;
    const qint64 pos = insert ? std::min(m_caret.cell(), length) : caretPosition();
    if (!writeAtCaret(unit, written, insert, insert ? UndoCaption::Insert : UndoCaption::Overwrite))
        return false;
    m_caret.setCell(std::min(pos + written, maxCaretCell()));
    emit caretChanged(true);
    return true;
}

bool HexDocument::deleteKey() {
    if (m_modes.readOnlyView || m_modes.noSizeChange || dataLength() == 0) return false;
    if (m_caret.hasSelection()) {
        deleteSelection(UndoCaption::Delete);
        return true;
    }
    if (m_caret.cell() >= dataLength()) return false;
    // The key takes the caret's unit; undo puts back the caret without a selection.
    const HexViewState before = captureState();
    selectRange(m_caret.cell(), m_caret.cell());
    removeSelected(UndoCaption::Delete, before);
    return true;
}

bool HexDocument::backspaceKey() {
    if (!isInsertMode()) {
        // Overwrite mode only steps back.
        if (m_caret.cell() == 0 && !m_caret.onLowNibble()) return false;
        setCaret(m_caret.onLowNibble() ? m_caret.cell() : m_caret.cell() - 1);
        return true;
    }
    if (m_caret.hasSelection()) {
        deleteSelection(UndoCaption::Delete);
        return true;
    }
    if (m_caret.cell() == 0) return false;
    const HexViewState before = captureState();
    selectRange(m_caret.cell() - 1, m_caret.cell() - 1);
    removeSelected(UndoCaption::Delete, before);
    return true;
}
