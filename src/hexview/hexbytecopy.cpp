/*
 * Takes a snapshot of a byte range in the constructor, then answers the row painter from its own
 * members without going back to the source. Offsets in the snapshot count from 0, so the selection
 * is shifted by the start of the range.
 */
#include "hexview/hexbytecopy.h"

#include <algorithm>
#include <cstring>

HexByteCopy::HexByteCopy(const HexRowSource& source, qint64 first, qint64 count)
    : m_display(source.display()) {
    // The start is clamped first, so that the upper bound for the count cannot be negative.
    first = std::clamp<qint64>(first, 0, source.dataLength());
    count = std::clamp<qint64>(count, 0, source.dataLength() - first);
    m_bytes.resize(size_t(count));
    if (count > 0) source.readBytes(m_bytes.data(), first, count);
    for (const HexChangeMarks::Span& span : source.marks(first, count))
        m_marks.mark(span.offset, span.length);
    // The part of the selection that lies in the copy, the caret on its first byte.
    const HexCaret& caret = source.caret();
    if (caret.hasSelection()) {
        // For a copy of bytes 16 to 31 and a selection of 10 to 20, low is 16 and high is 20,
        // giving 0 to 4 in the copy. Without overlap low exceeds high and the caret keeps its
        // initial state.
        const qint64 low = std::max(caret.selectionLow(), first);
        const qint64 high = std::min(caret.selectionLow() + caret.selectionLength(), first + count) - 1;
        if (low <= high) {
            m_caret.moveTo(low - first);
            m_caret.setSelection(true, low - first, high - first);
        }
    }
}

void HexByteCopy::readBytes(void* dest, qint64 index, qint64 count) const {
    std::memcpy(dest, m_bytes.data() + index, size_t(count));
}

qint64 HexByteCopy::rowCount() const {
    const int bytesPerRow = m_display.bytesPerRow();
    // Rounds up, so 17 bytes at 16 per row take 2 rows; an empty copy still has one.
    return std::max<qint64>(1, (dataLength() + bytesPerRow - 1) / bytesPerRow);
}
