/*
 * Holds the caret cell, the active nibble and pane, and a selection as an anchor and an end,
 * either of which may be the lower. The data length is not stored but passed in, so clamp has to
 * be called after the data shrinks.
 */
#include "hexview/hexcaret.h"

#include <algorithm>

// The cell may lie behind the last byte; this reports the last byte then, and 0 for empty data.
qint64 HexCaret::position(qint64 dataLength) const {
    return dataLength == 0 ? 0 : std::min(m_cell, dataLength - 1);
}

qint64 HexCaret::selectionLength() const {
    return m_hasSelection ? selectionHigh() - selectionLow() + 1 : 0;
}

qint64 HexCaret::selectionLow() const {
    return m_hasSelection ? std::min(m_anchor, m_end) : -1;
}

qint64 HexCaret::selectionHigh() const {
    return m_hasSelection ? std::max(m_anchor, m_end) : -1;
}

bool HexCaret::isSelected(qint64 index) const {
    return m_hasSelection && index >= selectionLow() && index <= selectionHigh();
}

void HexCaret::moveTo(qint64 cell, bool lowNibble) {
    m_cell = cell;
    // The character pane has no nibbles, so the flag is ignored there.
    m_lowNibble = lowNibble && !m_inCharPane;
}

void HexCaret::setInCharPane(bool on) {
    m_inCharPane = on;
    m_lowNibble = false;
}

void HexCaret::clamp(qint64 maxCell, qint64 dataLength) {
    m_cell = std::clamp<qint64>(m_cell, 0, maxCell);
    if (m_cell >= dataLength) m_lowNibble = false;
    // A selection reaching past the data is dropped whole, not shortened.
    if (m_hasSelection && (m_anchor >= dataLength || m_end >= dataLength)) dropSelection();
}

void HexCaret::select(qint64 anchor, qint64 end, qint64 dataLength, int unit) {
    if (dataLength == 0) {
        dropSelection();
        return;
    }
    anchor = std::clamp<qint64>(anchor, 0, dataLength - 1);
    end = std::clamp<qint64>(end, 0, dataLength - 1);
    const auto unitEnd = [&](qint64 index) {
        return std::min(unitStart(index, unit) + unit - 1, dataLength - 1);
    };
    // Both ends are widened outwards, so a backward selection also covers whole units and keeps
    // its direction. A unit cut short by the end of the data stops at the last byte.
    if (anchor <= end)
        setSelection(true, unitStart(anchor, unit), unitEnd(end));
    else
        setSelection(true, unitEnd(anchor), unitStart(end, unit));
}

void HexCaret::setSelection(bool has, qint64 anchor, qint64 end) {
    m_hasSelection = has;
    m_anchor = anchor;
    m_end = end;
}
