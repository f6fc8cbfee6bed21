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
constexpr qint64 BufferBytes = qint64(1) << 20;

// Gathers pieces into one buffer, checksums what passes through and hands it on.
class Output {
public:
    explicit Output(const std::function<void(const char*, qint64)>& out)
        : m_out(out)
        , m_buffer(new char[std::size_t(BufferBytes)]) {}
    void write(const char* data, qint64 size) {
        while (size > 0) {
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
        littleendian::put(bytes, quint32(m_crc));
        m_out(bytes, 4);
    }

private:
    void flush() {
        if (m_used == 0) return;
        m_crc = crc32c(m_buffer.get(), std::size_t(m_used), m_crc);
        m_out(m_buffer.get(), m_used);
        m_used = 0;
    }
    const std::function<void(const char*, qint64)>& m_out;
    std::unique_ptr<char[]> m_buffer;
    qint64 m_used = 0;
    uint32_t m_crc = 0;
};

void encodeInto(const capture::CaptureLog& log, Output& o) {
    const qint64 n = log.count();
    o.write(Magic, 8);
    o.put(Version);
    o.put(quint32(0));
    o.put(n);
    log.forEachEvent(
        n,
        [&](const capture::EventInfo& e) {
            o.head(quint32(e.kind) << 28 | quint32(e.flags) << 24 | quint32(e.length), e.time);
        },
        [&](const char* data, qint64 size) { o.write(data, size); });
    o.finish();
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

bool looksLikeOurs(const char* data, qint64 size) {
    return size >= 8 && std::memcmp(data, Magic, 8) == 0;
}

std::unique_ptr<capture::CaptureLog> parse(const char* data, qint64 size, ArrivalClock clock) {
    using littleendian::getI64;
    using littleendian::getU32;
    if (size < HeaderSize + 4 || !looksLikeOurs(data, size)) return {};
    if (getU32(data + 8) != Version || getU32(data + 12) != 0) return {};
    if (getU32(data + size - 4) != crc32c(data, std::size_t(size - 4))) return {};
    const qint64 count = getI64(data + 16);
    const qint64 end = size - 4;
    if (count < 0 || count > (end - HeaderSize) / RecordHeaderSize) return {};
    auto log = std::make_unique<capture::CaptureLog>(std::move(clock));
    qint64 at = HeaderSize;
    qint64 lastTime = capture::CaptureLog::EarliestTime;
    for (qint64 i = 0; i < count; ++i) {
        if (end - at < RecordHeaderSize) return {};
        const quint32 head = getU32(data + at);
        const qint64 time = getI64(data + at + 4);
        const qint64 length = head & 0xFFFFFF;
        const auto kind = quint8(head >> 28);
        at += RecordHeaderSize;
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

void save(const capture::CaptureLog& log, const QString& path) {
    files::writeFile(path, [&](files::FileSink& sink) {
        encode(log, [&](const char* data, qint64 size) { sink.write(data, size); });
    });
}

} // namespace capturefile
