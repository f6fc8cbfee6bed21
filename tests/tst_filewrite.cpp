// Writing replaces what the user meant and nothing else: links stay links, devices and
// FIFOs are refused and left alone, a failure or cancel leaves the old bytes, and a write
// that cannot rename goes in place only after the old bytes are safe.

#include "core/privatefolder.h"
#include "core/safewrite.h"
#include "namespacechild.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <cstdio>
#include <map>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/xattr.h>
#include <unistd.h>

using files::FileError;
using files::WriteWay;

// Exercises the file writer against real files, links, FIFOs, devices and full or locked disks.
// Before each row init() builds a new folder of targets and points the writer's cache at a second
// one. A test then takes a snapshot of the folder, runs a write through outcome(), which turns the
// result or the exception into text, and compares text and folder with what the row expects. Cases
// that need a small disk, another user or a device node work on the disk of a namespace child
// instead of that folder.
Q_DECLARE_METATYPE(files::WriteWay)

namespace {

// The system calls take bytes. Callers use constData() on the returned temporary inside the same
// expression, since the pointer dies with it.
QByteArray encoded(const QString& path) {
    return QFile::encodeName(path);
}

const QByteArray Old = "old bytes of the file";
// Fresh has 40 bytes and Old 21, so writing Fresh over Old in place also has to grow the file.
const QByteArray Fresh = "the new content, longer than the old one";

// Thrown by a producer in the middle of a write to stand for the user's cancel. It is unrelated to
// FileError, so outcome() can tell the two apart.
struct Cancelled {};

// Every entry under `folder` as a line: type, link target or content, mode, link count.
std::map<QString, QString> snapshot(const QString& folder) {
    std::map<QString, QString> entries;
    // System brings in FIFOs, devices and dangling links, and Hidden brings in temporaries whose
    // names start with a dot. Without FollowSymlinks the walk does not enter linked folders, so
    // nothing is listed twice.
    QDirIterator it(folder, QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat info {};
        // lstat describes a link itself; stat would report its target and would fail on a dangling
        // one.
        if (::lstat(encoded(path).constData(), &info) != 0) continue;
        // The octal mode includes the file type: a regular file of mode 0640 starts its line with
        // "100640 ". A link that was turned into a regular file therefore shows up here already.
        QString line = QString::number(info.st_mode, 8) + u' ';
        // Folders, FIFOs and devices keep the mode alone as their line. Reading a FIFO for its
        // content could block the test.
        if (S_ISLNK(info.st_mode))
            line += QStringLiteral("-> ") + QFile::symLinkTarget(path);
        else if (S_ISREG(info.st_mode))
            line += QString::fromLatin1(fileBytes(path)) + QStringLiteral(" links %1").arg(info.st_nlink);
        // Relative names as keys let the expected state be edited by short names such as
        // "sub/made".
        entries[QDir(folder).relativeFilePath(path)] = line;
    }
    return entries;
}

// Joins the entries into one text that QCOMPARE can print when it fails. The map is sorted by
// name, so equal folders give equal texts whatever order the disk lists them in.
QString describe(const std::map<QString, QString>& entries) {
    QString text;
    for (const auto& [name, line] : entries)
        text += name + QStringLiteral(": ") + line + u'\n';
    return text;
}

// The outcome as text: the way taken, or the error's step, code and path.
QString outcome(const std::function<WriteWay()>& write) {
    try {
        switch (write()) {
        case WriteWay::Created:
            return QStringLiteral("created");
        case WriteWay::Replaced:
            return QStringLiteral("replaced");
        case WriteWay::InPlace:
            return QStringLiteral("in place");
        }
    } catch (const FileError& error) {
        // This must stay in the same form as the text failed() builds, because the tables hold
        // that text as the expected result.
        return QStringLiteral("error %1 %2").arg(int(error.step())).arg(files::reasonText(error.code()));
    } catch (const Cancelled&) {
        return QStringLiteral("cancelled");
    }
    // Reached when the write returns none of the three ways. The empty text matches no expected
    // result, so the test fails.
    return {};
}

// Builds the expected text for an error. The reason comes from reasonText() as in outcome(), so
// the tables do not depend on its wording.
QString failed(FileError::Step step, int code) {
    return QStringLiteral("error %1 %2").arg(int(step)).arg(files::reasonText(code));
}

// Gives the permission bits with set-id and sticky bits, without the file type. A missing file
// gives -1, which equals no mode.
int modeOf(const QString& path) {
    struct stat info {};
    return ::lstat(encoded(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

} // namespace

// Qt Test calls init() before each data row, so a row never sees the files an earlier one left.
// Tests with a _data slot run once for each of its rows, and the two slots are paired by name.
class TestFileWrite : public QObject {
    Q_OBJECT
private slots:
    void init();
    void targetKinds_data();
    void targetKinds();
    void cancelLeavesEverything_data();
    void cancelLeavesEverything();
    void stagedWriteDroppedLeavesEverything_data();
    void stagedWriteDroppedLeavesEverything();
    void backups_data();
    void backups();
    void temporaryNeverWiderThanTheFile_data();
    void temporaryNeverWiderThanTheFile();
    void extendedAttributesKept_data();
    void extendedAttributesKept();
    void longestFileName();
    void failedRestoreTellsWhereTheOldBytesAre();
    void crashLeftoversRemovedAtNextStart();
    void runFolderGoesAtNormalEnd();
    void fullDisk_data();
    void fullDisk();
    void unprivileged_data();
    void unprivileged();
    void deviceNode_data();
    void deviceNode();
    void ownerThatCannotBeGivenBack();

private:
    void makeFixture(const QString& folder);
    // The folder of targets. Assigning a new one in init() deletes the previous folder with
    // everything in it.
    std::unique_ptr<QTemporaryDir> m_dir;
    // The cache root given to the writer, where the tests look for private copies under "kept" and
    // for run folders under "runs".
    std::unique_ptr<QTemporaryDir> m_cache;
    QString path(const QString& name) const { return m_dir->filePath(name); }
};

// Builds one target of each kind that targetKinds_data() names. A failed check returns from this
// helper alone, but the failure is recorded during init(), so Qt Test does not go on to run the
// row.
void TestFileWrite::makeFixture(const QString& folder) {
    const QDir dir(folder);
    const auto at = [&](const char* name) { return encoded(dir.filePath(QString::fromLatin1(name))); };
    QVERIFY(writeFileBytes(dir.filePath("file"), Old));
    // Set outright so that the mode does not depend on the umask, and a write that fails to carry
    // it over changes the snapshot.
    QCOMPARE(::chmod(at("file").constData(), 0640), 0);
    QVERIFY(writeFileBytes(dir.filePath("pair1"), Old));
    // Two names for one inode. Renaming a new file over pair1 would leave pair2 with the old
    // bytes, which is why these names call for a write in place.
    QCOMPARE(::link(at("pair1").constData(), at("pair2").constData()), 0);
    QCOMPARE(::symlink("file", at("link").constData()), 0);
    QVERIFY(dir.mkdir("sub"));
    QVERIFY(writeFileBytes(dir.filePath("far"), Old));
    // A relative target is resolved from the folder the link is in, not from the working folder.
    // So chain leads to sub/hop, and "../far" there is taken from sub and ends at far in the top
    // folder.
    QCOMPARE(::symlink("sub/hop", at("chain").constData()), 0);
    QCOMPARE(::symlink("../far", at("sub/hop").constData()), 0);
    // The folder sub exists, so a write through this link can create sub/made. The next link
    // points into a folder that does not exist, where creating must fail.
    QCOMPARE(::symlink("sub/made", at("dangling").constData()), 0);
    QCOMPARE(::symlink("nofolder/made", at("dangling2").constData()), 0);
    QCOMPARE(::mkfifo(at("fifo").constData(), 0600), 0);
    QCOMPARE(::symlink("fifo", at("fifolink").constData()), 0);
    QVERIFY(dir.mkdir("folder"));
    QCOMPARE(::symlink("folder", at("folderlink").constData()), 0);
}

void TestFileWrite::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    m_cache = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid() && m_cache->isValid());
    // Keeps run folders and private copies of the test inside a folder of its own, away from the
    // user's real cache.
    files::setCacheRoot(m_cache->path());
    makeFixture(m_dir->path());
}

void TestFileWrite::targetKinds_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    // An empty list means that the whole folder must stay exactly as it was.
    QTest::addColumn<QStringList>("changed"); // the files that must hold the new bytes
    QTest::newRow("regular") << "file"
                             << "replaced" << QStringList{"file"};
    QTest::newRow("new file") << "absent"
                              << "created" << QStringList{"absent"};
    QTest::newRow("symlink to regular") << "link"
                                        << "replaced" << QStringList{"file"};
    QTest::newRow("chain of relative links") << "chain"
                                             << "replaced" << QStringList{"far"};
    QTest::newRow("dangling symlink") << "dangling"
                                      << "created" << QStringList{"sub/made"};
    QTest::newRow("dangling into a missing folder")
        << "dangling2" << failed(FileError::Step::Create, ENOENT) << QStringList{};
    QTest::newRow("one of two hard links") << "pair1"
                                           << "in place" << QStringList{"pair1", "pair2"};
    QTest::newRow("FIFO") << "fifo" << failed(FileError::Step::Create, FileError::NotRegular)
                          << QStringList{};
    QTest::newRow("symlink to FIFO") << "fifolink" << failed(FileError::Step::Create, FileError::NotRegular)
                                     << QStringList{};
    // A folder gives the system's EISDIR, while a FIFO gives the writer's own NotRegular; the user
    // reads a different reason for each.
    QTest::newRow("folder") << "folder" << failed(FileError::Step::Create, EISDIR) << QStringList{};
    QTest::newRow("symlink to folder")
        << "folderlink" << failed(FileError::Step::Create, EISDIR) << QStringList{};
}

void TestFileWrite::targetKinds() {
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QFETCH(QStringList, changed);
    // Starts as the state before the write and is then edited for the files named in `changed`.
    // Links, and files not named, keep their old lines, so a link replaced by a file fails the
    // last comparison.
    std::map<QString, QString> want = snapshot(m_dir->path());
    QCOMPARE(outcome([&] { return files::writeFile(path(name), Fresh); }), expected);
    const std::map<QString, QString> after = snapshot(m_dir->path());
    // Only the meant files changed, and only in their bytes.
    for (const QString& file : changed) {
        // A new file has no earlier line. Its mode is then taken from the result, as it depends on
        // the umask, so only its content and link count are checked. For a file that was there,
        // the text before the first space is the old mode, which must be kept.
        const auto before = want.find(file);
        const QString mode = before == want.end()
                                 ? QString::number(after.at(file).section(u' ', 0, 0).toInt(nullptr, 8), 8)
                                 : before->second.section(u' ', 0, 0);
        // Both names of the pair must still report two links after the write; one link would mean
        // that they were split.
        const int links = name.startsWith(QLatin1String("pair")) ? 2 : 1;
        want[file] = mode + u' ' + QString::fromLatin1(Fresh) + QStringLiteral(" links %1").arg(links);
    }
    QCOMPARE(describe(after), describe(want));
}

void TestFileWrite::cancelLeavesEverything_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("regular") << "file";
    QTest::newRow("new file") << "absent";
    QTest::newRow("symlink") << "link";
    QTest::newRow("dangling symlink") << "dangling";
    QTest::newRow("hard link, in place") << "pair1";
}

void TestFileWrite::cancelLeavesEverything() {
    QFETCH(QString, name);
    const QString before = describe(snapshot(m_dir->path()));
    files::WriteOptions options;
    // Asking for a backup in every row also shows that a cancelled write through a temporary
    // leaves no backup behind.
    options.backupPath = path(name) + QStringLiteral(".bak");
    const QString result = outcome([&]() -> WriteWay {
        return files::writeFile(
            path(name),
            [](files::FileSink& sink) {
                // Some bytes go out before the cancel, so there is partial work to undo: a
                // temporary to remove for most rows, and for pair1 the target's own old bytes to
                // put back.
                sink.write(Fresh.left(5));
                throw Cancelled();
            },
            options);
    });
    QCOMPARE(result, QStringLiteral("cancelled"));
    // An in-place write made its backup before it began; that is all that may remain.
    QFile::remove(options.backupPath);
    QCOMPARE(describe(snapshot(m_dir->path())), before);
    // The private copy of an in-place write has to go once the old bytes are back. If the folder
    // was never made, the list is empty as well.
    QCOMPARE(QDir(m_cache->path() + QStringLiteral("/kept")).entryList(QDir::Files | QDir::Hidden),
             QStringList());
}

void TestFileWrite::stagedWriteDroppedLeavesEverything_data() {
    // The same targets serve here, so a row added for the cancel test is covered by this one too.
    cancelLeavesEverything_data();
}

// Staged and dropped uncommitted (a file written with it failed), a write leaves every file
// as it was, without even the backup an in-place write makes.
void TestFileWrite::stagedWriteDroppedLeavesEverything() {
    QFETCH(QString, name);
    const QString before = describe(snapshot(m_dir->path()));
    files::WriteOptions options;
    options.backupPath = path(name) + QStringLiteral(".bak");
    // Set by the producer, which shows whether the new bytes were asked for at construction or are
    // put off until the commit.
    bool produced = false;
    {
        // There is no commit in this block, so the end of the scope drops the write. The checks
        // must come after the closing brace, when the destructor has run.
        const files::StagedWrite staged(
            path(name),
            [&](files::FileSink& sink) {
                produced = true;
                sink.write(Fresh);
            },
            options);
        // Only a write that can go through a temporary writes before its commit.
        QCOMPARE(produced, name != "pair1");
    }
    // No backup is removed before this comparison, unlike in the cancel test, so a stray .bak
    // fails it.
    QCOMPARE(describe(snapshot(m_dir->path())), before);
    QCOMPARE(QDir(m_cache->path() + QStringLiteral("/kept")).entryList(QDir::Files | QDir::Hidden),
             QStringList());
}

void TestFileWrite::backups_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("olderBackup"); // what is under the backup name before
    QTest::newRow("regular") << "file"
                             << "replaced"
                             << "";
    QTest::newRow("regular, older backup") << "file"
                                           << "replaced"
                                           << "regular";
    // The old backup name is a link to far. Writing the backup through it would overwrite far, so
    // the link itself has to give way.
    QTest::newRow("older backup a symlink") << "file"
                                            << "replaced"
                                            << "symlink";
    QTest::newRow("older backup a folder") << "file"
                                           << "replaced"
                                           << "folder";
    QTest::newRow("through a symlink") << "link"
                                       << "replaced"
                                       << "";
    QTest::newRow("hard link, in place") << "pair1"
                                         << "in place"
                                         << "regular";
}

void TestFileWrite::backups() {
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QFETCH(QString, olderBackup);
    // The backup is named after the path the caller gave, so a write through link leaves link.bak
    // and not file.bak.
    const QString backup = path(name) + QStringLiteral(".bak");
    if (olderBackup == QLatin1String("regular")) QVERIFY(writeFileBytes(backup, "older"));
    if (olderBackup == QLatin1String("symlink")) QCOMPARE(::symlink("far", encoded(backup).constData()), 0);
    if (olderBackup == QLatin1String("folder")) QVERIFY(QDir().mkdir(backup));
    files::WriteOptions options;
    options.backupPath = backup;
    QCOMPARE(outcome([&] { return files::writeFile(path(name), Fresh, options); }), expected);
    QCOMPARE(fileBytes(path(name)), Fresh);
    // A regular file of its own holding the old bytes, whatever was there before.
    struct stat info {};
    // With stat, a backup that is still a symlink to a good file would pass for a regular one.
    QCOMPARE(::lstat(encoded(backup).constData(), &info), 0);
    QVERIFY(S_ISREG(info.st_mode));
    // A second link would mean that the backup shares its inode with another name, and a later
    // write in place to that name would change the backup too.
    QCOMPARE(info.st_nlink, nlink_t(1));
    QCOMPARE(fileBytes(backup), Old);
    // Fails if the backup was written through the older symlink, whose target is far.
    QCOMPARE(fileBytes(path("far")), Old);
    // A write through link must change the file behind it and leave the link in place.
    QVERIFY(QFileInfo(path("link")).isSymLink());
}

void TestFileWrite::temporaryNeverWiderThanTheFile_data() {
    QTest::addColumn<int>("mode");
    QTest::newRow("0600") << 0600;
    QTest::newRow("0640") << 0640;
    // A file its owner may write but not read. The mode has to be carried over exactly, even
    // though it looks odd.
    QTest::newRow("0200") << 0200;
    QTest::newRow("0604") << 0604;
}

void TestFileWrite::temporaryNeverWiderThanTheFile() {
    QFETCH(int, mode);
    QCOMPARE(::chmod(encoded(path("file")).constData(), mode_t(mode)), 0);
    QStringList seen;
    // The write goes through the link, yet its temporary is looked for in the folder of the file
    // the link leads to, here the same folder.
    files::writeFile(path("link"), [&](files::FileSink& sink) {
        // While the new bytes are being written, every file of the folder is at most as
        // open as the file it replaces.
        for (const QString& entry : QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden)) {
            if (!entry.endsWith(QLatin1String(".tmp"))) continue;
            seen << entry;
            // A failed comparison returns from the lambda alone. The write then goes on without
            // content, but the test is already marked as failed.
            QCOMPARE(modeOf(path(entry)), mode);
        }
        sink.write(Fresh);
    });
    // Without this count the test would pass when no temporary was seen at all, since the loop
    // would have checked nothing.
    QCOMPARE(seen.size(), 1);
    QCOMPARE(modeOf(path("file")), mode);
    QCOMPARE(::chmod(encoded(path("file")).constData(), 0600), 0); // to read it back
    QCOMPARE(fileBytes(path("file")), Fresh);
}

void TestFileWrite::extendedAttributesKept_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("value");
    QTest::newRow("user attribute") << QByteArray("user.origin") << QByteArray("line 2");
    // An access ACL granting user 4242 read and write: version 2, then (tag, permissions,
    // id) entries for owner, named user, owning group, mask and others.
    QByteArray acl;
    // Appends the number as it lies in memory. The whole value comes to 4 + 5 * 8 = 44 bytes: the
    // version, then five entries of 8 bytes.
    const auto add32 = [&](quint32 v) { acl.append(reinterpret_cast<const char*>(&v), 4); };
    const auto entry = [&](quint16 tag, quint16 permissions, quint32 id) {
        acl.append(reinterpret_cast<const char*>(&tag), 2);
        acl.append(reinterpret_cast<const char*>(&permissions), 2);
        add32(id);
    };
    add32(2);
    // The id is -1 in entries that name no particular user or group; only the named user's entry
    // carries a real one.
    entry(0x01, 6, quint32(-1));
    entry(0x02, 6, 4242);
    entry(0x04, 4, quint32(-1));
    // The mask caps what named users and the group get. At 6 it leaves user 4242 both read and
    // write.
    entry(0x10, 6, quint32(-1));
    entry(0x20, 4, quint32(-1));
    QTest::newRow("ACL") << QByteArray("system.posix_acl_access") << acl;
}

void TestFileWrite::extendedAttributesKept() {
    // A new inode would not carry them: the file is written in place.
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, value);
    const QByteArray file = encoded(path("file"));
    // Not every file system stores these attributes. Without them there is nothing to keep, so the
    // row is skipped and not failed.
    if (::setxattr(file.constData(), name.constData(), value.constData(), size_t(value.size()), 0) != 0)
        QSKIP("the temporary folder takes no such attribute");
    QCOMPARE(outcome([&] { return files::writeFile(path("file"), Fresh); }), QStringLiteral("in place"));
    // Has room to spare for both values. getxattr returns the real length, and -1 if the buffer
    // were too small, which the next check would catch.
    QByteArray kept(256, '\0');
    const ssize_t length = ::getxattr(file.constData(), name.constData(), kept.data(), size_t(kept.size()));
    QVERIFY(length >= 0);
    QCOMPARE(kept.left(length), value);
    QCOMPARE(fileBytes(path("file")), Fresh);
}

void TestFileWrite::longestFileName() {
    // The temporary's decoration must not push its name past the limit.
    const QString name = path(QString(255, u'n'));
    QVERIFY(writeFileBytes(name, Old));
    QCOMPARE(outcome([&] { return files::writeFile(name, Fresh); }), QStringLiteral("replaced"));
    QCOMPARE(fileBytes(name), Fresh);
}

void TestFileWrite::failedRestoreTellsWhereTheOldBytesAre() {
    // When the old bytes cannot be put back (here the private copy of an in-place write is
    // moved away while the new bytes are written, and the write fails), the message says
    // where they are.
    QString copy;
    QString reason;
    try {
        files::writeFile(path("pair1"), [&](files::FileSink& sink) {
            sink.write(Fresh.left(4));
            // The copy is looked up from inside the producer because that is when it exists: it is
            // made before the first new byte and is gone after a write that ends well.
            const QDir kept(m_cache->path() + QStringLiteral("/kept"));
            const QStringList copies = kept.entryList(QDir::Files);
            // The name is taken only if there is exactly one copy. Otherwise `copy` stays empty,
            // and the check after the write reports it.
            if (copies.size() == 1) copy = kept.filePath(copies.first());
            QFile::rename(copy, copy + QStringLiteral(".moved"));
            // Stands for a full disk after four bytes have been written. The writer then tries to
            // restore and finds that the copy is no longer under its name.
            throw FileError(FileError::Step::Write, path("pair1"), ENOSPC);
        });
    } catch (const FileError& error) {
        reason = error.reason();
    }
    QVERIFY(!copy.isEmpty());
    // The message gives the cause first and then the path where the writer put the copy, not the
    // name it was moved to here.
    QCOMPARE(reason, QStringLiteral("No space left on device; the old bytes are kept in %1").arg(copy));
    QCOMPARE(fileBytes(copy + QStringLiteral(".moved")), Old);
}

void TestFileWrite::crashLeftoversRemovedAtNextStart() {
    // A run that ended without clean-up: its folder, a recorded temporary, and a file of
    // the user's that happens to be recorded too but is no temporary of ours.
    const QString run = m_cache->filePath(QStringLiteral("runs/4242-dead"));
    QVERIFY(QDir().mkpath(run + QStringLiteral("/pending")));
    QVERIFY(writeFileBytes(run + QStringLiteral("/Dump of x.bin"), "dump"));
    QVERIFY(writeFileBytes(run + QStringLiteral("/lock"), "")); // nobody holds it
    // A folder without a lock: a start that is making it just now, or one that crashed
    // while making it long ago.
    const QString young = m_cache->filePath(QStringLiteral("runs/4343-young"));
    const QString old = m_cache->filePath(QStringLiteral("runs/4444-old"));
    QVERIFY(QDir().mkpath(young) && QDir().mkpath(old));
    // The pair sets access and modification time to a moment in 2001, so the folder is old by any
    // reasonable limit, while its neighbour keeps the time of its making.
    const struct timeval longAgo[2] = {{1000000000, 0}, {1000000000, 0}};
    QCOMPARE(::utimes(encoded(old).constData(), longAgo), 0);
    // The name has the form of a temporary: a dot, the file's name, a random part and .tmp.
    // Clean-up may delete a recorded file only if it looks like this.
    const QString leftover = path(".file.abc123.tmp");
    QVERIFY(writeFileBytes(leftover, "partial"));
    // A record under pending is a symlink to the temporary it stands for. The second record leads
    // to far, whose name does not have that form.
    QCOMPARE(::symlink(encoded(leftover).constData(), encoded(run + "/pending/0").constData()), 0);
    QCOMPARE(::symlink(encoded(path("far")).constData(), encoded(run + "/pending/1").constData()), 0);
    // A live run of this process keeps its own folder.
    const QString own = files::runFolder();
    QVERIFY(!own.isEmpty());
    QVERIFY(writeFileBytes(own + QStringLiteral("/mine"), "live"));

    files::cleanUpAfterEarlierRuns();
    QVERIFY(!QFileInfo::exists(run));
    // Removing a folder this new could pull it away from a program that is just starting, so it
    // has to wait for a later clean-up.
    QVERIFY(QFileInfo::exists(young));
    QVERIFY(!QFileInfo::exists(old));
    QVERIFY(!QFileInfo::exists(leftover));
    QCOMPARE(fileBytes(path("far")), Old);
    QCOMPARE(fileBytes(own + QStringLiteral("/mine")), QByteArray("live"));
    // Run folders hold copies of the user's data, so nobody but the owner may enter.
    QCOMPARE(modeOf(own), 0700);
}

// The disk has 262144 bytes, and file and pair1 take 120000 of them, which leaves about 142000. A
// temporary of 200000 does not fit, while 50000 fits even with a 60000 byte backup. In place, the
// target's own space is used again, so 200000 might just fit there; those rows use 300000, more
// than the whole disk.
void TestFileWrite::fullDisk_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("backup");
    QTest::addColumn<bool>("copyOnDisk"); // the private copy of an in-place write on the full disk too
    QTest::addColumn<qint64>("freshSize");
    QTest::addColumn<QString>("expected");
    const QString noSpace = failed(FileError::Step::Write, ENOSPC);
    QTest::newRow("replace") << "file" << false << false << qint64(200000) << noSpace;
    QTest::newRow("replace with backup") << "file" << true << false << qint64(200000) << noSpace;
    QTest::newRow("through a symlink") << "link" << true << false << qint64(200000) << noSpace;
    QTest::newRow("new file") << "absent" << false << false << qint64(300000) << noSpace;
    QTest::newRow("in place") << "pair1" << false << false << qint64(300000) << noSpace;
    QTest::newRow("in place with backup") << "pair1" << true << false << qint64(300000) << noSpace;
    // With the filler about 42000 bytes are left: enough for the 1000 new bytes, too few for the
    // 60000 byte private copy. The write must therefore fail at the backup step, before it touches
    // the target.
    QTest::newRow("no room for the private copy")
        << "pair1" << false << true << qint64(1000) << failed(FileError::Step::Backup, ENOSPC);
    QTest::newRow("fits") << "file" << true << false << qint64(50000) << "replaced";
}

void TestFileWrite::fullDisk() {
    QFETCH(QString, name);
    QFETCH(bool, backup);
    QFETCH(bool, copyOnDisk);
    QFETCH(qint64, freshSize);
    QFETCH(QString, expected);
    IN_NAMESPACE_CHILD(namespacechild::Options{.diskBytes = 256 * 1024});
    const QDir disk(namespacechild::disk());
    const QByteArray old(60000, 'o');
    QVERIFY(writeFileBytes(disk.filePath("file"), old));
    QVERIFY(writeFileBytes(disk.filePath("pair1"), old));
    // The links are built anew because this test works on the small disk and not in the folder
    // init() filled.
    QCOMPARE(::link(encoded(disk.filePath("pair1")).constData(), encoded(disk.filePath("pair2")).constData()),
             0);
    QCOMPARE(::symlink("file", encoded(disk.filePath("link")).constData()), 0);
    if (copyOnDisk) {
        files::setCacheRoot(disk.filePath("cache"));
        QVERIFY(writeFileBytes(disk.filePath("filler"), QByteArray(100000, 'f')));
    } else {
        // The private copy goes somewhere other than the small disk, so in these rows only the new
        // bytes and the requested backup compete for its space.
        files::setCacheRoot(namespacechild::scratch());
    }
    // Taken after the filler is written and before the write, so the filler counts as part of the
    // state to keep.
    const QString before = describe(snapshot(disk.path()));
    files::WriteOptions options;
    if (backup) options.backupPath = disk.filePath(name + QStringLiteral(".bak"));
    const QByteArray fresh(freshSize, 'n');
    QCOMPARE(outcome([&] { return files::writeFile(disk.filePath(name), fresh, options); }), expected);
    if (expected == QLatin1String("replaced")) {
        QCOMPARE(fileBytes(disk.filePath(name)), fresh);
        // The one row that ends here asks for a backup, so the path is set.
        QCOMPARE(fileBytes(options.backupPath), old);
        return;
    }
    // The old bytes where they were, links as they were, nothing left over but a backup
    // that holds the old bytes.
    if (backup && QFileInfo::exists(options.backupPath)) {
        QCOMPARE(fileBytes(options.backupPath), old);
        // Removed once its content is checked, because the snapshot from before the write does not
        // have it.
        QVERIFY(QFile::remove(options.backupPath));
    }
    // The cache root is inside the disk in one row and is not part of the earlier snapshot. In the
    // other rows the folder does not exist, and the call does nothing.
    QDir(disk.filePath("cache")).removeRecursively();
    QCOMPARE(describe(snapshot(disk.path())), before);
}

void TestFileWrite::unprivileged_data() {
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<int>("fileMode");
    QTest::addColumn<bool>("backup");
    QTest::addColumn<QString>("expected");
    // A folder of mode 0555 takes no new files, so there can be no temporary to rename and the
    // writable file is written in place. If a backup is due, it cannot be made in that folder
    // either, and the write is refused with the old bytes untouched.
    QTest::newRow("read-only folder, writable file") << 0555 << 0644 << false << "in place";
    QTest::newRow("read-only folder, writable file, backup due")
        << 0555 << 0644 << true << failed(FileError::Step::Backup, EACCES);
    QTest::newRow("read-only folder, read-only file")
        << 0555 << 0444 << false << failed(FileError::Step::Create, EACCES);
    // Replacing the file needs no read permission on it, so a write-only file in a writable folder
    // is no obstacle, even when its old bytes are wanted as a backup.
    QTest::newRow("write-only file") << 0755 << 0200 << false << "replaced";
    QTest::newRow("write-only file, backup due") << 0755 << 0200 << true << "replaced";
    // Writing in place needs a private copy first, and copying needs to read the file. The write
    // stops at the backup step, as it could not restore the old bytes after a failure.
    QTest::newRow("read-only folder, write-only file")
        << 0555 << 0200 << false << failed(FileError::Step::Backup, EACCES);
    // The folder would allow a rename over the file, but the file's own read-only mode is
    // respected and the write is refused.
    QTest::newRow("read-only file") << 0755 << 0444 << false << failed(FileError::Step::Create, EACCES);
    QTest::newRow("unreadable, unwritable file")
        << 0755 << 0 << false << failed(FileError::Step::Create, EACCES);
}

void TestFileWrite::unprivileged() {
    QFETCH(int, folderMode);
    QFETCH(int, fileMode);
    QFETCH(bool, backup);
    QFETCH(QString, expected);
    IN_NAMESPACE_CHILD(namespacechild::Options{.diskBytes = 1 << 20, .unprivileged = true});
    files::setCacheRoot(namespacechild::scratch());
    const QDir disk(namespacechild::disk());
    QVERIFY(disk.mkdir("locked"));
    const QString folder = disk.filePath("locked");
    const QString file = folder + QStringLiteral("/log.bin");
    QVERIFY(writeFileBytes(file, Old));
    QCOMPARE(::chmod(encoded(file).constData(), mode_t(fileMode)), 0);
    // Comes after the file is made, since nothing can be created in a folder of mode 0555.
    QCOMPARE(::chmod(encoded(folder).constData(), mode_t(folderMode)), 0);
    files::WriteOptions options;
    if (backup) options.backupPath = file + QStringLiteral(".bak");
    QCOMPARE(outcome([&] { return files::writeFile(file, Fresh, options); }), expected);

    QCOMPARE(::chmod(encoded(folder).constData(), 0755), 0);
    // Has to be read before the next line widens the mode for reading the content back.
    QCOMPARE(modeOf(file), fileMode);
    QCOMPARE(::chmod(encoded(file).constData(), 0644), 0);
    // Derived from the expected text, so a new row needs no extra column to say which bytes the
    // file should hold.
    const bool written = !expected.startsWith(QLatin1String("error"));
    QCOMPARE(fileBytes(file), written ? Fresh : Old);
    QStringList entries{"log.bin"};
    if (backup && written) {
        entries << "log.bin.bak";
        // The backup may carry the file's own mode, such as 0200, and could then not be read back.
        QCOMPARE(::chmod(encoded(options.backupPath).constData(), 0644), 0);
        QCOMPARE(fileBytes(options.backupPath), Old);
    }
    // entryList sorts by name, so log.bin comes before log.bin.bak. Hidden files are listed to
    // catch a temporary left behind.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System), entries);
    QCOMPARE(QDir(namespacechild::scratch() + QStringLiteral("/kept")).entryList(QDir::Files), QStringList());
}

void TestFileWrite::deviceNode_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("backup");
    QTest::newRow("device") << "device" << false;
    QTest::newRow("symlink to device") << "devicelink" << false;
    QTest::newRow("symlink to device, backup due") << "devicelink" << true;
}

void TestFileWrite::deviceNode() {
    QFETCH(QString, name);
    QFETCH(bool, backup);
    IN_NAMESPACE_CHILD(namespacechild::Options{.diskBytes = 1 << 20, .device = true});
    const QDir disk(namespacechild::disk());
    QCOMPARE(::symlink("device", encoded(disk.filePath("devicelink")).constData()), 0);
    files::WriteOptions options;
    if (backup) options.backupPath = disk.filePath(name + QStringLiteral(".bak"));
    // The backup row expects the same error as the others: the kind of target is settled before a
    // backup is made.
    QCOMPARE(outcome([&] { return files::writeFile(disk.filePath(name), Fresh, options); }),
             failed(FileError::Step::Create, FileError::NotRegular));
    struct stat info {};
    QCOMPARE(::lstat(encoded(disk.filePath("device")).constData(), &info), 0);
    // A write by rename would have left a regular file under the device's name.
    QVERIFY(S_ISCHR(info.st_mode));
    QVERIFY(QFileInfo(disk.filePath("devicelink")).isSymLink());
    // Also shows that neither a backup nor a temporary was left on the disk.
    QCOMPARE(disk.entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList{"device", "devicelink"}));
}

void TestFileWrite::ownerThatCannotBeGivenBack() {
    // A file of user 1000 that user 1001 may write, in a folder 1001 may write: a rename
    // would make the file 1001's; it is written in place and stays 1000's.
    IN_NAMESPACE_CHILD(namespacechild::Options{
        .setup =
            QStringLiteral("mkdir \"$0/shared\" \"$0/cache\" && chmod 1777 \"$0/shared\" && "
                           "chown 1001:1001 \"$0/cache\" && printf old > \"$0/shared/theirs.bin\" && "
                           "chown 1000:1000 \"$0/shared/theirs.bin\" && chmod 0666 \"$0/shared/theirs.bin\""),
        .runAs = 1001});
    const QDir disk(namespacechild::disk());
    // The setup gave this folder to user 1001, so the private copy that a write in place needs can
    // be made there.
    files::setCacheRoot(disk.filePath("cache"));
    const QString file = disk.filePath("shared/theirs.bin");
    struct stat before {};
    QCOMPARE(::stat(encoded(file).constData(), &before), 0);
    // This check and the next confirm the setup. If the file already belonged to the writing user,
    // its owner could not change and the test would prove nothing.
    QCOMPARE(before.st_uid, uid_t(1000));
    QCOMPARE(::geteuid(), uid_t(1001));
    QCOMPARE(outcome([&] { return files::writeFile(file, Fresh); }), QStringLiteral("in place"));
    struct stat after {};
    QCOMPARE(::stat(encoded(file).constData(), &after), 0);
    QCOMPARE(after.st_uid, uid_t(1000));
    QCOMPARE(after.st_gid, gid_t(1000));
    // The same inode number shows that the bytes went into the existing file. A replacement would
    // have a new inode, even with the same owner.
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(fileBytes(file), Fresh);
    QCOMPARE(QDir(disk.filePath("shared")).entryList(QDir::Files | QDir::Hidden), QStringList{"theirs.bin"});
}

void TestFileWrite::runFolderGoesAtNormalEnd() {
    QProcess child;
    // The folder goes when its process ends, so the test starts its own program again in the mode
    // that main() handles and looks once that process has gone.
    child.start(QCoreApplication::applicationFilePath(), {"--make-run-folder", m_cache->path()});
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(child.exitCode(), 0);
    const QString folder = QString::fromLocal8Bit(child.readAllStandardOutput()).trimmed();
    // Makes sure that a real path was printed. An empty or garbled line would name no existing
    // folder, and the last check would pass for no reason.
    QVERIFY2(folder.startsWith(m_cache->path() + QStringLiteral("/runs/")), qPrintable(folder));
    QVERIFY(!QFileInfo::exists(folder));
}

// Written out in place of a Qt Test macro because the program has a second mode, which must be
// handled before any test runs. The application object comes first, as applicationFilePath() needs
// it.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The child of runFolderGoesAtNormalEnd: makes its run folder with a file in it, names it
    // and ends normally.
    if (argc == 3 && QByteArray(argv[1]) == "--make-run-folder") {
        files::setCacheRoot(QString::fromLocal8Bit(argv[2]));
        const QString folder = files::runFolder();
        // The file inside shows that a run folder is removed with its content, not just when
        // empty. The exit code of 1 tells the parent that the preparation failed.
        if (folder.isEmpty() || !writeFileBytes(folder + QStringLiteral("/Dump of x.bin"), "dump")) return 1;
        std::printf("%s\n", qPrintable(folder));
        // Returning from main lets the normal end-of-process clean-up run, which is what the
        // parent checks; _exit or a crash would skip it.
        return 0;
    }
    TestFileWrite test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_filewrite.moc"
