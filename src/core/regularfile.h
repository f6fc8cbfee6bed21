#pragma once
// Reading files the program keeps or is given: only regular files are read. The open does
// not block (a FIFO without a writer, a device) and the type is checked on the opened
// descriptor, so nothing can be swapped in between. Every failure other than "does not
// exist" is an error, never an empty file, so nothing is later written over a file that
// could not be read.

#include "core/filedescriptor.h"
#include "core/fileerror.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <sys/stat.h>

namespace files {

// Bounds of the small files the program keeps; a data file is bounded by memory only.
constexpr qint64 SettingsLimit = qint64(4) << 20;

class ReadableFile {
public:
    // Opens `path` (through symlinks) for reading. Throws FileError(Open): ENOENT when it
    // does not exist, EISDIR for a folder, NotRegular for a FIFO, socket or device, the
    // system's error otherwise.
    explicit ReadableFile(const QString& path);
    ReadableFile(const ReadableFile&) = delete;
    ReadableFile& operator=(const ReadableFile&) = delete;

    int descriptor() const { return m_fd.get(); }
    const struct stat& status() const { return m_status; }
    // The size the file reports; 0 for many files of /proc that still yield bytes.
    qint64 reportedSize() const { return qint64(m_status.st_size); }

    // Up to `count` bytes; 0 at the end. Throws FileError(Read).
    qint64 read(char* into, qint64 count);
    // The rest of the file: the reported size, or up to the end when it reports 0. More
    // than `limit` bytes throws FileError(Read, TooLarge).
    QByteArray readAll(qint64 limit);

private:
    QString m_path;
    FileDescriptor m_fd;
    struct stat m_status {};
};

// The whole file at `path`, or nullopt when it does not exist (also a dangling symlink).
// Throws FileError as ReadableFile does, and TooLarge beyond `limit`.
std::optional<QByteArray> readRegularFile(const QString& path, qint64 limit);

} // namespace files
