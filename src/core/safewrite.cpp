#include "core/safewrite.h"

#include "core/filedescriptor.h"
#include "core/filename.h"
#include "core/privatefolder.h"
#include "core/regularfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace files {

namespace {

using Step = FileError::Step;

QByteArray encoded(const QString& path) {
    return files::encodeName(path);
}

QString decoded(const QByteArray& path) {
    return files::decodeName(path);
}

// Works on the text alone: "/tmp/a.bin" gives "/tmp", "/a.bin" gives "/" and a bare "a.bin" gives
// ".", so the result can always be opened or have a name appended.
QByteArray folderOf(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0) return ".";
    return slash == 0 ? QByteArray("/") : path.left(slash);
}

// Makes written bytes durable; file systems without sync support count as synced.
int syncError(int fd) {
    if (::fdatasync(fd) == 0) return 0;
    return errno == EINVAL || errno == EROFS ? 0 : errno;
}

void syncFolder(const QByteArray& folder) {
    const FileDescriptor fd(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd) ::fsync(fd.get());
}

// Extended attributes and ACLs a new inode would not carry. Security labels are given to a
// new file by the system anyway.
bool hasOwnAttributes(const QByteArray& path) {
    // The first call only asks for the size. An error, such as a file system without attributes,
    // counts as having none, which leaves the rename route open.
    const ssize_t size = ::listxattr(path.constData(), nullptr, 0);
    if (size <= 0) return false;
    std::vector<char> names(size_t(size) + 1, '\0');
    const ssize_t got = ::listxattr(path.constData(), names.data(), size_t(size));
    if (got < 0) return true; // they changed meanwhile: there are some
    // The list is a run of NUL-terminated names. With "security.selinux" followed by "user.tag",
    // the first name has 16 characters, so the next starts at 17 and makes the result true. The
    // extra zero byte in the buffer keeps the last name terminated.
    for (ssize_t at = 0; at < got;) {
        const QByteArray name(names.data() + at);
        if (!name.startsWith("security.")) return true;
        at += name.size() + 1;
    }
    return false;
}

// A new file beside the target, recorded for the next start's clean-up while it exists.
class Temporary {
public:
    // Returns false with errno set when no file can be made in the folder.
    bool create(const QByteArray& target, mode_t mode) {
        const QByteArray folder = folderOf(target);
        // Short enough that the name with its decoration stays within NAME_MAX.
        const QByteArray base = target.mid(target.lastIndexOf('/') + 1).left(200);
        for (int attempt = 0; attempt < 100; ++attempt) {
            const QByteArray path = folder + "/." + base + '.' +
                                    QByteArray::number(QRandomGenerator::global()->generate(), 36) + ".tmp";
            const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
            if (fd >= 0) {
                m_path = path;
                m_fd.reset(fd);
                m_record = std::make_unique<PendingTemporary>(path);
                return true;
            }
            if (errno != EEXIST) return false;
        }
        return false;
    }
    ~Temporary() { discard(); }
    void discard() {
        m_fd.reset();
        if (!m_path.isEmpty() && !m_committed) ::unlink(m_path.constData());
        m_path.clear();
        m_record.reset();
    }
    int fd() const { return m_fd.get(); }
    FileDescriptor& descriptor() { return m_fd; }
    const QByteArray& path() const { return m_path; }
    void committed() {
        m_committed = true;
        m_record.reset();
    }

private:
    QByteArray m_path;
    FileDescriptor m_fd;
    std::unique_ptr<PendingTemporary> m_record;
    bool m_committed = false;
};

// Reads `from` (positioned at its start) to its end into the sink.
void copyInto(int from, FileSink& sink, const QString& readPath) {
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t got = ::read(from, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) continue;
            throw FileError(Step::Backup, readPath, errno);
        }
        if (got == 0) return;
        sink.write(buffer.data(), got);
    }
}

// Uses lstat, so a symlink under the backup name is itself removed and its target stays. A folder
// goes only if it is empty, because rmdir refuses any other.
void removeOldBackup(const QString& backup) {
    const QByteArray path = encoded(backup);
    struct stat previous {};
    if (::lstat(path.constData(), &previous) != 0) {
        // Nothing there to delete; a backup that cannot be made there fails when it is made.
        if (errno == ENOENT || errno == ENOTDIR) return;
        throw FileError(Step::DeleteBackup, backup, errno);
    }
    const int removed = S_ISDIR(previous.st_mode) ? ::rmdir(path.constData()) : ::unlink(path.constData());
    if (removed != 0) throw FileError(Step::DeleteBackup, backup, errno);
}

// A copy of the open file `source` as a new regular file at `copy` (which does not exist).
void writeCopy(const QString& copy, int source, const QString& sourcePath, mode_t mode) {
    // Rewinds first because copyInto starts at the descriptor's current position.
    if (::lseek(source, 0, SEEK_SET) != 0) throw FileError(Step::Backup, copy, errno);
    try {
        // No backup path is set, so this nested write makes no backup of its own.
        WriteOptions options;
        options.newFileMode = mode;
        writeFile(
            copy, [&](FileSink& sink) { copyInto(source, sink, sourcePath); }, options);
    } catch (const FileError& error) {
        // Errors from reading the source already name the right step and path. Those from creating
        // or writing the copy would look like failures of the user's target, so they are
        // relabelled as Backup with the copy's path.
        if (error.step() == Step::Backup) throw;
        throw FileError(Step::Backup, copy, error.code(), error.reason());
    }
}

// The old bytes kept as the backup: a hard link to the old file where it can be had (it
// then holds them without a copy), else a copy.
void keepAsBackup(const QByteArray& target, const QString& backup, mode_t mode) {
    removeOldBackup(backup);
    if (::link(target.constData(), encoded(backup).constData()) == 0) return;
    const int linkError = errno;
    if (linkError != EPERM && linkError != EXDEV && linkError != EMLINK && linkError != ENOSYS &&
        linkError != EOPNOTSUPP)
        throw FileError(Step::Backup, backup, linkError);
    FileDescriptor source(::open(target.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (source.get() < 0) throw FileError(Step::Backup, backup, errno);
    writeCopy(backup, source.get(), decoded(target), mode);
}

// Returns an empty string when the folder cannot be made or restricted to its owner; writeInPlace
// then stops before changing anything. The random suffix keeps copies of equally named files from
// different folders apart.
QString privateCopyPath(const QByteArray& target) {
    const QString folder = cacheRoot() + QStringLiteral("/kept");
    if (!QDir().mkpath(folder) ||
        !QFile::setPermissions(folder,
                               QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
        return {};
    return folder + u'/' + decoded(target.mid(target.lastIndexOf('/') + 1)) + u'.' +
           QString::number(QRandomGenerator::global()->generate(), 36);
}

WriteWay writeInPlace(const QString& path, const QByteArray& target, const struct stat& old,
                      const std::function<void(FileSink&)>& produce, const WriteOptions& options) {
    FileDescriptor file(::open(target.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.get() < 0) throw FileError(Step::Create, path, errno);
    struct stat opened {};
    if (::fstat(file.get(), &opened) != 0) throw FileError(Step::Create, path, errno);
    if (!S_ISREG(opened.st_mode) || opened.st_dev != old.st_dev || opened.st_ino != old.st_ino)
        throw FileError(Step::Create, path, FileError::NotRegular);

    // The old bytes first go where they are safe.
    const bool backupWanted = !options.backupPath.isEmpty();
    const QString copy = backupWanted ? options.backupPath : privateCopyPath(target);
    if (copy.isEmpty()) throw FileError(Step::Backup, cacheRoot(), EACCES);
    {
        FileDescriptor source(::open(target.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
        if (source.get() < 0) throw FileError(Step::Backup, copy, errno);
        if (backupWanted) removeOldBackup(copy);
        writeCopy(copy, source.get(), path, backupWanted ? old.st_mode & 0777 : 0600);
    }
    const auto dropPrivateCopy = [&] {
        if (!backupWanted) ::unlink(encoded(copy).constData());
    };

    FileSink sink(file.get(), path);
    try {
        if (::lseek(file.get(), 0, SEEK_SET) != 0) throw FileError(Step::Write, path, errno);
        produce(sink);
        if (::ftruncate(file.get(), sink.written()) != 0) throw FileError(Step::Write, path, errno);
        if (const int error = syncError(file.get())) throw FileError(Step::Write, path, error);
    } catch (...) {
        // Put the old bytes back; should that fail too, the copy stays where it is.
        bool restored = false;
        try {
            FileDescriptor source(::open(encoded(copy).constData(), O_RDONLY | O_CLOEXEC));
            if (source.get() >= 0 && ::lseek(file.get(), 0, SEEK_SET) == 0) {
                FileSink back(file.get(), path);
                copyInto(source.get(), back, copy);
                restored = ::ftruncate(file.get(), back.written()) == 0 && syncError(file.get()) == 0;
            }
        } catch (const FileError&) {
        }
        if (restored) {
            dropPrivateCopy();
            throw;
        }
        try {
            throw;
        } catch (const FileError& error) {
            // The user must learn where the old bytes are now.
            throw FileError(error.step(), error.path(), error.code(),
                            QStringLiteral("%1; the old bytes are kept in %2").arg(error.reason(), copy));
        }
    }
    if (const int error = file.close()) throw FileError(Step::Write, path, error);
    dropPrivateCopy();
    return WriteWay::InPlace;
}

} // namespace

void FileSink::write(const char* data, qint64 size) {
    // A single call may take only part of the data: if 4096 of 10000 bytes are written, the loop
    // goes on with the remaining 5904. The running total later gives writeInPlace the file's new
    // length.
    while (size > 0) {
        const ssize_t written = ::write(m_fd, data, size_t(size));
        if (written < 0) {
            if (errno == EINTR) continue;
            throw FileError(Step::Write, m_path, errno);
        }
        // Zero bytes written without an error would repeat forever, so it is reported as a full
        // disk.
        if (written == 0) throw FileError(Step::Write, m_path, ENOSPC);
        data += written;
        size -= written;
        m_written += written;
    }
}

QString writeTarget(const QString& path) {
    QByteArray current = encoded(QFileInfo(path).absoluteFilePath());
    // Follows up to 40 links; the last round only finds that the name is not a link. A longer
    // chain is treated as a loop.
    for (int hops = 0; hops <= 40; ++hops) {
        struct stat info {};
        if (::lstat(current.constData(), &info) != 0 || !S_ISLNK(info.st_mode)) return decoded(current);
        // The extra byte shows truncation: a link that fills the whole buffer may have been cut
        // short, so it is refused. A reported size of 0 gets a buffer of 4096 bytes.
        std::vector<char> buffer(size_t(info.st_size > 0 ? info.st_size : 4095) + 1);
        const ssize_t length = ::readlink(current.constData(), buffer.data(), buffer.size());
        if (length < 0) return decoded(current);
        if (size_t(length) >= buffer.size()) throw FileError(Step::Create, path, ENAMETOOLONG);
        const QByteArray link(buffer.data(), length);
        // A relative link counts from the folder holding it: "/home/u/a" pointing to "data/b"
        // becomes "/home/u/data/b".
        current = link.startsWith('/') ? link : folderOf(current) + '/' + link;
    }
    throw FileError(Step::Create, path, ELOOP);
}

struct StagedWrite::State {
    QString path;
    QByteArray target;
    struct stat old {};
    bool exists = true;
    WriteOptions options;
    // Set when the file must be written in place: that happens at the commit.
    std::function<void(FileSink&)> inPlace;
    Temporary temporary;
    bool done = false;
};

namespace {

// The file a write of `path` goes to, with what is there now; `exists` is false when nothing is.
QByteArray checkedTarget(const QString& path, struct stat& old, bool& exists) {
    QByteArray target = encoded(writeTarget(path));
    exists = true;
    if (::lstat(target.constData(), &old) != 0) {
        if (errno != ENOENT) throw FileError(Step::Create, path, errno);
        exists = false;
    } else if (S_ISDIR(old.st_mode)) {
        throw FileError(Step::Create, path, EISDIR);
    } else if (!S_ISREG(old.st_mode)) {
        throw FileError(Step::Create, path, FileError::NotRegular);
    }
    // A file the user may not write is not replaced behind its back, as truncating it would
    // fail too.
    if (exists && ::faccessat(AT_FDCWD, target.constData(), W_OK, AT_EACCESS) != 0)
        throw FileError(Step::Create, path, errno);
    return target;
}

} // namespace

void checkWriteTarget(const QString& path) {
    struct stat old {};
    bool exists = false;
    checkedTarget(path, old, exists);
}

StagedWrite::StagedWrite(const QString& path, std::function<void(FileSink&)> produce,
                         const WriteOptions& options)
    : m(std::make_unique<State>()) {
    m->path = path;
    m->options = options;
    m->target = checkedTarget(path, m->old, m->exists);
    const QByteArray& target = m->target;
    const struct stat& old = m->old;
    const bool exists = m->exists;
    const auto writeInPlaceLater = [&] { m->inPlace = std::move(produce); };
    if (exists && (old.st_nlink > 1 || hasOwnAttributes(target))) {
        writeInPlaceLater();
        return;
    }

    Temporary& temporary = m->temporary;
    if (!temporary.create(target, exists ? old.st_mode & 0777 : options.newFileMode)) {
        const int error = errno;
        if (exists && (error == EACCES || error == EPERM)) {
            writeInPlaceLater();
            return;
        }
        throw FileError(Step::Create, path, error);
    }
    if (exists) {
        struct stat made {};
        if (::fstat(temporary.fd(), &made) != 0) throw FileError(Step::Create, path, errno);
        if ((made.st_uid != old.st_uid || made.st_gid != old.st_gid) &&
            ::fchown(temporary.fd(), old.st_uid, old.st_gid) != 0) {
            temporary.discard();
            writeInPlaceLater();
            return;
        }
        // After the owner: a change of owner clears the set-id bits.
        if (::fchmod(temporary.fd(), old.st_mode & 07777) != 0) throw FileError(Step::Create, path, errno);
    }

    FileSink sink(temporary.fd(), path);
    produce(sink);
    if (const int error = syncError(temporary.fd())) throw FileError(Step::Write, path, error);
    if (const int error = temporary.descriptor().close()) throw FileError(Step::Write, path, error);
}

StagedWrite::~StagedWrite() = default;

WriteWay StagedWrite::commit() {
    if (m->done) throw FileError(Step::Write, m->path, EALREADY);
    m->done = true;
    if (m->inPlace) return writeInPlace(m->path, m->target, m->old, m->inPlace, m->options);
    const QByteArray& target = m->target;
    // The new bytes are safe on disk; only now does the old file step aside.
    if (m->exists && !m->options.backupPath.isEmpty())
        keepAsBackup(target, m->options.backupPath, m->old.st_mode & 0777);
    if (::rename(m->temporary.path().constData(), target.constData()) != 0)
        throw FileError(Step::Write, m->path, errno);
    m->temporary.committed();
    syncFolder(folderOf(target));
    return m->exists ? WriteWay::Replaced : WriteWay::Created;
}

WriteWay writeFile(const QString& path, const std::function<void(FileSink&)>& produce,
                   const WriteOptions& options) {
    return StagedWrite(path, produce, options).commit();
}

WriteWay writeFile(const QString& path, const QByteArray& bytes, const WriteOptions& options) {
    return writeFile(
        path, [&](FileSink& sink) { sink.write(bytes); }, options);
}

WriteWay copyFile(const QString& from, const QString& to, const WriteOptions& options) {
    // The source is opened first, so a missing or unreadable one throws before the destination is
    // touched. Its permission bits replace any newFileMode the caller passed.
    ReadableFile source(from);
    WriteOptions copyOptions = options;
    copyOptions.newFileMode = source.status().st_mode & 0777;
    return writeFile(
        to,
        [&](FileSink& sink) {
            std::vector<char> buffer(1 << 20);
            while (const qint64 got = source.read(buffer.data(), qint64(buffer.size())))
                sink.write(buffer.data(), got);
        },
        copyOptions);
}

} // namespace files
