#pragma once
// The arrival times of a saved data file as older versions kept them beside it (the data
// file's name followed by Suffix); a save now writes the capture file (capture/capturefile.h)
// instead, and Open still reads these. The times are valid only for the exact bytes they were
// saved with: the file records their size and CRC-32C.
// All numbers little-endian:
//
//   "RXTIMES1", u32 version (3), u32 0, i64 data size, u32 data CRC-32C, u32 0,
//   i64 record count n, n records of (i64 offset, i64 time, i64 span, i64 origin),
//   u32 CRC-32C of all before
//
// A record starts a run of bytes of one burst: the time of its first read (microseconds since
// 1970 UTC; the lowest i64 for bytes without one), how long after it the burst's last read
// came, and the stream position of its first byte in the line's received stream (-1 when not
// known; always -1 for bytes without a time); the first starts at offset 0, offsets rise and
// stay below the data size. Older files still read, their bytes without origins: version 2
// records have no origin (24 bytes), version 1 records neither origin nor span (16 bytes).

#include "hexview/hexarrivaltimes.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace hextimesfile {

inline const QString Suffix = QStringLiteral(".times");
inline QString nameFor(const QString& dataFile) {
    return dataFile + Suffix;
}
inline constexpr qint64 HeaderSize = 40;
inline constexpr qint64 RecordSize = 32;

struct Content {
    qint64 dataSize = 0;
    uint32_t dataChecksum = 0;
    HexArrivalTimes::Slice times; // its length is dataSize
};

QByteArray encode(const HexArrivalTimes::Slice& times, uint32_t dataChecksum);
// A times file's content; none for anything that is not a whole, consistent one.
std::optional<Content> parse(const char* data, qint64 size);
// The first bytes are those of a times file (so a file of that name may be replaced).
bool looksLikeOurs(const char* data, qint64 size);
// The largest times file that can belong to `dataSize` bytes.
qint64 sizeLimit(qint64 dataSize);

} // namespace hextimesfile
