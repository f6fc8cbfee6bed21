#pragma once
// The capture journal's file layout and its reader. All numbers are little-endian.
//
//   header   "RXJOURNL", u32 version (3), u32 CRC-32C of the 12 bytes before
//   record   head, the same head again, payload
//   head     u32 (type << 24 | payload length), i64 first time, i64 last time (microseconds
//            since 1970 UTC), u32 CRC-32C of the payload, u32 CRC-32C of the 24 bytes before
//
// A data record grows in place while its burst goes on: the payload is appended behind it,
// then both heads are rewritten in one write. A kill can stop that write at a page boundary,
// which tears at most one of the heads, so one of them always describes a whole record. The
// writer closes a record when the file is synced, so a synced record is never written again.
//
// Types: 'D' the bytes of a burst of device reads, from the time its first read returned to
// the time its last one did; 'C' the same for bytes that go on with the burst of the record
// before; 'P' a port opened (payload: its device path in UTF-8); 'B' a new base: the document
// was made safe (New, Open, Clear All, Save) and now matches the base file, or nothing. Its
// payload: i64 stream position of the next data byte, i64 first stream position still to
// recover (bytes before it are in the base), i64 base size, i64 base modification time (ns),
// base file name in UTF-8 (empty: none). Stream positions count the data bytes written since
// the journal began. Data before any base record follows no base.
//
// Event records (0x11 to 0x19: 0x10 + the capture kind of captureevent.h) hold every other
// thing the line did, at its time (first and last the same). Payload: i64 stream position of
// the event (the data bytes written before it), u8 flag bits, the payload the capture log
// keeps for that kind. An event ends the data record before it, so the bytes after it go in a
// record of their own and its place among them is exact; a base keeps the events at or past
// its first position to recover, as it keeps the bytes there.
//
// Version 2 files are the same without event records. Version 1 files are still read: there
// a record was u32 tag, i64 time, payload, u32 CRC-32C of the three, one record for each
// device read ('D' one that began a burst, 'C' one that went on with it).

#include "capture/captureevent.h"
#include "core/filedescriptor.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace journal {

inline constexpr char Magic[8] = {'R', 'X', 'J', 'O', 'U', 'R', 'N', 'L'};
inline constexpr quint32 Version = 3;
inline constexpr quint32 BurstVersion = 2; // no event records
inline constexpr quint32 PerReadVersion = 1;
inline constexpr qint64 HeaderSize = 16;
inline constexpr qint64 HeadSize = 28;
inline constexpr qint64 RecordOverhead = 2 * HeadSize; // the two heads in front of each payload
inline constexpr qint64 PerReadRecordOverhead = 16;    // version 1
inline constexpr qint64 MaxPayload = 0xFFFFFF;
enum RecordType : char { DataRecord = 'D', ContinuedDataRecord = 'C', PortRecord = 'P', BaseRecord = 'B' };
inline constexpr char EventRecordBase = 0x10;
inline constexpr qint64 EventHeaderSize = 9; // stream position and flags, before the payload
// The record type of an event of `kind` (any but Received).
inline RecordType eventRecordType(capture::Kind kind) {
    return RecordType(EventRecordBase + char(kind));
}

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

// Bytes of one burst (or of its part that is kept): the times of its first and last read.
struct Run {
    qint64 length = 0;
    qint64 first = 0;
    qint64 last = 0;
    bool startsBurst = true;
    bool operator==(const Run&) const = default;
};

// An event of a kind other than received bytes. Its payload stays in the file, at `offset`.
struct Event {
    capture::Kind kind = capture::Kind::Sent;
    quint8 flags = 0;
    qint64 time = 0;
    qint64 position = 0; // stream position: data bytes written before it since the journal began
    qint64 length = 0;   // of its payload
    qint64 offset = 0;
    bool operator==(const Event&) const = default;
};

// What a journal file holds for recovery. The bytes themselves stay in the file until
// streamBytes() hands them out, so a journal of many GB needs no memory of its size.
struct Content {
    bool ours = false;    // the header is a journal's
    quint32 version = 0;
    bool damaged = false; // something after the header is not a whole record
    // Whole records lie past the damage (not just a write a crash cut short): their bytes
    // are not recovered, and stay in the file.
    bool recordsPastDamage = false;
    Base base;
    QString port;          // the last port opened
    std::vector<Run> runs; // the bytes received since the base, in order
    // The other events since the base, in order: each lies between the bytes before its
    // position and those at or after it.
    std::vector<Event> events;
    qint64 byteCount = 0;  // the runs' lengths summed
    qint64 fileSize = 0;
    qint64 validLength = 0; // where the last whole record ends
    qint64 streamEnd = 0;   // stream position behind the last data record
    // Where the kept bytes are: the records from file offset keptFrom on (stream position
    // keptStream there), from stream position firstKept on.
    qint64 keptFrom = HeaderSize;
    qint64 keptStream = 0;
    qint64 firstKept = 0;
    qint64 unreadBytes() const { return fileSize - validLength; }
    // When the first and last thing kept happened, bytes or events (0: nothing kept). The
    // bytes are stamped on the reader thread and the events mostly on another, so either
    // may come first.
    qint64 firstTime() const {
        if (runs.empty() || events.empty())
            return runs.empty() ? (events.empty() ? 0 : events.front().time) : runs.front().first;
        return std::min(runs.front().first, events.front().time);
    }
    qint64 lastTime() const {
        if (runs.empty() || events.empty())
            return runs.empty() ? (events.empty() ? 0 : events.back().time) : runs.back().last;
        return std::max(runs.back().last, events.back().time);
    }
};

// Random access to a journal's bytes: at() gives `length` bytes from `offset`, valid until
// the next call, or null when they cannot be had.
class Source {
public:
    virtual ~Source() = default;
    virtual qint64 size() const = 0;
    virtual const char* at(qint64 offset, qint64 length) = 0;
};

class MemorySource final : public Source {
public:
    MemorySource(const char* data, qint64 size)
        : m_data(data)
        , m_size(size) {}
    qint64 size() const override { return m_size; }
    const char* at(qint64 offset, qint64 length) override;

private:
    const char* m_data;
    qint64 m_size;
};

// A regular file read in bounded pieces (at most one record and a window at a time).
class FileSource final : public Source {
public:
    // Null when `path` is no regular file that can be read.
    static std::unique_ptr<FileSource> open(const QString& path);
    qint64 size() const override { return m_size; }
    const char* at(qint64 offset, qint64 length) override;

private:
    FileSource(files::FileDescriptor fd, qint64 size)
        : m_fd(std::move(fd))
        , m_size(size) {}
    files::FileDescriptor m_fd;
    qint64 m_size;
    QByteArray m_window;
    qint64 m_windowStart = 0;
    qint64 m_windowLength = 0;
    qint64 m_readAhead = HeaderSize; // the header is read alone; then more with each read
};

QByteArray header();
// A whole record (both heads and the payload).
QByteArray record(RecordType type, qint64 time, const QByteArray& payload);
// One head of a record; the writer writes it twice.
void recordHead(char out[HeadSize], RecordType type, qint64 first, qint64 last, qint64 length,
                uint32_t payloadChecksum);
QByteArray basePayload(qint64 streamStart, qint64 keepFrom, const Base& base);
// A whole event record: `payload` as captureevent.h builds it for `kind`.
QByteArray eventRecord(capture::Kind kind, quint8 flags, qint64 time, qint64 position,
                       const QByteArray& payload);

// Reads whole records up to the first damage; never fails on bad input.
Content parse(Source& source);
Content parse(const char* data, qint64 size);
// The file at `path`: its header is checked before anything else is read; anything that is
// not a regular file with a journal's header reads as not ours.
Content read(const QString& path);
// Hands the bytes `content` (parsed from the same source) keeps to `sink` in order, in
// pieces of at most one record. False when the source no longer gives them.
bool streamBytes(Source& source, const Content& content,
                 const std::function<void(const char*, qint64)>& sink);
bool streamBytes(const QString& path, const Content& content,
                 const std::function<void(const char*, qint64)>& sink);
QByteArray bytesOf(const char* data, qint64 size, const Content& content);
// The payload of one of the events `content` (parsed from the same source) holds; none when
// the source no longer gives it.
std::optional<QByteArray> eventPayload(Source& source, const Event& event);

// Walks what `content` keeps in the order it was written: `bytes` gets the kept bytes of each
// data record (at most one record's) with that record's times, `run.startsBurst` set where a
// burst begins (the first piece as its run says); `event` gets each kept event and its payload.
// Either may be empty. False when the source no longer gives them.
bool forEachKept(Source& source, const Content& content,
                 const std::function<void(const char* data, const Run& run)>& bytes,
                 const std::function<void(const Event& event, const char* payload)>& event);

} // namespace journal
