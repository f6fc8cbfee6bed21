#pragma once
// The receive journal's file layout and its reader. All numbers are little-endian.
//
//   header   "RXJOURNL", u32 version (1), u32 CRC-32C of the 12 bytes before
//   record   u32 (type << 24 | payload length), i64 time (microseconds since 1970 UTC),
//            payload, u32 CRC-32C of the tag, the time and the payload
//
// Types: 'D' the bytes of one device read, stamped as the read returned, that began a burst;
// 'C' the same for a read that went on with the burst of the read before; 'P' a port opened
// (payload: its device path in UTF-8); 'B' a new base: the document was made safe (New, Open,
// Clear All, Save) and now matches the base file, or nothing. Its payload: i64 stream
// position of the next data byte, i64 first stream position still to recover (bytes before
// it are in the base), i64 base size, i64 base modification time (ns), base file name in UTF-8
// (empty: none). Stream positions count the data bytes written since the journal began.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <cstdint>
#include <vector>

namespace journal {

inline constexpr char Magic[8] = {'R', 'X', 'J', 'O', 'U', 'R', 'N', 'L'};
inline constexpr quint32 Version = 1;
inline constexpr qint64 HeaderSize = 16;
inline constexpr qint64 RecordOverhead = 16; // tag, time and checksum around each payload
inline constexpr qint64 MaxPayload = 0xFFFFFF;
enum RecordType : char { DataRecord = 'D', ContinuedDataRecord = 'C', PortRecord = 'P', BaseRecord = 'B' };

// What the document was based on when the journal (re)started.
struct Base {
    QString fileName; // empty: no file
    qint64 size = 0;
    qint64 modifiedNs = 0;
    bool isSet() const { return !fileName.isEmpty(); }
    bool operator==(const Base&) const = default;
    // The file as it is now (no file name, or a missing file: an unset base).
    static Base ofFile(const QString& fileName);
};

struct Read {
    qint64 length = 0;
    qint64 time = 0;
    bool startsBurst = true;
    bool operator==(const Read&) const = default;
};

// What a journal file holds for recovery.
struct Content {
    bool ours = false;    // the header is a journal's
    bool damaged = false; // something after the header is not a whole record
    Base base;
    QString port;          // the last port opened
    QByteArray bytes;      // received since the base, in order
    std::vector<Read> reads; // the reads they came in, lengths summing to bytes.size()
    qint64 validLength = 0;  // where the last whole record ends
    qint64 streamEnd = 0;    // stream position behind the last data record
    qint64 firstTime() const { return reads.empty() ? 0 : reads.front().time; }
    qint64 lastTime() const { return reads.empty() ? 0 : reads.back().time; }
};

QByteArray header();
// A record ready to write; data records are written in pieces by the writer instead.
QByteArray record(RecordType type, qint64 time, const QByteArray& payload);
// The tag and time in front of a payload, and the checksum behind it.
void recordHead(char out[12], RecordType type, qint64 time, qint64 length);
uint32_t recordChecksum(const char head[12], const char* payload, qint64 length);
QByteArray basePayload(qint64 streamStart, qint64 keepFrom, const Base& base);

// Reads whole records up to the first damage; never fails on bad input.
Content parse(const char* data, qint64 size);
// The file at `path` (a regular file, read whole; anything else reads as not ours).
Content read(const QString& path);

} // namespace journal
