/*
 * Converts arrival times to and from a checksummed binary image in memory. encode() writes only
 * the newest layout, while parse() accepts all three versions and gives up at the first
 * inconsistency. The data size and checksum that parse() returns are not compared with any data
 * here; that is left to the caller.
 */
#include "hexview/hextimesfile.h"

#include "core/crc32c.h"
#include "core/littleendian.h"

#include <cstring>

namespace hextimesfile {

namespace {

constexpr char Magic[8] = {'R', 'X', 'T', 'I', 'M', 'E', 'S', '1'};
constexpr quint32 Version = 3;
constexpr qint64 RecordSizeV1 = 16; // without the span
constexpr qint64 RecordSizeV2 = 24; // without the origin

void putU32(QByteArray& out, quint32 v) {
    littleendian::append(out, v);
}
void putI64(QByteArray& out, qint64 value) {
    littleendian::append(out, value);
}
using littleendian::getI64;
using littleendian::getU32;

} // namespace

QByteArray encode(const HexArrivalTimes::Slice& times, uint32_t dataChecksum) {
    QByteArray out;
    // The last 4 bytes are the closing checksum: two records take 40 + 64 + 4 = 108 bytes.
    out.reserve(HeaderSize + qsizetype(times.records.size()) * RecordSize + 4);
    out.append(Magic, 8);
    putU32(out, Version);
    putU32(out, 0);
    putI64(out, times.length);
    putU32(out, dataChecksum);
    putU32(out, 0);
    putI64(out, qint64(times.records.size()));
    for (const HexArrivalTimes::Record& r : times.records) {
        putI64(out, r.offset);
        putI64(out, r.time);
        putI64(out, r.span);
        // An untimed record must carry no origin, or parse() would reject the whole file.
        putI64(out, r.time == HexArrivalTimes::NoTime ? HexArrivalTimes::NoOrigin : r.origin);
    }
    // Covers everything appended so far, so it has to come last.
    putU32(out, crc32c(out.constData(), std::size_t(out.size())));
    return out;
}

bool looksLikeOurs(const char* data, qint64 size) {
    return size >= 8 && std::memcmp(data, Magic, 8) == 0;
}

qint64 sizeLimit(qint64 dataSize) {
    // One record per byte at most.
    return HeaderSize + RecordSize * std::max<qint64>(dataSize, 0) + 4;
}

std::optional<Content> parse(const char* data, qint64 size) {
    // Checked first, so that the fixed header offsets and the closing checksum read below lie
    // inside the buffer.
    if (size < HeaderSize + 4 || !looksLikeOurs(data, size)) return {};
    const quint32 version = getU32(data + 8);
    if (version < 1 || version > Version || getU32(data + 12) != 0 || getU32(data + 28) != 0) return {};
    const qint64 recordSize = version == 1 ? RecordSizeV1 : version == 2 ? RecordSizeV2 : RecordSize;
    if (getU32(data + size - 4) != crc32c(data, std::size_t(size - 4))) return {};
    Content c;
    c.dataSize = getI64(data + 16);
    c.dataChecksum = getU32(data + 24);
    const qint64 count = getI64(data + 32);
    if (c.dataSize < 0 || count < 0 || count > c.dataSize) return {};
    // Dividing the size avoids the overflow that multiplying an absurd count could cause, and it
    // happens before the count reserves memory. A version 2 file of 92 bytes leaves 48 for
    // records, so its count must be 2.
    if (count != (size - HeaderSize - 4) / recordSize || (size - HeaderSize - 4) % recordSize != 0) return {};
    // Data that is not empty needs at least the record at offset 0, since each byte belongs to
    // some run.
    if (c.dataSize > 0 && count == 0) return {};
    c.times.length = c.dataSize;
    c.times.records.reserve(std::size_t(count));
    const char* at = data + HeaderSize;
    for (qint64 i = 0; i < count; ++i, at += recordSize) {
        const qint64 offset = getI64(at);
        // The first record is handled apart because there is no previous one to compare with;
        // strict rising also rules out empty runs.
        const bool rising = i == 0 ? offset == 0 : offset > c.times.records.back().offset;
        if (!rising || offset >= c.dataSize) return {};
        const qint64 time = getI64(at + 8);
        // Later versions added fields at the end of a record, so offset and time sit alike in all;
        // reading a missing field would run into the next record or the checksum.
        const qint64 span = version == 1 ? 0 : getI64(at + 16);
        const qint64 origin = version < 3 ? HexArrivalTimes::NoOrigin : getI64(at + 24);
        // Only what a record can keep: an untimed run has no span.
        if (time != HexArrivalTimes::NoTime &&
            (time < HexArrivalTimes::EarliestTime || time > HexArrivalTimes::LatestTime))
            return {};
        if (span < 0 || span > HexArrivalTimes::MaxBurstSpan ||
            (time == HexArrivalTimes::NoTime && span != 0))
            return {};
        if (origin < HexArrivalTimes::NoOrigin || origin > HexArrivalTimes::LatestOrigin ||
            (time == HexArrivalTimes::NoTime && origin != HexArrivalTimes::NoOrigin))
            return {};
        c.times.records.push_back({offset, time, span, origin});
    }
    return c;
}

} // namespace hextimesfile
