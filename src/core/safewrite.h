#pragma once
// Writing a file the user means, without losing what it held:
// - a symlink is followed to its target (the link stays a link; a dangling link gets its
//   target created); a target that exists and is not a regular file, or that the user may
//   not write, is refused and left alone;
// - the new bytes go to a temporary beside the target, made with the target's final mode
//   from the start (never wider than the old file's), written, synced and renamed into
//   place, every error checked, so a full disk leaves the old file untouched;
// - where a rename would break what the user relies on (more than one hard link, a folder
//   that takes no new file, an owner that cannot be given back, extended attributes or
//   ACLs) the file is written in place, but only after its old bytes are safe: in the
//   backup, or else in a private copy in the user's cache folder; on any failure the old
//   bytes are put back.

#include "core/fileerror.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <sys/types.h>

namespace files {

// Where a producer writes the new content. write() throws FileError(Write).
class FileSink {
public:
    FileSink(int fd, QString path)
        : m_fd(fd)
        , m_path(std::move(path)) {}
    void write(const char* data, qint64 size);
    void write(const QByteArray& bytes) { write(bytes.constData(), bytes.size()); }
    qint64 written() const { return m_written; }

private:
    int m_fd;
    QString m_path;
    qint64 m_written = 0;
};

struct WriteOptions {
    // Non-empty: the old bytes are kept under this name first (always a regular file; an
    // older file of that name is removed). Nothing is kept when the target is new.
    QString backupPath;
    // Mode of a file that does not exist yet; the umask applies.
    mode_t newFileMode = 0666;
};

// How a write went; callers need not care, tests do.
enum class WriteWay { Created, Replaced, InPlace };

// Writes what `produce` puts into the sink as the new content of `path`. An exception from
// `produce` (a cancel) ends the write with the old file as it was, and passes on.
// Throws FileError: Create (cannot make or open the file, not a regular file), Write
// (write, sync or rename failed), DeleteBackup and Backup (for the backup path, or for the
// private copy an in-place write needs).
WriteWay writeFile(const QString& path, const std::function<void(FileSink&)>& produce,
                   const WriteOptions& options = {});
WriteWay writeFile(const QString& path, const QByteArray& bytes, const WriteOptions& options = {});

// Throws the FileError a write of `path` would start with (Create: a folder, no regular
// file, not writable) without touching anything.
void checkWriteTarget(const QString& path);

// A write in two steps, for files that change together: the constructor checks the target
// and writes the new content to a synced temporary beside it (throwing as writeFile does);
// commit() puts it in place. Dropped uncommitted, it leaves the target as it was. A target
// that must be written in place is only checked at first and written by commit(), so what
// `produce` uses must live until then.
class StagedWrite {
public:
    StagedWrite(const QString& path, std::function<void(FileSink&)> produce,
                const WriteOptions& options = {});
    ~StagedWrite();
    StagedWrite(const StagedWrite&) = delete;
    StagedWrite& operator=(const StagedWrite&) = delete;
    WriteWay commit(); // once; throws FileError as writeFile does

private:
    struct State;
    std::unique_ptr<State> m;
};

// Writes a copy of the regular file `from` to `to` as writeFile does (a new copy gets the
// source's mode). Throws FileError: Open or Read for the source, the steps of writeFile.
WriteWay copyFile(const QString& from, const QString& to, const WriteOptions& options = {});

// The file a write to `path` changes: symlinks followed to the end, which need not exist.
// Throws FileError(Create, ELOOP) for a loop of links.
QString writeTarget(const QString& path);

} // namespace files
