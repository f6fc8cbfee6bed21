/*
 * Turns journal headers and records into bytes, and rebuilds from such bytes what is left to
 * recover. The writing side is a set of small encoders that share one tag and checksum layout, so
 * a record built whole and one written in pieces come out the same. The reading side loads the
 * file into memory, then walks it record by record: data records add bytes, base records discard
 * those no longer needed, and the first record that does not hold up ends the walk.
 */
#include "storage/journalformat.h"

#include "core/crc32c.h"
#include "core/filename.h"
#include "core/littleendian.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace journal {

namespace {

void putU32(char* out, quint32 v) {
    littleendian::put(out, v);
}
void putI64(char* out, qint64 value) {
    littleendian::put(out, value);
}
using littleendian::getI64;
using littleendian::getU32;

// Drops the first `count` kept bytes, and the reads (or the part of one) they came in.
void dropFront(Content& c, qint64 count) {
    // With reads of 10 and 20 bytes and a count of 15, the first read goes and the second shrinks
    // to 15, keeping its time and burst flag. The lengths thus still sum to the bytes kept.
    count = std::min<qint64>(count, c.bytes.size());
    if (count <= 0) return;
    c.bytes.remove(0, count);
    std::size_t whole = 0;
    qint64 left = count;
    while (whole < c.reads.size() && c.reads[whole].length <= left) {
        left -= c.reads[whole].length;
        ++whole;
    }
    c.reads.erase(c.reads.begin(), c.reads.begin() + std::ptrdiff_t(whole));
    if (left > 0 && !c.reads.empty()) c.reads.front().length -= left;
}

} // namespace

Base Base::ofFile(const QString& fileName) {
    Base base;
    struct stat info {};
    // The name is set only once stat has succeeded, so a set base has a real size and time.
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
    putU32(out.data() + 12, crc32c(out.constData(), 12));
    return out;
}

void recordHead(char out[12], RecordType type, qint64 time, qint64 length) {
    // The length must fit in 24 bits, or it would run into the type byte: 'D' with 5 bytes gives
    // 0x44000005.
    putU32(out, (quint32(quint8(type)) << 24) | quint32(length));
    putI64(out + 4, time);
}

uint32_t recordChecksum(const char head[12], const char* payload, qint64 length) {
    // The head's checksum seeds the payload's, so the two need not lie next to each other in
    // memory.
    return crc32c(payload, std::size_t(length), crc32c(head, 12));
}

QByteArray record(RecordType type, qint64 time, const QByteArray& payload) {
    QByteArray out(12 + payload.size() + 4, '\0');
    recordHead(out.data(), type, time, payload.size());
    std::memcpy(out.data() + 12, payload.constData(), std::size_t(payload.size()));
    putU32(out.data() + 12 + payload.size(), recordChecksum(out.constData(), payload.constData(), payload.size()));
    return out;
}

QByteArray basePayload(qint64 streamStart, qint64 keepFrom, const Base& base) {
    QByteArray out(32, '\0');
    putI64(out.data(), streamStart);
    putI64(out.data() + 8, keepFrom);
    putI64(out.data() + 16, base.isSet() ? base.size : 0);
    putI64(out.data() + 24, base.isSet() ? base.modifiedNs : 0);
    if (base.isSet()) out += files::encodeName(base.fileName);
    return out;
}

Content parse(const char* data, qint64 size) {
    Content c;
    if (size < HeaderSize || std::memcmp(data, Magic, 8) != 0 || getU32(data + 8) != Version ||
        getU32(data + 12) != crc32c(data, 12))
        return c;
    c.ours = true;
    qint64 at = HeaderSize;
    qint64 stream = 0;
    bool started = false; // a base record came: data before the first one has no meaning
    c.validLength = at;
    while (at < size) {
        // Fewer than 16 bytes cannot hold even an empty record; checking first keeps the tag read
        // inside the data.
        if (size - at < RecordOverhead) break;
        const quint32 tag = getU32(data + at);
        const qint64 length = qint64(tag & 0xFFFFFF);
        const char type = char(tag >> 24);
        if (length > size - at - RecordOverhead) break;
        const char* payload = data + at + 12;
        if (getU32(payload + length) != recordChecksum(data + at, payload, length)) break;
        const qint64 time = getI64(data + at + 4);
        if (type == DataRecord || type == ContinuedDataRecord) {
            // Leaving the loop here skips the advance at its end, so a refused record counts as
            // damage and not as valid length.
            if (length == 0 || !started) break;
            c.bytes.append(payload, length);
            c.reads.push_back({length, time, type == DataRecord});
            stream += length;
        } else if (type == PortRecord) {
            c.port = QString::fromUtf8(payload, length);
        } else if (type == BaseRecord) {
            if (length < 32) break;
            const qint64 streamStart = getI64(payload);
            const qint64 keepFrom = getI64(payload + 8);
            // Bytes kept so far end at `stream`; a base may only keep a part of them.
            if (streamStart < 0 || keepFrom < 0 || keepFrom > streamStart) break;
            // While bytes are kept, the new base must continue exactly where they end; with none
            // kept, the position may jump.
            if (!c.bytes.isEmpty() && streamStart != stream) break;
            // With the stream at 100 and 40 bytes kept, the first kept byte is at 60; a keepFrom
            // of 75 drops 15.
            const qint64 keptStart = stream - c.bytes.size();
            if (keepFrom > keptStart) dropFront(c, keepFrom - keptStart);
            if (c.bytes.isEmpty()) c.reads.clear();
            stream = streamStart;
            Base base;
            base.fileName = files::decodeName(QByteArrayView(payload + 32, length - 32));
            if (base.isSet()) {
                base.size = getI64(payload + 16);
                base.modifiedNs = getI64(payload + 24);
            }
            c.base = base;
            started = true;
        } else {
            break;
        }
        at += RecordOverhead + length;
        c.validLength = at;
        c.streamEnd = stream;
    }
    // Even one stray byte behind the last whole record sets this.
    c.damaged = c.validLength != size;
    return c;
}

Content read(const QString& path) {
    // O_NONBLOCK keeps the open from waiting on a FIFO without a writer, and O_NOFOLLOW refuses a
    // symbolic link.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return {};
    struct stat info {};
    QByteArray bytes;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        bytes.resize(qint64(info.st_size));
        qint64 done = 0;
        while (done < bytes.size()) {
            const ssize_t got = ::read(fd, bytes.data() + done, std::size_t(bytes.size() - done));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            done += got;
        }
        // After a read error or an early end, only the bytes really read are parsed.
        bytes.resize(done);
    }
    ::close(fd);
    return parse(bytes.constData(), bytes.size());
}

} // namespace journal
