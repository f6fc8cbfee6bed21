// Loading and saving a HexDocument in chunks, with progress, cancel and backups. A save
// writes a new file beside the old one and renames it into place, so a failed or cancelled
// save never leaves less than the old bytes under the document's name.

#include "hexview/hexbusy.h"
#include "hexview/hexbytestore.h"
#include "hexview/hexchangemarks.h"
#include "hexview/hexdocument.h"
#include "hexview/hexerror.h"
#include "hexview/hexundo.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <new>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

EHexEditor cancelled() {
    return EHexEditor(QStringLiteral("Operation Cancelled"));
}

QString systemText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

QByteArray encoded(const QString& fileName) {
    return QFile::encodeName(fileName);
}

// Closes a descriptor on every path out of a scope.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1)
        : m_fd(fd) {}
    ~FileDescriptor() {
        if (m_fd >= 0) ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }
    // Closes now and reports the error a late write-back may give (0 when none).
    int close() {
        const int fd = m_fd;
        m_fd = -1;
        return fd >= 0 && ::close(fd) != 0 ? errno : 0;
    }

private:
    int m_fd;
};

[[noreturn]] void cannotOpen(const QString& fileName, const QString& reason) {
    throw EHexEditor(QStringLiteral("Cannot open %1.\r\n(%2.)").arg(fileName, reason));
}

// Memory a load may take without pushing the machine into swapping or the OOM killer.
qint64 availableMemory() {
    if (FILE* info = std::fopen("/proc/meminfo", "r")) {
        char line[256];
        long long kib = -1;
        while (std::fgets(line, sizeof line, info))
            if (std::sscanf(line, "MemAvailable: %lld kB", &kib) == 1) break;
        std::fclose(info);
        if (kib >= 0) return qint64(kib) * 1024;
    }
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    return pages > 0 && pageSize > 0 ? qint64(pages) * pageSize : std::numeric_limits<qint64>::max();
}

// A fresh block costs a page fault per page on first write, which dominates a load from the
// page cache; a large block aligned to huge pages takes one fault per 2 MiB instead.
constexpr qint64 HugePage = qint64(2) << 20;

// The kernel zeroes each page of a fresh block on its first touch, which costs more than
// the read itself; touching the pages from several threads at once shares that work out.
void touchPagesInParallel(uint8_t* block, qint64 size) {
    constexpr qint64 Page = 4096;
    constexpr qint64 WorthIt = qint64(64) << 20;
    const qint64 threads = std::min<qint64>(std::thread::hardware_concurrency(), 8);
    if (size < WorthIt || threads < 2) return;
    const qint64 slice = (size / threads + HugePage - 1) / HugePage * HugePage;
    std::vector<std::thread> workers;
    for (qint64 from = 0; from < size; from += slice) {
        const qint64 to = std::min(size, from + slice);
        workers.emplace_back([block, from, to] {
            for (qint64 p = from; p < to; p += Page)
                block[p] = 0;
        });
    }
    for (std::thread& worker : workers)
        worker.join();
}

qint64 blockAlignment(qint64 size) {
    return size >= 2 * HugePage ? HugePage : 16;
}

void preferHugePages(uint8_t* block, qint64 size) {
#ifdef MADV_HUGEPAGE
    if (size >= 2 * HugePage) ::madvise(block, size_t(size / HugePage * HugePage), MADV_HUGEPAGE);
#else
    Q_UNUSED(block);
    Q_UNUSED(size);
#endif
}

// Writes all of `count` bytes; returns 0 or the error.
int writeFully(int fd, const uint8_t* data, qint64 count) {
    while (count > 0) {
        const ssize_t written = ::write(fd, data, size_t(count));
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        data += written;
        count -= written;
    }
    return 0;
}

// The new content, written under a private name beside the target until it is complete.
class PendingFile {
public:
    explicit PendingFile(const QString& target)
        : m_target(target) {
        const QByteArray base = encoded(target);
        for (int attempt = 0; attempt < 100; ++attempt) {
            m_path = base + '.' + QByteArray::number(QRandomGenerator::global()->generate(), 36) + ".tmp";
            // 0666 under the umask, as a newly created file would get.
            const int fd = ::open(m_path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0) {
                m_fd = std::make_unique<FileDescriptor>(fd);
                return;
            }
            if (errno != EEXIST) break;
        }
        const int error = errno;
        throw EHexEditor(QStringLiteral("Cannot create file %1. (%2)").arg(target, systemText(error)));
    }
    ~PendingFile() {
        if (!m_committed) ::unlink(m_path.constData());
    }
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    int fd() const { return m_fd->get(); }
    const QByteArray& path() const { return m_path; }
    [[noreturn]] void failWrite(int error) const {
        throw EHexEditor(QStringLiteral("Cannot write file %1. (%2)").arg(m_target, systemText(error)));
    }
    // Makes the bytes durable before the name may point at them.
    void finish(const struct stat* replaced) {
        if (replaced) {
            // The replacement keeps the old file's owner (where allowed) and mode.
            [[maybe_unused]] const int owned = ::fchown(fd(), replaced->st_uid, replaced->st_gid);
            ::fchmod(fd(), replaced->st_mode & 07777);
        }
        if (::fdatasync(fd()) != 0 && errno != EINVAL) failWrite(errno);
        if (const int error = m_fd->close()) failWrite(error);
    }
    void committed() { m_committed = true; }

private:
    QString m_target;
    QByteArray m_path;
    std::unique_ptr<FileDescriptor> m_fd;
    bool m_committed = false;
};

// Keeps the file under `name` as a backup: a hard link where the file system has them, so
// the name never goes missing; a rename otherwise.
enum class BackupKind { None, Linked, Renamed };

BackupKind makeBackup(const QByteArray& name, const QString& backup) {
    const QByteArray backupPath = encoded(backup);
    if (::link(name.constData(), backupPath.constData()) == 0) return BackupKind::Linked;
    const int linkError = errno;
    if (linkError != EPERM && linkError != EXDEV && linkError != EMLINK && linkError != ENOSYS &&
        linkError != EOPNOTSUPP)
        throw EHexEditor(QStringLiteral("Cannot create backup %1. (%2)").arg(backup, systemText(linkError)));
    if (::rename(name.constData(), backupPath.constData()) != 0) {
        const int error = errno;
        throw EHexEditor(QStringLiteral("Cannot create backup %1. (%2)").arg(backup, systemText(error)));
    }
    return BackupKind::Renamed;
}

} // namespace

void HexDocument::reportProgress(THexProgressKind kind, const QString& fileName, qint64 done, qint64 total,
                                 int& lastPercent) {
    if (!onProgress) return;
    const bool lastChunk = total - done <= FileChunk;
    const int percent = lastChunk ? 100 : int(std::nearbyint(double(done) * 100.0 / double(total)));
    if (percent == lastPercent && !lastChunk) return;
    lastPercent = percent;
    bool cancel = false;
    onProgress(kind, fileName, percent, cancel);
    if (cancel) throw cancelled();
}

void HexDocument::loadFromFile(const QString& fileName) {
    // Access test. Non-blocking, so a FIFO without a writer cannot hang the open; the type
    // is checked on the opened file, so nothing can swap it in between.
    const QByteArray path = encoded(fileName);
    FileDescriptor file(::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0) cannotOpen(fileName, systemText(errno));
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) cannotOpen(fileName, systemText(errno));
    if (S_ISDIR(info.st_mode)) cannotOpen(fileName, systemText(EISDIR));
    if (!S_ISREG(info.st_mode)) cannotOpen(fileName, QStringLiteral("Not a regular file"));
    const qint64 total = qint64(info.st_size);
    if (total > availableMemory())
        cannotOpen(fileName, QStringLiteral("Not enough memory for %1 bytes").arg(total));
    bool readOnly = true;
    {
        // Read-write neither creates (the file exists) nor truncates.
        FileDescriptor writable(::open(path.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
        readOnly = writable.get() < 0;
    }

    const HexBusyScope busy(*this);
    // The whole block first: when it cannot be had, the current document stays as it was.
    // The file is read into a store of its own, since the progress handler processes events
    // and received bytes may be appended to the document meanwhile.
    auto loading = std::make_unique<HexByteStore>();
    uint8_t* block = nullptr;
    try {
        block = loading->replaceWithUninitialized(total, blockAlignment(total));
    } catch (const std::bad_alloc&) {
        cannotOpen(fileName, QStringLiteral("Not enough memory for %1 bytes").arg(total));
    }
    m_fileReadOnly = readOnly;
    preferHugePages(block, total);
    touchPagesInParallel(block, total);
    const qint64 before = dataLength();
    resetDocument();
    emit dataChanged({0, before, 0});
    noteLayout();
    emit caretChanged(true);
    try {
        int lastPercent = -1;
        qint64 done = 0;
        while (done < total) {
            reportProgress(pkLoad, fileName, done, total, lastPercent);
            const ssize_t got =
                ::read(file.get(), block + done, size_t(std::min<qint64>(FileChunk, total - done)));
            if (got < 0) {
                if (errno == EINTR || errno == EAGAIN) continue;
                throw EHexEditor(QStringLiteral("Cannot read %1. (%2)").arg(fileName, systemText(errno)));
            }
            if (got == 0) break; // the file shrank while being read
            done += got;
        }
        if (done < total) loading->resize(done);
    } catch (...) {
        // Whatever arrived during the load stays; the file's bytes go.
        m_undo->clear();
        m_hasFile = false;
        emit stateChanged(HexState::FileState);
        throw;
    }
    // Bytes that arrived during the load follow the file's, marked as changes.
    const qint64 fileLength = loading->size();
    const qint64 arrived = m_store->size();
    if (arrived > 0) {
        loading->append(nullptr, arrived);
        m_store->read(loading->linearize() + fileLength, 0, arrived);
    }
    m_store = std::move(loading);
    // The file's bytes have no arrival time; those received meanwhile keep theirs.
    m_times->insert(0, fileLength);
    m_marks->clear();
    m_undo->clear();
    dropSelection();
    m_caret.moveTo(0);
    m_modified = arrived > 0;
    if (arrived > 0) m_marks->mark(fileLength, arrived);
    m_documentName = fileName;
    m_hasFile = true;
    emit dataChanged({0, arrived, dataLength()});
    noteLayout();
    emit caretChanged(true);
    emit stateChanged(HexState::Modified | HexState::FileState);
}

void HexDocument::saveToFile(const QString& fileName, bool adopt) {
    const QByteArray path = encoded(fileName);
    bool backupWanted = false;
    if (fileName == m_documentName) {
        if (m_fileReadOnly)
            throw EHexEditor(QStringLiteral("Cannot save readonly file %1.").arg(m_documentName));
        backupWanted = m_createBackup && isChanged() && QFileInfo::exists(fileName);
    }
    // Only a regular file is replaced: renaming over a device or a folder would remove it.
    struct stat existing {};
    const bool replacing = ::stat(path.constData(), &existing) == 0;
    if (replacing && !S_ISREG(existing.st_mode))
        throw EHexEditor(QStringLiteral("Cannot create file %1. (%2)")
                             .arg(fileName, S_ISDIR(existing.st_mode)
                                                ? systemText(EISDIR)
                                                : QStringLiteral("Not a regular file")));

    const HexBusyScope busy(*this);
    PendingFile pending(fileName);
    const qint64 total = dataLength();
    // Progress goes by chunks; the bytes go out in fewer, larger writes.
    const auto flush = [&](qint64 from, qint64 to) {
        while (from < to) {
            qint64 available = 0;
            const uint8_t* run = m_store->contiguous(from, &available);
            const qint64 piece = std::min(available, to - from);
            if (const int error = writeFully(pending.fd(), run, piece)) pending.failWrite(error);
            from += piece;
        }
    };
    constexpr qint64 WriteBatch = 16 * FileChunk;
    int lastPercent = -1;
    qint64 done = 0;
    qint64 flushed = 0;
    while (done < total) {
        reportProgress(pkSave, fileName, done, total, lastPercent);
        // The progress handler processes events; an edit that shortened the data meanwhile
        // leaves nothing consistent to write.
        if (dataLength() < total)
            throw EHexEditor(
                QStringLiteral("Cannot write file %1. (The data changed during the save)").arg(fileName));
        done += std::min<qint64>(FileChunk, total - done);
        if (done - flushed >= WriteBatch || done == total) {
            flush(flushed, done);
            flushed = done;
        }
    }
    pending.finish(replacing ? &existing : nullptr);

    // The new bytes are safe on disk; only now does the old file step aside.
    BackupKind backup = BackupKind::None;
    const QString backupName = fileName + m_backupExtension;
    if (backupWanted) {
        const QByteArray backupPath = encoded(backupName);
        struct stat previous {};
        if (::lstat(backupPath.constData(), &previous) == 0) {
            const int removed = S_ISDIR(previous.st_mode) ? ::rmdir(backupPath.constData())
                                                          : ::unlink(backupPath.constData());
            if (removed != 0) {
                const int error = errno;
                throw EHexEditor(QStringLiteral("Cannot delete previous backup %1. (%2)")
                                     .arg(backupName, systemText(error)));
            }
        }
        backup = makeBackup(path, backupName);
    }
    if (::rename(pending.path().constData(), path.constData()) != 0) {
        const int error = errno;
        if (backup == BackupKind::Renamed) ::rename(encoded(backupName).constData(), path.constData());
        throw EHexEditor(QStringLiteral("Cannot write file %1. (%2)").arg(fileName, systemText(error)));
    }
    pending.committed();

    m_hasFile = true;
    if (adopt) {
        m_marks->clear();
        m_modified = false;
        m_fileReadOnly = false;
        m_documentName = fileName;
        m_undo->clear();
        emit stateChanged(HexState::Modified | HexState::FileState | HexState::Marks);
        return;
    }
    emit stateChanged(HexState::FileState);
}

void HexDocument::save() {
    if (!m_hasFile) throw EHexEditor(QStringLiteral("No Filename specified"));
    saveToFile(m_documentName, true);
}
