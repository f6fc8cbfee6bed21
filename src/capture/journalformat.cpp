/*
 * Turns a journal into a description of what can be recovered, hands the kept data out again, and
 * builds the records a writer stores. parse() walks the records once and notes runs, events and
 * where the kept part starts, but not the bytes themselves. streamBytes() and forEachKept() then
 * walk the same source again from that place. Reading goes through Source::at(), whose pointer
 * lasts only until the next call, so numbers are taken out of a head before its payload is asked
 * for.
 */
#include "capture/journalformat.h"

#include "core/crc32c.h"
#include "core/filename.h"
#include "core/littleendian.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace journal {

namespace {

using littleendian::getI64;
using littleendian::getU32;

// Reads ahead at most this much at a time; a longer record is read whole, once. The first
// read of a file is small: a file that is not a journal is not read past its header.
constexpr qint64 Window = qint64(4) << 20;

// Drops the first `count` kept bytes, and the runs (or the part of one) they came in.
void dropFront(Content& c, qint64 count) {
    // Keeps byteCount equal to the sum of the run lengths. With runs of 10, 20 and 30 bytes,
    // dropping 15 removes the first and leaves 15 of the second.
    count = std::min(count, c.byteCount);
    if (count <= 0) return;
    c.byteCount -= count;
    std::size_t whole = 0;
    qint64 left = count;
    while (whole < c.runs.size() && c.runs[whole].length <= left) {
        left -= c.runs[whole].length;
        ++whole;
    }
    c.runs.erase(c.runs.begin(), c.runs.begin() + std::ptrdiff_t(whole));
    // The shortened run keeps its times and its burst flag, as the time of a byte inside it is not
    // known.
    if (left > 0 && !c.runs.empty()) c.runs.front().length -= left;
}

// Valid only after readRecord() returned true: it fills in fields before the payload has passed
// its checksum.
struct Record {
    char type = 0;
    qint64 length = 0;
    qint64 first = 0;
    qint64 last = 0;
    qint64 size = 0; // in the file, heads and all
};

// The record at `at`, or false where none is whole.
bool readRecord(Source& s, quint32 version, qint64 at, Record& r, const char** payload) {
    // Lengths are compared with what is left of the file before they are used, so a garbage length
    // never asks for bytes past its end.
    const qint64 left = s.size() - at;
    if (version == PerReadVersion) {
        if (left < PerReadRecordOverhead) return false;
        const char* head = s.at(at, 12);
        if (!head) return false;
        const quint32 tag = getU32(head);
        r.type = char(tag >> 24);
        r.length = qint64(tag & 0xFFFFFF);
        r.first = r.last = getI64(head + 4);
        if (r.length > left - PerReadRecordOverhead) return false;
        // Asks for the head again together with the payload, because this call may overwrite what
        // `head` points at.
        const char* whole = s.at(at, PerReadRecordOverhead + r.length);
        if (!whole) return false;
        // The head's sum is the starting value for the payload's, which gives one checksum over
        // both, as version 1 stored it.
        if (getU32(whole + 12 + r.length) != crc32c(whole + 12, std::size_t(r.length), crc32c(whole, 12)))
            return false;
        r.size = PerReadRecordOverhead + r.length;
        *payload = whole + 12;
        return true;
    }
    if (left < RecordOverhead) return false;
    // The first head is the newer one; the second holds while the first is torn.
    for (qint64 slot = 0; slot < 2; ++slot) {
        const char* head = s.at(at + slot * HeadSize, HeadSize);
        // A torn head fails its own checksum and the other one gets its turn; so does a head whose
        // length or payload does not check out below.
        if (!head || getU32(head + 24) != crc32c(head, 24)) continue;
        const quint32 tag = getU32(head);
        const qint64 length = qint64(tag & 0xFFFFFF);
        if (length > left - RecordOverhead) continue;
        const quint32 sum = getU32(head + 20);
        r.type = char(tag >> 24);
        r.length = length;
        r.first = getI64(head + 4);
        r.last = getI64(head + 12);
        const char* data = s.at(at + RecordOverhead, length);
        // While a record grows from 100 to 150 bytes, an old second head still describes the first
        // 100. Growth only appends, so that sum still matches and the shorter record is recovered.
        if (!data || crc32c(data, std::size_t(length)) != sum) continue;
        r.size = RecordOverhead + length;
        *payload = data;
        return true;
    }
    return false;
}

// Whether a whole record starts anywhere in [from, end). The unread end of a journal whose
// writer died holds at most the one record it was writing; more than that is damage, with
// records past it taken for granted rather than searched for through the file.
bool recordAfter(Source& s, quint32 version, qint64 from) {
    const qint64 overhead = version == PerReadVersion ? PerReadRecordOverhead : RecordOverhead;
    // For the two-headed versions the limit is 56 + 16777215 bytes; only a shorter rest is
    // searched, byte by byte.
    if (s.size() - from > overhead + MaxPayload) return true;
    Record r;
    const char* payload = nullptr;
    for (qint64 at = from; at + 12 <= s.size(); ++at) {
        const char* head = s.at(at, std::min<qint64>(HeadSize, s.size() - at));
        if (!head) return false;
        if (version == PerReadVersion) {
            // Most offsets fail on the type alone.
            const char type = char(getU32(head) >> 24);
            if (type != DataRecord && type != ContinuedDataRecord && type != PortRecord && type != BaseRecord)
                continue;
            if (readRecord(s, version, at, r, &payload)) return true;
            continue;
        }
        // Most offsets fail on a head's checksum; a good one is a record's first head or,
        // where that is torn, its second.
        if (s.size() - at < HeadSize || getU32(head + 24) != crc32c(head, 24)) continue;
        if (readRecord(s, version, at, r, &payload)) return true;
        // If this is a second head, its record began 28 bytes earlier. The bound keeps out a
        // record that starts before `from`, such as the one parse() stopped at.
        if (at - HeadSize >= from && readRecord(s, version, at - HeadSize, r, &payload)) return true;
    }
    return false;
}

// Gives 0 for anything that cannot be read as a journal, a version unknown here included, and
// parse() then goes no further.
quint32 versionOf(Source& s) {
    if (s.size() < HeaderSize) return 0;
    const char* h = s.at(0, HeaderSize);
    if (!h || std::memcmp(h, Magic, 8) != 0 || getU32(h + 12) != crc32c(h, 12)) return 0;
    const quint32 version = getU32(h + 8);
    return version == Version || version == BurstVersion || version == PerReadVersion ? version : 0;
}

bool isEventRecord(quint32 version, char type) {
    // Both bounds are strict, so 0x10 itself is no event. In older versions such a type is unknown
    // and ends the parse.
    return version == Version && type > EventRecordBase && type < EventRecordBase + capture::KindCount;
}

// The event an event record holds, or none where it does not fit its kind.
std::optional<Event> eventOf(const Record& r, const char* payload, qint64 payloadOffset) {
    // The position takes bytes 0 to 7 and the flags byte 8, so a shorter payload must be refused
    // before they are read.
    if (r.length < EventHeaderSize) return {};
    Event e;
    e.kind = capture::Kind(r.type - EventRecordBase);
    e.flags = quint8(payload[8]);
    e.time = r.first;
    e.position = getI64(payload);
    e.length = r.length - EventHeaderSize;
    // For a record at file offset 16 the payload starts at 72 and the event's own part at 81.
    e.offset = payloadOffset + EventHeaderSize;
    if (!capture::fits(e.kind, e.flags, payload + EventHeaderSize, e.length)) return {};
    return e;
}

// The walk behind streamBytes() and forEachKept(); without `event` it ends at the last byte.
bool walkKept(Source& s, const Content& c, const std::function<void(const char*, const Run&)>& bytes,
              const std::function<void(const Event&, const char*)>& event) {
    if (!c.ours) return true;
    qint64 at = c.keptFrom;
    qint64 stream = c.keptStream;
    qint64 left = c.byteCount;
    // Without a callback no event is waited for, so `event` is never called while empty.
    std::size_t eventsLeft = event ? c.events.size() : 0;
    bool firstPiece = true;
    Record r;
    const char* payload = nullptr;
    while ((left > 0 || eventsLeft > 0) && at < c.validLength) {
        if (!readRecord(s, c.version, at, r, &payload)) return false;
        if (r.type == DataRecord || r.type == ContinuedDataRecord) {
            // Only the first records can lie partly before the kept range: with firstKept at 150,
            // a record of 80 bytes at position 100 skips 50 and gives 30.
            const qint64 skip = std::clamp<qint64>(c.firstKept - stream, 0, r.length);
            const qint64 n = std::min(r.length - skip, left);
            if (n > 0) {
                // A kept part of a burst begins one as its run does.
                const bool starts = firstPiece ? c.runs.front().startsBurst : r.type == DataRecord;
                if (bytes) bytes(payload + skip, Run{n, r.first, r.last, starts});
                firstPiece = false;
            }
            left -= n;
            // Counts the skipped bytes too, since stream positions cover everything written, not
            // just what is handed out.
            stream += r.length;
        } else if (eventsLeft > 0 && isEventRecord(c.version, r.type)) {
            const std::optional<Event> e = eventOf(r, payload, at + RecordOverhead);
            if (!e) return false;
            // Leaves out the events a later base made parse() erase; they are still in the file,
            // between records that are walked.
            if (e->position >= c.firstKept) {
                event(*e, payload + EventHeaderSize);
                --eventsLeft;
            }
        }
        at += r.size;
    }
    // Reaching validLength with something still owed means the source no longer matches `c`.
    return left == 0 && eventsLeft == 0;
}

void putU32(char* out, quint32 v) {
    littleendian::put(out, v);
}
void putI64(char* out, qint64 value) {
    littleendian::put(out, value);
}

} // namespace

const char* MemorySource::at(qint64 offset, qint64 length) {
    // Subtracting from the size instead of adding offset and length cannot overflow. A length of 0
    // right at the end is allowed, which a last record with an empty payload needs.
    if (offset < 0 || length < 0 || offset > m_size || length > m_size - offset) return nullptr;
    return m_data + offset;
}

std::unique_ptr<FileSource> FileSource::open(const QString& path) {
    // O_NONBLOCK keeps the open from hanging on a FIFO, and O_NOFOLLOW refuses a path whose last
    // part is a symbolic link.
    files::FileDescriptor fd(
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW));
    if (!fd) return nullptr;
    struct stat info {};
    // Checks the descriptor, not the path, so the file tested is the one that will be read. The
    // size is fixed here; what is appended later is not seen.
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return nullptr;
    return std::unique_ptr<FileSource>(new FileSource(std::move(fd), qint64(info.st_size)));
}

const char* FileSource::at(qint64 offset, qint64 length) {
    if (offset < 0 || length < 0 || offset > m_size || length > m_size - offset) return nullptr;
    // Served from the window only if the whole range lies in it; otherwise the window is refilled
    // from `offset` on, which ends the life of earlier pointers.
    if (offset >= m_windowStart && offset + length <= m_windowStart + m_windowLength)
        return m_window.constData() + (offset - m_windowStart);
    // Never less than `length`, which was checked against the rest of the file. Read-ahead doubles
    // from 16 bytes with each refill and reaches 4 MiB at the 19th.
    const qint64 want = std::min(std::max(length, m_readAhead), m_size - offset);
    m_readAhead = std::min(m_readAhead * 2, Window);
    if (m_window.size() < want) m_window.resize(want);
    qint64 done = 0;
    while (done < want) {
        const ssize_t got =
            ::pread(m_fd.get(), m_window.data() + done, std::size_t(want - done), off_t(offset + done));
        if (got < 0 && errno == EINTR) continue;
        // An error or an early end, as when the file was cut after it was opened, keeps what was
        // read. The call still succeeds if that covers `length`.
        if (got <= 0) break;
        done += got;
    }
    m_windowStart = offset;
    m_windowLength = done;
    return done >= length ? m_window.constData() : nullptr;
}

Base Base::ofFile(const QString& fileName) {
    Base base;
    struct stat info {};
    // stat() follows symbolic links, so size and time are those of the file the name leads to.
    if (fileName.isEmpty() || ::stat(files::encodeName(fileName).constData(), &info) != 0) return base;
    base.fileName = fileName;
    base.size = qint64(info.st_size);
    base.modifiedNs = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return base;
}

QByteArray header() {
    QByteArray out(HeaderSize, '\0');
    std::memcpy(out.data(), Magic, 8);
    putU32(out.data() + 8, Version);
    // Comes last, because it covers the magic and the version written above.
    putU32(out.data() + 12, crc32c(out.constData(), 12));
    return out;
}

void recordHead(char out[HeadSize], RecordType type, qint64 first, qint64 last, qint64 length,
                uint32_t payloadChecksum) {
    // The length must not exceed MaxPayload, or it would spill into the type byte. Type 'D' (0x44)
    // with 300 bytes gives 0x4400012C. The quint8 cast keeps a negative char from spreading its
    // sign over the tag.
    putU32(out, (quint32(quint8(type)) << 24) | quint32(length));
    putI64(out + 4, first);
    putI64(out + 12, last);
    putU32(out + 20, payloadChecksum);
    // Covers the payload's checksum as well, so it has to be written after the other fields.
    putU32(out + 24, crc32c(out, 24));
}

QByteArray record(RecordType type, qint64 time, const QByteArray& payload) {
    QByteArray out(RecordOverhead + payload.size(), '\0');
    recordHead(out.data(), type, time, time, payload.size(),
               crc32c(payload.constData(), std::size_t(payload.size())));
    // A finished record has two equal heads; they differ only when a rewrite was cut short.
    std::memcpy(out.data() + HeadSize, out.constData(), HeadSize);
    std::memcpy(out.data() + RecordOverhead, payload.constData(), std::size_t(payload.size()));
    return out;
}

QByteArray eventRecord(capture::Kind kind, quint8 flags, qint64 time, qint64 position,
                       const QByteArray& payload) {
    QByteArray p(EventHeaderSize, '\0');
    // These 9 bytes count towards the record's length, so an event's payload can be at most
    // MaxPayload - 9 bytes.
    putI64(p.data(), position);
    p[8] = char(flags);
    return record(eventRecordType(kind), time, p + payload);
}

QByteArray basePayload(qint64 streamStart, qint64 keepFrom, const Base& base) {
    QByteArray out(32, '\0');
    putI64(out.data(), streamStart);
    putI64(out.data() + 8, keepFrom);
    // An unset base is stored as zeros with no name behind them, a payload of exactly 32 bytes,
    // the least parse() accepts.
    putI64(out.data() + 16, base.isSet() ? base.size : 0);
    putI64(out.data() + 24, base.isSet() ? base.modifiedNs : 0);
    if (base.isSet()) out += files::encodeName(base.fileName);
    return out;
}

Content parse(Source& s) {
    Content c;
    c.fileSize = s.size();
    c.version = versionOf(s);
    if (c.version == 0) return c;
    c.ours = true;
    qint64 at = HeaderSize;
    qint64 stream = 0;
    // Moves on only at the end of the loop body, so any break below leaves it at the end of the
    // last accepted record. A file with just a header is whole.
    c.validLength = at;
    Record r;
    const char* payload = nullptr;
    while (at < s.size() && readRecord(s, c.version, at, r, &payload)) {
        if (r.type == DataRecord || r.type == ContinuedDataRecord) {
            if (r.length == 0) break;
            // What recovery needs of a burst is its first and last time: its parts are one run.
            if (r.type == ContinuedDataRecord && !c.runs.empty()) {
                c.runs.back().length += r.length;
                c.runs.back().last = r.last;
            } else {
                // Also taken by a continued record with no run before it, as after a base that
                // kept nothing; its run is then marked as not starting a burst.
                c.runs.push_back({r.length, r.first, r.last, r.type == DataRecord});
            }
            c.byteCount += r.length;
            stream += r.length;
        } else if (r.type == PortRecord) {
            c.port = QString::fromUtf8(payload, r.length);
        } else if (r.type == BaseRecord) {
            if (r.length < 32) break;
            const qint64 streamStart = getI64(payload);
            const qint64 keepFrom = getI64(payload + 8);
            // Bytes and events kept so far end at `stream`; a base may only keep a part of them.
            if (streamStart < 0 || keepFrom < 0 || keepFrom > streamStart) break;
            // While nothing is kept the base may set any position; otherwise it must agree with
            // the bytes counted so far.
            if ((c.byteCount > 0 || !c.events.empty()) && streamStart != stream) break;
            // With the stream at 500 and 200 bytes kept, they start at 300. A keepFrom of 450
            // drops 150 and leaves 50; one below 300 cannot bring back what is gone.
            const qint64 keptStart = stream - c.byteCount;
            if (keepFrom > keptStart) {
                dropFront(c, keepFrom - keptStart);
                c.firstKept = keepFrom;
            }
            // An event at the first position kept came with the bytes from there on.
            std::erase_if(c.events, [&](const Event& e) { return e.position < keepFrom; });
            // With nothing kept, a later walk can start behind this record. Otherwise keptFrom
            // stays, and firstKept tells the walk what to skip.
            if (c.byteCount == 0 && c.events.empty()) {
                c.runs.clear();
                c.keptFrom = at + r.size;
                c.keptStream = c.firstKept = streamStart;
            }
            stream = streamStart;
            Base base;
            base.fileName = files::decodeName(QByteArrayView(payload + 32, r.length - 32));
            // Size and time count only along with a name, so an unset base equals a default one.
            if (base.isSet()) {
                base.size = getI64(payload + 16);
                base.modifiedNs = getI64(payload + 24);
            }
            c.base = base;
        } else if (isEventRecord(c.version, r.type)) {
            // Written at the stream position the writer had reached: any other is no event of ours.
            const std::optional<Event> e = eventOf(r, payload, at + RecordOverhead);
            if (!e || e->position != stream) break;
            c.events.push_back(*e);
        } else {
            break;
        }
        at += r.size;
        c.validLength = at;
        c.streamEnd = stream;
    }
    c.damaged = c.validLength != s.size();
    // Starts one byte on, since the record at validLength itself has just been refused.
    c.recordsPastDamage = c.damaged && recordAfter(s, c.version, c.validLength + 1);
    return c;
}

Content parse(const char* data, qint64 size) {
    MemorySource source(data, size);
    return parse(source);
}

Content read(const QString& path) {
    const std::unique_ptr<FileSource> source = FileSource::open(path);
    // The default Content has `ours` false, so a file that cannot be opened reads like one that is
    // no journal.
    if (!source) return {};
    return parse(*source);
}

bool streamBytes(Source& s, const Content& c, const std::function<void(const char*, qint64)>& sink) {
    // With no event callback the walk ends at the last kept byte, and events behind it are not
    // read.
    return walkKept(s, c, [&](const char* data, const Run& run) { sink(data, run.length); }, {});
}

bool forEachKept(Source& s, const Content& c, const std::function<void(const char*, const Run&)>& bytes,
                 const std::function<void(const Event&, const char*)>& event) {
    return walkKept(s, c, bytes, event);
}

std::optional<QByteArray> eventPayload(Source& s, const Event& e) {
    const char* data = s.at(e.offset, e.length);
    // No value means the bytes could not be had; an event without a payload gives an empty array
    // instead. The copy outlives the source's next read.
    if (!data) return {};
    return QByteArray(data, qsizetype(e.length));
}

bool streamBytes(const QString& path, const Content& content,
                 const std::function<void(const char*, qint64)>& sink) {
    const std::unique_ptr<FileSource> source = FileSource::open(path);
    return source && streamBytes(*source, content, sink);
}

QByteArray bytesOf(const char* data, qint64 size, const Content& content) {
    MemorySource source(data, size);
    QByteArray out;
    // `content` must come from these same bytes, as its offsets are used on them directly.
    streamBytes(source, content, [&](const char* piece, qint64 n) { out.append(piece, n); });
    return out;
}

} // namespace journal
