/*
 * Turns a capture log into checksummed bytes and back into a log. The encoders push header, runs
 * and events through one Output, which batches small writes and sums each batch as it leaves, so
 * finish has to be the last call. Reading tests magic, version and checksum before it uses a count
 * or length, then parseEvents rebuilds the log by appending record after record. A version 2 file
 * first passes parseHead, which checks the runs and leaves the read position at the event count.
 * Bad input gives an empty result, not a partial log.
 */
#include "capture/capturefile.h"

#include "core/crc32c.h"
#include "core/littleendian.h"
#include "core/safewrite.h"

#include <algorithm>
#include <cstring>

namespace capturefile {

namespace {

constexpr char Magic[8] = {'R', 'X', 'C', 'A', 'P', 'T', 'U', 'R'};
constexpr quint32 Version = 1;
constexpr quint32 VersionBeside = 2;
constexpr qint64 BufferBytes = qint64(1) << 20;

// Gathers pieces into one buffer, checksums what passes through and hands it on.
class Output {
public:
    explicit Output(const std::function<void(const char*, qint64)>& out)
        : m_out(out)
        , m_buffer(new char[std::size_t(BufferBytes)]) {}
    void write(const char* data, qint64 size) {
        while (size > 0) {
            // A full buffer waits for the next byte or for finish, so n below is at least 1.
            if (m_used == BufferBytes) flush();
            const qint64 n = std::min(size, BufferBytes - m_used);
            std::memcpy(m_buffer.get() + m_used, data, std::size_t(n));
            m_used += n;
            data += n;
            size -= n;
        }
    }
    // A record's head in one step.
    void head(quint32 head, qint64 time) {
        // The head is stored without splitting and needs 12 bytes in a row, so a batch may leave
        // up to 11 bytes short of full.
        if (m_used + RecordHeaderSize > BufferBytes) flush();
        char* at = m_buffer.get() + m_used;
        littleendian::put(at, head);
        littleendian::put(at + 4, time);
        m_used += RecordHeaderSize;
    }
    template <typename T> void put(T value) {
        char bytes[sizeof(T)];
        littleendian::put(bytes, value);
        write(bytes, sizeof bytes);
    }
    // The checksum of everything written, after it.
    void finish() {
        flush();
        char bytes[4];
        // These four bytes bypass the buffer and so stay out of the sum; the readers likewise sum
        // all but the last four bytes.
        littleendian::put(bytes, quint32(m_crc));
        m_out(bytes, 4);
    }

private:
    void flush() {
        if (m_used == 0) return;
        // Seeding with the sum so far makes the result independent of where batches are cut; the
        // readers sum the file in one call.
        m_crc = crc32c(m_buffer.get(), std::size_t(m_used), m_crc);
        m_out(m_buffer.get(), m_used);
        m_used = 0;
    }
    // Only a reference: the function given to the constructor must outlive this object.
    const std::function<void(const char*, qint64)>& m_out;
    std::unique_ptr<char[]> m_buffer;
    qint64 m_used = 0;
    uint32_t m_crc = 0;
};

void putEvents(const capture::CaptureSource* from, Output& o) {
    // The count is read once and written first, so events appended during the encoding are left
    // out and the records still match it.
    const qint64 n = from ? from->count() : 0;
    o.put(n);
    if (n == 0) return;
    const capture::CaptureSource& source = *from;
    const auto head = [&](const capture::EventInfo& e) {
        // A Sent event with flags 9 and 20 payload bytes gives 0x19000014. The length has 24 bits,
        // enough for MaxPayload, which is 0x80000.
        o.head(quint32(e.kind) << 28 | quint32(e.flags) << 24 | quint32(e.length), e.time);
    };
    if (const auto* log = dynamic_cast<const capture::CaptureLog*>(&source)) {
        log->forEachEvent(n, head, [&](const char* data, qint64 size) { o.write(data, size); });
        return;
    }
    for (qint64 i = 0; i < n; ++i) {
        const capture::EventInfo e = source.event(i).value();
        head(e);
        if (e.kind == capture::Kind::Received) {
            QByteArray bytes(qsizetype(e.length), Qt::Uninitialized);
            source.copyReceived(e.position, bytes.data(), e.length);
            o.write(bytes.constData(), bytes.size());
        } else {
            const QByteArray p = source.payload(i);
            o.write(p.constData(), p.size());
        }
    }
}

void encodeInto(const capture::CaptureLog& log, Output& o) {
    o.write(Magic, 8);
    o.put(Version);
    o.put(quint32(0));
    putEvents(&log, o);
    o.finish();
}

bool validRun(const Run& r) {
    if (r.time != NoTime && (r.time < EarliestRunTime || r.time > LatestRunTime)) return false;
    // An untimed run has neither span nor origin.
    if (r.span < 0 || r.span > MaxSpan || (r.time == NoTime && r.span != 0)) return false;
    return r.origin >= NoOrigin && r.origin <= LatestOrigin && (r.time != NoTime || r.origin == NoOrigin);
}

// The events from `at` to `end`, `count` of them; none unless they fill it exactly.
std::unique_ptr<capture::CaptureLog> parseEvents(const char* data, qint64 at, qint64 end, qint64 count,
                                                 ArrivalClock clock) {
    using littleendian::getI64;
    using littleendian::getU32;
    // An event takes at least 12 bytes, so 120 bytes allow a count of at most 10; this bounds the
    // loop before the log is allocated.
    if (count < 0 || count > (end - at) / RecordHeaderSize) return {};
    auto log = std::make_unique<capture::CaptureLog>(std::move(clock));
    qint64 lastTime = capture::CaptureLog::EarliestTime;
    for (qint64 i = 0; i < count; ++i) {
        if (end - at < RecordHeaderSize) return {};
        const quint32 head = getU32(data + at);
        const qint64 time = getI64(data + at + 4);
        const qint64 length = head & 0xFFFFFF;
        const auto kind = quint8(head >> 28);
        at += RecordHeaderSize;
        // Four bits can also hold 10 to 15, which are no Kind, so this comes before the cast. The
        // length is held against the bytes left before the payload is touched.
        if (kind >= capture::KindCount || length > end - at) return {};
        // The log would lift a falling time; a file that has one is not ours.
        if (time < lastTime || time > capture::CaptureLog::LatestTime) return {};
        if (!log->append(capture::Kind(kind), quint8((head >> 24) & 15), time, data + at, length)) return {};
        lastTime = time;
        at += length;
    }
    if (at != end) return {};
    return log;
}

// The header, checksum and runs of a v2 file; `at` is left at its event count.
std::optional<Beside> parseHead(const char* data, qint64 size, qint64& at) {
    using littleendian::getI64;
    using littleendian::getU32;
    if (size < HeaderSizeV2 + 8 + 4 || !looksLikeOurs(data, size)) return {};
    if (getU32(data + 8) != VersionBeside || getU32(data + 12) != 0 || getU32(data + 28) != 0) return {};
    if (getU32(data + size - 4) != crc32c(data, std::size_t(size - 4))) return {};
    Beside b;
    b.binding.dataSize = getI64(data + 16);
    b.binding.dataChecksum = getU32(data + 24);
    const qint64 runs = getI64(data + 32);
    // Room for runs only: a file of 84 bytes has 32, enough for one run, and its event count can
    // still be read after it.
    const qint64 room = size - 4 - 8 - HeaderSizeV2;
    // Run offsets rise from 0 and stay below the data size, so there cannot be more runs than data
    // bytes. Tested before the reserve, this keeps a made-up count from asking for huge memory.
    if (b.binding.dataSize < 0 || runs < 0 || runs > b.binding.dataSize || runs > room / RunSize) return {};
    if (b.binding.dataSize > 0 && runs == 0) return {};
    b.runs.reserve(std::size_t(runs));
    at = HeaderSizeV2;
    for (qint64 i = 0; i < runs; ++i, at += RunSize) {
        const Run r{getI64(data + at), getI64(data + at + 8), getI64(data + at + 16), getI64(data + at + 24)};
        const bool rising = i == 0 ? r.offset == 0 : r.offset > b.runs.back().offset;
        if (!rising || r.offset >= b.binding.dataSize || !validRun(r)) return {};
        b.runs.push_back(r);
    }
    return b;
}

} // namespace

void encode(const capture::CaptureLog& log, const std::function<void(const char*, qint64)>& out) {
    Output o(out);
    encodeInto(log, o);
}

QByteArray encode(const capture::CaptureLog& log) {
    QByteArray bytes;
    encode(log, [&](const char* data, qint64 size) { bytes.append(data, qsizetype(size)); });
    return bytes;
}

void encodeBeside(const Binding& binding, const std::vector<Run>& runs, const capture::CaptureSource* source,
                  const std::function<void(const char*, qint64)>& out) {
    Output o(out);
    o.write(Magic, 8);
    o.put(VersionBeside);
    o.put(quint32(0));
    o.put(binding.dataSize);
    o.put(binding.dataChecksum);
    o.put(quint32(0));
    o.put(qint64(runs.size()));
    for (const Run& r : runs) {
        o.put(r.offset);
        o.put(r.time);
        o.put(r.span);
        // validRun refuses an untimed run with an origin, so the origin is dropped here; the other
        // fields go out as given.
        o.put(r.time == NoTime ? NoOrigin : r.origin);
    }
    putEvents(source, o);
    o.finish();
}

QByteArray encodeBeside(const Binding& binding, const std::vector<Run>& runs,
                        const capture::CaptureSource* source) {
    QByteArray bytes;
    encodeBeside(binding, runs, source,
                 [&](const char* data, qint64 size) { bytes.append(data, qsizetype(size)); });
    return bytes;
}

bool looksLikeOurs(const char* data, qint64 size) {
    return size >= 8 && std::memcmp(data, Magic, 8) == 0;
}

std::unique_ptr<capture::CaptureLog> parse(const char* data, qint64 size, ArrivalClock clock) {
    using littleendian::getI64;
    using littleendian::getU32;
    // Twelve bytes are needed to read the version. Only the log is moved out; the binding and runs
    // are dropped.
    if (size >= 12 && looksLikeOurs(data, size) && getU32(data + 8) == VersionBeside) {
        auto beside = parseBeside(data, size, std::move(clock));
        return beside ? std::move(beside->log) : nullptr;
    }
    if (size < HeaderSize + 4 || !looksLikeOurs(data, size)) return {};
    if (getU32(data + 8) != Version || getU32(data + 12) != 0) return {};
    if (getU32(data + size - 4) != crc32c(data, std::size_t(size - 4))) return {};
    return parseEvents(data, HeaderSize, size - 4, getI64(data + 16), std::move(clock));
}

std::optional<Beside> parseBeside(const char* data, qint64 size, ArrivalClock clock) {
    qint64 at = 0;
    std::optional<Beside> b = parseHead(data, size, at);
    if (!b) return {};
    // The position stands on the event count, and the records start 8 bytes after it.
    b->log = parseEvents(data, at + 8, size - 4, littleendian::getI64(data + at), std::move(clock));
    if (!b->log) return {};
    return b;
}

void save(const capture::CaptureLog& log, const QString& path) {
    files::writeFile(path, [&](files::FileSink& sink) {
        // Encoding runs inside the write, so the sink gets pieces of at most 1 MiB and no whole
        // copy of the file is built here.
        encode(log, [&](const char* data, qint64 size) { sink.write(data, size); });
    });
}

} // namespace capturefile
