#include "core/regularfile.h"

#include "core/filename.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace files {

ReadableFile::ReadableFile(const QString& path)
    : m_path(path) {
    const QByteArray name = files::encodeName(path);
    m_fd.reset(::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!m_fd) throw FileError(FileError::Step::Open, path, errno);
    int refusal = 0;
    if (::fstat(m_fd.get(), &m_status) != 0)
        refusal = errno;
    else if (S_ISDIR(m_status.st_mode))
        refusal = EISDIR;
    else if (!S_ISREG(m_status.st_mode))
        refusal = FileError::NotRegular;
    // A throw here closes the descriptor with the member.
    if (refusal != 0) throw FileError(FileError::Step::Open, path, refusal);
    // Blocking reads from here on: a regular file never waits long, and EAGAIN cannot stop
    // a read half way.
    ::fcntl(m_fd.get(), F_SETFL, ::fcntl(m_fd.get(), F_GETFL) & ~O_NONBLOCK);
}

qint64 ReadableFile::read(char* into, qint64 count) {
    for (;;) {
        const ssize_t got = ::read(m_fd.get(), into, size_t(count));
        if (got >= 0) return got;
        if (errno != EINTR) throw FileError(FileError::Step::Read, m_path, errno);
    }
}

QByteArray ReadableFile::readAll(qint64 limit) {
    const qint64 reported = reportedSize();
    if (reported > limit) throw FileError(FileError::Step::Read, m_path, FileError::TooLarge);
    QByteArray bytes;
    if (reported > 0) {
        // Bounded by the reported size: a file that grows meanwhile (or a link to a device
        // that never ends) cannot make this read run on.
        bytes.resize(reported);
        qint64 done = 0;
        while (done < reported) {
            const qint64 got = read(bytes.data() + done, reported - done);
            if (got == 0) break;
            done += got;
        }
        bytes.resize(done);
        return bytes;
    }
    // Reports no size but may still hold bytes (/proc): read to the end, within the limit.
    constexpr qint64 Step = 64 * 1024;
    qint64 done = 0;
    for (;;) {
        const qint64 room = std::min(Step, limit + 1 - done);
        bytes.resize(done + room);
        const qint64 got = read(bytes.data() + done, room);
        done += got;
        if (got == 0) break;
        if (done > limit) throw FileError(FileError::Step::Read, m_path, FileError::TooLarge);
    }
    bytes.resize(done);
    return bytes;
}

std::optional<QByteArray> readRegularFile(const QString& path, qint64 limit) {
    try {
        ReadableFile file(path);
        return file.readAll(limit);
    } catch (const FileError& error) {
        if (error.step() == FileError::Step::Open && error.code() == ENOENT) return std::nullopt;
        throw;
    }
}

} // namespace files
