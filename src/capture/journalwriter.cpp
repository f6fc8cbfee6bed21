#include "capture/journalwriter.h"

#include "core/crc32c.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRandomGenerator>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

using namespace journal;

const QString JournalWriter::Prefix = QStringLiteral("receive-");
const QString JournalWriter::Suffix = QStringLiteral(".journal");

namespace {

// Disk space is reserved ahead of the writes: a write into reserved space costs the reader
// thread less than one that makes the file system allocate. The step grows with the file (an
// eighth of it), so a small journal holds little more than its bytes.
constexpr qint64 MinReserve = qint64(64) << 10;
constexpr qint64 MaxReserve = qint64(64) << 20;

QString systemText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Writes all of the pieces at `offset`; 0 or the error (a full disk leaves a cut record
// behind, which the reader drops).
int writeAll(int fd, qint64 offset, iovec* pieces, int count) {
    while (count > 0) {
        const ssize_t n = ::pwritev(fd, pieces, count, off_t(offset));
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return ENOSPC;
        offset += n;
        std::size_t left = std::size_t(n);
        while (count > 0 && left >= pieces->iov_len) {
            left -= pieces->iov_len;
            ++pieces;
            --count;
        }
        if (count > 0) {
            pieces->iov_base = static_cast<char*>(pieces->iov_base) + left;
            pieces->iov_len -= left;
        }
    }
    return 0;
}

// Cuts what lies past `size` (blocks reserved beyond the end of the file among it): a file
// system frees them only when the file is made shorter, so it is made one byte longer first.
void cutTo(int fd, qint64 size) {
    if (::ftruncate(fd, off_t(size + 1)) == 0) (void)::ftruncate(fd, off_t(size));
}

} // namespace

JournalWriter::JournalWriter() = default;

JournalWriter::~JournalWriter() {
    stopSyncThread();
    {
        const std::lock_guard guard(m_mutex);
        giveBackReserve();
    }
    if (m_fd && !m_failed) ::fdatasync(m_fd.get());
    closeFile();
}

bool JournalWriter::takeLock(QLockFile& lock, const QString& journalPath) {
    if (!lock.tryLock(0)) return false;
    QFile::setPermissions(lockName(journalPath), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

void JournalWriter::trimReserve(const QString& path) {
    const files::FileDescriptor fd(
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!fd) return;
    struct stat info {};
    if (::fstat(fd.get(), &info) == 0 && S_ISREG(info.st_mode) &&
        qint64(info.st_blocks) * 512 > (qint64(info.st_size) / 4096 + 2) * 4096)
        cutTo(fd.get(), qint64(info.st_size));
}

void JournalWriter::configureLock(QLockFile& lock) {
    // By default Qt also takes a lock older than 30 s for stale; a capture runs for days.
    lock.setStaleLockTime(std::chrono::hours(24 * 365 * 100));
}

bool JournalWriter::create(const QString& folder, const Base& base, QString* error) {
    // The folders made here for received data are their user's alone; those there before
    // keep the modes they had.
    QStringList made;
    for (QString at = QDir::cleanPath(QDir(folder).absolutePath()); !QFileInfo::exists(at);
         at = QFileInfo(at).path())
        made << at;
    if (!QDir().mkpath(folder)) {
        if (error) *error = QStringLiteral("Cannot create the folder %1").arg(folder);
        return false;
    }
    for (const QString& path : made)
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    for (int attempt = 0; attempt < 20; ++attempt) {
        const QString name = Prefix + QString::number(QRandomGenerator::global()->generate64(), 36) + Suffix;
        const QString path = QDir(folder).filePath(name);
        // The lock comes first, so a journal without a held lock is never one being written.
        auto lock = std::make_unique<QLockFile>(lockName(path));
        configureLock(*lock);
        if (!takeLock(*lock, path)) {
            if (lock->error() == QLockFile::LockFailedError) continue;
            if (error) *error = QStringLiteral("Cannot lock %1").arg(lockName(path));
            return false;
        }
        files::FileDescriptor fd(::open(QFile::encodeName(path).constData(),
                                        O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (!fd) {
            const int code = errno;
            if (code == EEXIST) continue;
            if (error) *error = QStringLiteral("%1: %2").arg(path, systemText(code));
            return false;
        }
        const std::lock_guard guard(m_mutex);
        m_fd = std::move(fd);
        m_path = path;
        m_lock = std::move(lock);
        m_stream = 0;
        m_size = 0;
        m_allocated = 0;
        m_recordOpen = false;
        m_eventAtEnd = false;
        m_opened.clear();
        m_lineOpen = false;
        m_statePending = false;
        m_openRewritten = false;
        m_failed = false;
        const QByteArray start = header() + record(BaseRecord, 0, basePayload(0, 0, base));
        if (!writeLocked(start.constData(), start.size())) {
            if (error) *error = QStringLiteral("%1: cannot be written").arg(path);
            return false;
        }
        startSyncThread();
        return true;
    }
    if (error) *error = QStringLiteral("No free journal name in %1").arg(folder);
    return false;
}

bool JournalWriter::adopt(const QString& path, std::unique_ptr<QLockFile> lock, const Content& content,
                           QString* error) {
    if (content.version != Version) {
        if (error) *error = QStringLiteral("%1: written by an older version").arg(path);
        return false;
    }
    files::FileDescriptor fd(::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd || ::ftruncate(fd.get(), content.validLength) != 0) {
        const int code = errno;
        if (error) *error = QStringLiteral("%1: %2").arg(path, systemText(code));
        return false;
    }
    ::fchmod(fd.get(), 0600);
    const std::lock_guard guard(m_mutex);
    m_fd = std::move(fd);
    m_path = path;
    m_lock = std::move(lock);
    m_stream = content.streamEnd;
    m_size = content.validLength;
    m_allocated = 0;
    m_recordOpen = false;
    m_port = content.port;
    m_eventAtEnd = !content.events.empty() && content.events.back().position == content.streamEnd;
    // The port of that run is gone: nothing of its state is open here.
    m_opened.clear();
    m_lineOpen = false;
    m_statePending = false;
    m_openRewritten = false;
    m_failed = false;
    startSyncThread();
    return true;
}

bool JournalWriter::isOpen() const {
    const std::lock_guard guard(m_mutex);
    return bool(m_fd);
}

bool JournalWriter::failed() const {
    const std::lock_guard guard(m_mutex);
    return m_failed;
}

qint64 JournalWriter::position() const {
    const std::lock_guard guard(m_mutex);
    return m_stream;
}

void JournalWriter::notePort(const QString& location, qint64 time) {
    const std::lock_guard guard(m_mutex);
    m_port = location;
    m_portTime = time;
    if (!m_fd || m_failed) return;
    m_recordOpen = false;
    const QByteArray r = record(PortRecord, time, location.toUtf8());
    writeLocked(r.constData(), r.size());
}

void JournalWriter::appendRun(const char* data, qint64 count, qint64 first, qint64 last, bool startsBurst) {
    while (count > 0) {
        const qint64 piece = std::min(count, MaxPayload);
        {
            const std::lock_guard guard(m_mutex);
            if (m_statePending) {
                // The state a restart cut away, at the time of the first read after it; the
                // new record's own PortOpened, told after these bytes, says the same.
                m_statePending = false;
                m_openRewritten = true;
                m_recordOpen = false;
                if (m_fd && !m_failed) {
                    const QByteArray r = stateRecordLocked(first);
                    writeLocked(r.constData(), r.size());
                }
            }
            m_stream += piece;
            m_eventAtEnd = false;
            if (m_fd && !m_failed) {
                char heads[RecordOverhead];
                int code = 0;
                if (!startsBurst && m_recordOpen && m_recordLength + piece <= MaxPayload) {
                    // The burst goes on: its bytes go behind the record, then its heads say so.
                    // Until they do, the record is whole as it was and the new bytes a torn tail.
                    reserveFor(piece);
                    const quint32 sum = crc32c(data, std::size_t(piece), m_recordChecksum);
                    recordHead(heads, RecordType(m_recordType), m_recordFirst, last, m_recordLength + piece,
                               sum);
                    std::memcpy(heads + HeadSize, heads, HeadSize);
                    iovec bytes{const_cast<char*>(data), std::size_t(piece)};
                    iovec head{heads, sizeof heads};
                    code = writeAll(m_fd.get(), m_size, &bytes, 1);
                    if (!code) code = writeAll(m_fd.get(), m_recordStart, &head, 1);
                    if (!code) {
                        m_recordLength += piece;
                        m_recordChecksum = sum;
                        m_size += piece;
                    }
                } else {
                    reserveFor(RecordOverhead + piece);
                    const RecordType type = startsBurst ? DataRecord : ContinuedDataRecord;
                    const quint32 sum = crc32c(data, std::size_t(piece));
                    recordHead(heads, type, first, last, piece, sum);
                    std::memcpy(heads + HeadSize, heads, HeadSize);
                    iovec pieces[2] = {{heads, sizeof heads}, {const_cast<char*>(data), std::size_t(piece)}};
                    code = writeAll(m_fd.get(), m_size, pieces, 2);
                    if (!code) {
                        m_recordOpen = true;
                        m_recordType = type;
                        m_recordStart = m_size;
                        m_recordLength = piece;
                        m_recordFirst = first;
                        m_recordChecksum = sum;
                        m_size += RecordOverhead + piece;
                    }
                }
                if (code) {
                    m_recordOpen = false;
                    fail(code);
                } else if (!m_dirty) {
                    m_dirty = true;
                    m_wake.notify_one();
                }
            }
        }
        startsBurst = false;
        data += piece;
        count -= piece;
    }
}

bool JournalWriter::appendEvent(capture::Kind kind, quint8 flags, qint64 time, const QByteArray& payload) {
    if (kind == capture::Kind::Received || !capture::fits(kind, flags, payload.constData(), payload.size()))
        return false;
    const std::lock_guard guard(m_mutex);
    // A PortOpened of the open port's state as the journal knows it: a new record's first.
    const bool restatesState = kind == capture::Kind::PortOpened && m_lineOpen && payload == m_opened;
    // Bytes after a restart brought that state in already.
    const bool written = restatesState && m_openRewritten;
    QByteArray r;
    if (m_statePending && !restatesState) r = stateRecordLocked(time);
    m_statePending = false;
    m_openRewritten = false;
    noteLineState(kind, payload);
    if (!m_fd || m_failed || written) return true;
    // The bytes after it go in a record of their own.
    m_recordOpen = false;
    r += eventRecord(kind, flags, time, m_stream, payload);
    if (writeLocked(r.constData(), r.size())) m_eventAtEnd = true;
    return true;
}

void JournalWriter::forgetLineState() {
    const std::lock_guard guard(m_mutex);
    m_opened.clear();
    m_lineOpen = false;
    m_statePending = false;
    m_openRewritten = false;
}

QByteArray JournalWriter::stateRecordLocked(qint64 time) const {
    return eventRecord(capture::Kind::PortOpened, 0, time, m_stream, m_opened);
}

void JournalWriter::noteLineState(capture::Kind kind, const QByteArray& payload) {
    switch (kind) {
    case capture::Kind::PortOpened:
        m_opened = payload;
        m_lineOpen = true;
        break;
    case capture::Kind::PortBack:
        // The same device, at the settings it had; a change that came meanwhile follows.
        m_lineOpen = !m_opened.isEmpty();
        break;
    case capture::Kind::PortClosed:
    case capture::Kind::PortLost:
        m_lineOpen = false;
        break;
    case capture::Kind::SettingChanged:
        if (const auto opened = capture::openedOf(m_opened)) {
            if (const auto change = capture::settingChangeOf(payload))
                m_opened = capture::openedPayload(opened->device, change->after);
        }
        break;
    default:
        break;
    }
}

void JournalWriter::sync() {
    int fd = -1;
    {
        const std::lock_guard guard(m_mutex);
        if (!m_fd || m_failed) return;
        m_recordOpen = false;
        m_dirty = false;
        fd = m_fd.get();
    }
    if (::fdatasync(fd) != 0 && errno != EINVAL && errno != EINTR) {
        const std::lock_guard guard(m_mutex);
        fail(errno);
    }
}

void JournalWriter::restart(const Base& base, qint64 keepFrom, bool eventsBeforeAreSafe) {
    const std::lock_guard guard(m_mutex);
    if (!m_fd || m_failed) return;
    m_recordOpen = false;
    keepFrom = std::clamp<qint64>(keepFrom, 0, m_stream);
    if (keepFrom == m_stream && (!m_eventAtEnd || eventsBeforeAreSafe)) {
        m_eventAtEnd = false;
        // Nothing pending: the file starts over and stays small.
        if (::ftruncate(m_fd.get(), HeaderSize) != 0) {
            fail(errno);
            return;
        }
        m_size = HeaderSize;
        m_allocated = 0; // the cut gave the reserve back
        QByteArray start = record(BaseRecord, 0, basePayload(m_stream, keepFrom, base));
        if (!m_port.isEmpty()) start += record(PortRecord, m_portTime, m_port.toUtf8());
        // The events that said how the line is set went with the cut: the state goes in again
        // before the next thing written, at its time, as a new record starts with it.
        m_statePending = m_lineOpen && !m_opened.isEmpty();
        m_openRewritten = false;
        writeLocked(start.constData(), start.size());
        return;
    }
    // Bytes the document has not taken yet (or events with them) are in the records before: a
    // marker keeps them. The state is not written again here: a new record's own open goes in.
    m_statePending = false;
    m_openRewritten = false;
    const QByteArray marker = record(BaseRecord, 0, basePayload(m_stream, keepFrom, base));
    writeLocked(marker.constData(), marker.size());
}

void JournalWriter::remove() {
    stopSyncThread();
    const QString path = m_path;
    closeFile();
    if (!path.isEmpty()) ::unlink(QFile::encodeName(path).constData());
    m_lock.reset(); // unlocking removes the lock file
    m_path.clear();
}

bool JournalWriter::writeLocked(const char* data, qint64 size) {
    reserveFor(size);
    iovec piece{const_cast<char*>(data), std::size_t(size)};
    if (const int code = writeAll(m_fd.get(), m_size, &piece, 1)) {
        fail(code);
        return false;
    }
    m_size += size;
    if (!m_dirty) {
        m_dirty = true;
        m_wake.notify_one();
    }
    return true;
}

void JournalWriter::reserveFor(qint64 bytes) {
    if (!m_preallocate || m_size + bytes <= m_allocated) return;
    const qint64 from = std::max(m_size, m_allocated);
    // What this write needs and an eighth of the file ahead of it.
    const qint64 step = m_size + bytes - from + std::clamp((m_size + bytes) / 8, MinReserve, MaxReserve);
    // Past the end, so the file's length stays that of its whole records. Where this is not
    // to be had (no support, little space left) the writes go on without it.
    if (::fallocate(m_fd.get(), FALLOC_FL_KEEP_SIZE, off_t(from), off_t(step)) != 0) {
        m_preallocate = false;
        return;
    }
    m_allocated = from + step;
}

void JournalWriter::giveBackReserve() {
    if (!m_fd || m_allocated <= m_size) return;
    cutTo(m_fd.get(), m_size);
    m_allocated = 0;
}

void JournalWriter::fail(int error) {
    if (m_failed) return;
    m_failed = true;
    if (onFailure) onFailure(QStringLiteral("%1: %2").arg(m_path, systemText(error)));
}

void JournalWriter::startSyncThread() {
    m_stopping = false;
    m_dirty = false;
    m_syncer = std::thread([this] { syncLoop(); });
}

void JournalWriter::stopSyncThread() {
    {
        const std::lock_guard guard(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_syncer.joinable()) m_syncer.join();
}

void JournalWriter::syncLoop() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || m_dirty; });
        if (m_stopping) return;
        m_dirty = false;
        // A synced record is never written again: a power cut during a later rewrite of its
        // heads cannot take it.
        m_recordOpen = false;
        const int fd = m_fd.get();
        // Unlocked: the reader thread goes on writing while the disk catches up.
        lock.unlock();
        const int result = ::fdatasync(fd);
        const int code = errno;
        lock.lock();
        if (result != 0 && code != EINVAL && code != EINTR) fail(code);
        // At most one sync a second; what came meanwhile gets the next one.
        m_wake.wait_for(lock, std::chrono::seconds(1), [this] { return m_stopping; });
    }
}

void JournalWriter::closeFile() {
    const std::lock_guard guard(m_mutex);
    m_fd.reset();
}
