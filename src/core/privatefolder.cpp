#include "core/privatefolder.h"

#include "core/filedescriptor.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <atomic>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace files {

namespace {

struct State {
    std::mutex mutex;
    QString root;
    QString run;
    FileDescriptor lockFd;
    pid_t owner = 0; // a forked child that ends is not the run that made the folder
    // A normal end leaves nothing behind; only a crash leaves the folder to the next start.
    // The lock goes after the folder, with the member.
    ~State() {
        if (run.isEmpty() || owner != ::getpid()) return;
        QDir(run).removeRecursively();
    }
};

State& state() {
    static State s;
    return s;
}

QString defaultRoot() {
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    const QString generic = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    // Without an application name (a benchmark, a tool) the location is the shared cache
    // folder itself; a folder of our own keeps it tidy.
    if (cache.isEmpty() || cache == generic)
        return (generic.isEmpty() ? QDir::homePath() + QStringLiteral("/.cache") : generic) +
               QStringLiteral("/analyzer");
    return cache;
}

QString runsFolder(const QString& root) {
    return root + QStringLiteral("/runs");
}

bool makePrivateFolder(const QString& path) {
    if (!QDir().mkpath(path)) return false;
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (::lstat(name.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        return false;
    return ::chmod(name.constData(), 0700) == 0;
}

// Removes the temporaries a run recorded: only our own names, only regular files.
void removeRecordedTemporaries(const QString& run) {
    const QDir pending(run + QStringLiteral("/pending"));
    const QStringList records = pending.entryList(QDir::System | QDir::Files | QDir::Hidden);
    for (const QString& record : records) {
        char target[4096];
        const QByteArray link = QFile::encodeName(pending.filePath(record));
        const ssize_t length = ::readlink(link.constData(), target, sizeof target - 1);
        if (length <= 0) continue;
        const QByteArray path(target, length);
        const qsizetype slash = path.lastIndexOf('/');
        struct stat info {};
        if (isSaveTemporaryName(path.mid(slash + 1)) && ::lstat(path.constData(), &info) == 0 &&
            S_ISREG(info.st_mode) && info.st_uid == ::geteuid())
            ::unlink(path.constData());
    }
}

std::atomic<quint64> recordCounter{0};

} // namespace

void setCacheRoot(const QString& folder) {
    State& s = state();
    const std::lock_guard lock(s.mutex);
    s.root = folder;
}

QString cacheRoot() {
    State& s = state();
    const std::lock_guard lock(s.mutex);
    return s.root.isEmpty() ? defaultRoot() : s.root;
}

QString runFolder() {
    const QString root = cacheRoot();
    State& s = state();
    const std::lock_guard lock(s.mutex);
    if (!s.run.isEmpty() && s.run.startsWith(root + u'/')) return s.run;
    const QString runs = runsFolder(root);
    if (!makePrivateFolder(root) || !makePrivateFolder(runs)) return {};
    const QString run = runs + QStringLiteral("/%1-%2")
                                   .arg(QCoreApplication::applicationPid())
                                   .arg(QRandomGenerator::global()->generate(), 0, 36);
    if (!makePrivateFolder(run) || !makePrivateFolder(run + QStringLiteral("/pending"))) return {};
    // Held for the life of the process: a folder whose lock can be taken belongs to a run
    // that has ended.
    FileDescriptor fd(::open(QFile::encodeName(run + QStringLiteral("/lock")).constData(),
                             O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (!fd || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return {};
    s.lockFd = std::move(fd);
    s.run = run;
    s.owner = ::getpid();
    return run;
}

void cleanUpAfterEarlierRuns() {
    const QString runs = runsFolder(cacheRoot());
    const QString own = state().run;
    const QStringList entries = QDir(runs).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString& entry : entries) {
        const QString run = runs + u'/' + entry;
        if (run == own) continue;
        const FileDescriptor fd(::open(QFile::encodeName(run + QStringLiteral("/lock")).constData(),
                                       O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
        if (fd && ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue; // still running
        // Without a lock file the folder may be one another start is making just now.
        struct stat info {};
        if (!fd &&
            (::lstat(QFile::encodeName(run).constData(), &info) != 0 || ::time(nullptr) - info.st_mtime < 60))
            continue;
        removeRecordedTemporaries(run);
        QDir(run).removeRecursively();
    }
}

bool isSaveTemporaryName(const QByteArray& fileName) {
    return fileName.startsWith('.') && fileName.endsWith(".tmp") && fileName.count('.') >= 3;
}

PendingTemporary::PendingTemporary(const QByteArray& temporaryPath) {
    const QString run = runFolder();
    if (run.isEmpty()) return;
    const QByteArray record =
        QFile::encodeName(run) + "/pending/" + QByteArray::number(recordCounter.fetch_add(1));
    if (::symlink(temporaryPath.constData(), record.constData()) == 0) m_record = record;
}

PendingTemporary::~PendingTemporary() {
    if (!m_record.isEmpty()) ::unlink(m_record.constData());
}

} // namespace files
