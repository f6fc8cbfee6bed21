#pragma once
// A plain copy of some bytes of a document with their change marks and its display settings,
// for a printed page: what the row painter needs, without undo, caret or signals.

#include "hexview/hexrowsource.h"

#include <vector>

class HexByteCopy final : public HexRowSource {
public:
    // Bytes [first, first + count) of `source` with the part of its selection among them;
    // they count from 0 in the copy.
    HexByteCopy(const HexRowSource& source, qint64 first, qint64 count);

    const HexDisplaySettings& display() const override { return m_display; }
    qint64 dataLength() const override { return qint64(m_bytes.size()); }
    void readBytes(void* dest, qint64 index, qint64 count) const override;
    HexChangeMarks::Spans marks(qint64 first, qint64 count) const override { return m_marks.slice(first, count); }
    const HexCaret& caret() const override { return m_caret; }
    bool isInsertMode() const override { return false; }
    HexBookmark bookmark(int) const override { return {}; }
    qint64 rowCount() const override;
    QString offsetText(qint64 pos) const override { return m_display.offsetText(pos, rowCount()); }

private:
    HexDisplaySettings m_display;
    std::vector<uint8_t> m_bytes;
    HexChangeMarks m_marks;
    HexCaret m_caret;
};
