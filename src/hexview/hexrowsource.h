#pragma once
// What the row painter reads: the bytes with their change marks, the display settings, and
// the caret and selection. A document is one; a printed page holds a plain copy of its bytes.

#include "hexview/hexcaret.h"
#include "hexview/hexchangemarks.h"
#include "hexview/hexdisplaysettings.h"

#include <QString>

struct HexBookmark {
    qint64 position = -1; // -1: slot empty
    bool inCharPane = false;
    bool isSet() const { return position >= 0; }
};

class HexRowSource {
public:
    virtual ~HexRowSource() = default;
    virtual const HexDisplaySettings& display() const = 0;
    virtual qint64 dataLength() const = 0;
    // Copies count bytes from index into dest (the range must lie in the data).
    virtual void readBytes(void* dest, qint64 index, qint64 count) const = 0;
    // The marked runs of [first, first + count): one call for all the rows a paint shows.
    virtual HexChangeMarks::Spans marks(qint64 first, qint64 count) const = 0;
    virtual const HexCaret& caret() const = 0;
    virtual bool isInsertMode() const = 0;
    virtual HexBookmark bookmark(int slot) const = 0;
    virtual qint64 rowCount() const = 0;
    virtual QString offsetText(qint64 pos) const = 0;
};
