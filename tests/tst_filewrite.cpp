// Writing replaces what the user meant and nothing else: links stay links, devices and
// FIFOs are refused and left alone, a failure or cancel leaves the old bytes, and a write
// that cannot rename goes in place only after the old bytes are safe.

#include "core/privatefolder.h"
#include "core/safewrite.h"
#include "namespacechild.h"
#include "testsupport.h"

#include <QDirIterator>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <map>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using files::FileError;
using files::WriteWay;

Q_DECLARE_METATYPE(files::WriteWay)

namespace {

QByteArray encoded(const QString& path) {
    return QFile::encodeName(path);
}

const QByteArray Old = "old bytes of the file";
const QByteArray Fresh = "the new content, longer than the old one";

struct Cancelled {};

// Every entry under `folder` as a line: type, link target or content, mode, link count.
std::map<QString, QString> snapshot(const QString& folder) {
    std::map<QString, QString> entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat info {};
        if (::lstat(encoded(path).constData(), &info) != 0) continue;
        QString line = QString::number(info.st_mode, 8) + u' ';
        if (S_ISLNK(info.st_mode))
            line += QStringLiteral("-> ") + QFile::symLinkTarget(path);
        else if (S_ISREG(info.st_mode))
            line += QString::fromLatin1(fileBytes(path)) + QStringLiteral(" links %1").arg(info.st_nlink);
        entries[QDir(folder).relativeFilePath(path)] = line;
    }
    return entries;
}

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
        return QStringLiteral("error %1 %2").arg(int(error.step())).arg(files::reasonText(error.code()));
    } catch (const Cancelled&) {
        return QStringLiteral("cancelled");
    }
    return {};
}

QString failed(FileError::Step step, int code) {
    return QStringLiteral("error %1 %2").arg(int(step)).arg(files::reasonText(code));
}

int modeOf(const QString& path) {
    struct stat info {};
    return ::lstat(encoded(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

} // namespace

class TestFileWrite : public QObject {
    Q_OBJECT
private slots:
    void init();
    void targetKinds_data();
    void targetKinds();
    void cancelLeavesEverything_data();
    void cancelLeavesEverything();
    void backups_data();
    void backups();
    void temporaryNeverWiderThanTheFile_data();
    void temporaryNeverWiderThanTheFile();
    void extendedAttributesKept();
    void crashLeftoversRemovedAtNextStart();
    void fullDisk_data();
    void fullDisk();
    void unprivileged_data();
    void unprivileged();
    void deviceNode_data();
    void deviceNode();

private:
    void makeFixture(const QString& folder);
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QTemporaryDir> m_cache;
    QString path(const QString& name) const { return m_dir->filePath(name); }
};

void TestFileWrite::makeFixture(const QString& folder) {
    const QDir dir(folder);
    const auto at = [&](const char* name) { return encoded(dir.filePath(QString::fromLatin1(name))); };
    QVERIFY(writeFileBytes(dir.filePath("file"), Old));
    QCOMPARE(::chmod(at("file").constData(), 0640), 0);
    QVERIFY(writeFileBytes(dir.filePath("pair1"), Old));
    QCOMPARE(::link(at("pair1").constData(), at("pair2").constData()), 0);
    QCOMPARE(::symlink("file", at("link").constData()), 0);
    QVERIFY(dir.mkdir("sub"));
    QVERIFY(writeFileBytes(dir.filePath("far"), Old));
    QCOMPARE(::symlink("sub/hop", at("chain").constData()), 0);
    QCOMPARE(::symlink("../far", at("sub/hop").constData()), 0);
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
    files::setCacheRoot(m_cache->path());
    makeFixture(m_dir->path());
}

void TestFileWrite::targetKinds_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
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
    QTest::newRow("folder") << "folder" << failed(FileError::Step::Create, EISDIR) << QStringList{};
    QTest::newRow("symlink to folder")
        << "folderlink" << failed(FileError::Step::Create, EISDIR) << QStringList{};
}

void TestFileWrite::targetKinds() {
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QFETCH(QStringList, changed);
    std::map<QString, QString> want = snapshot(m_dir->path());
    QCOMPARE(outcome([&] { return files::writeFile(path(name), Fresh); }), expected);
    const std::map<QString, QString> after = snapshot(m_dir->path());
    // Only the meant files changed, and only in their bytes.
    for (const QString& file : changed) {
        const auto before = want.find(file);
        const QString mode = before == want.end()
                                 ? QString::number(after.at(file).section(u' ', 0, 0).toInt(nullptr, 8), 8)
                                 : before->second.section(u' ', 0, 0);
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
    options.backupPath = path(name) + QStringLiteral(".bak");
    const QString result = outcome([&]() -> WriteWay {
        return files::writeFile(
            path(name),
            [](files::FileSink& sink) {
                sink.write(Fresh.left(5));
                throw Cancelled();
            },
            options);
    });
    QCOMPARE(result, QStringLiteral("cancelled"));
    // An in-place write made its backup before it began; that is all that may remain.
    QFile::remove(options.backupPath);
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
    QCOMPARE(::lstat(encoded(backup).constData(), &info), 0);
    QVERIFY(S_ISREG(info.st_mode));
    QCOMPARE(info.st_nlink, nlink_t(1));
    QCOMPARE(fileBytes(backup), Old);
    QCOMPARE(fileBytes(path("far")), Old);
    QVERIFY(QFileInfo(path("link")).isSymLink());
}

void TestFileWrite::temporaryNeverWiderThanTheFile_data() {
    QTest::addColumn<int>("mode");
    QTest::newRow("0600") << 0600;
    QTest::newRow("0640") << 0640;
    QTest::newRow("0400") << 0400;
    QTest::newRow("0604") << 0604;
}

void TestFileWrite::temporaryNeverWiderThanTheFile() {
    QFETCH(int, mode);
    QCOMPARE(::chmod(encoded(path("file")).constData(), mode_t(mode)), 0);
    QStringList seen;
    files::writeFile(path("link"), [&](files::FileSink& sink) {
        // While the new bytes are being written, every file of the folder is at most as
        // open as the file it replaces.
        for (const QString& entry : QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden)) {
            if (!entry.endsWith(QLatin1String(".tmp"))) continue;
            seen << entry;
            QCOMPARE(modeOf(path(entry)), mode);
        }
        sink.write(Fresh);
    });
    QCOMPARE(seen.size(), 1);
    QCOMPARE(modeOf(path("file")), mode);
    QCOMPARE(fileBytes(path("file")), Fresh);
}

void TestFileWrite::extendedAttributesKept() {
    const QByteArray file = encoded(path("file"));
    if (::setxattr(file.constData(), "user.origin", "line 2", 6, 0) != 0)
        QSKIP("the temporary folder takes no extended attributes");
    QCOMPARE(outcome([&] { return files::writeFile(path("file"), Fresh); }), QStringLiteral("in place"));
    char value[16] = {};
    QCOMPARE(::getxattr(file.constData(), "user.origin", value, sizeof value), ssize_t(6));
    QCOMPARE(QByteArray(value), QByteArray("line 2"));
    QCOMPARE(fileBytes(path("file")), Fresh);
}

void TestFileWrite::crashLeftoversRemovedAtNextStart() {
    // A run that ended without clean-up: its folder, a recorded temporary, and a file of
    // the user's that happens to be recorded too but is no temporary of ours.
    const QString run = m_cache->filePath(QStringLiteral("runs/4242-dead"));
    QVERIFY(QDir().mkpath(run + QStringLiteral("/pending")));
    QVERIFY(writeFileBytes(run + QStringLiteral("/Dump of x.bin"), "dump"));
    const QString leftover = path(".file.abc123.tmp");
    QVERIFY(writeFileBytes(leftover, "partial"));
    QCOMPARE(::symlink(encoded(leftover).constData(), encoded(run + "/pending/0").constData()), 0);
    QCOMPARE(::symlink(encoded(path("far")).constData(), encoded(run + "/pending/1").constData()), 0);
    // A live run of this process keeps its own folder.
    const QString own = files::runFolder();
    QVERIFY(!own.isEmpty());
    QVERIFY(writeFileBytes(own + QStringLiteral("/mine"), "live"));

    files::cleanUpAfterEarlierRuns();
    QVERIFY(!QFileInfo::exists(run));
    QVERIFY(!QFileInfo::exists(leftover));
    QCOMPARE(fileBytes(path("far")), Old);
    QCOMPARE(fileBytes(own + QStringLiteral("/mine")), QByteArray("live"));
    QCOMPARE(modeOf(own), 0700);
}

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
    QCOMPARE(::link(encoded(disk.filePath("pair1")).constData(), encoded(disk.filePath("pair2")).constData()),
             0);
    QCOMPARE(::symlink("file", encoded(disk.filePath("link")).constData()), 0);
    if (copyOnDisk) {
        files::setCacheRoot(disk.filePath("cache"));
        QVERIFY(writeFileBytes(disk.filePath("filler"), QByteArray(100000, 'f')));
    } else {
        files::setCacheRoot(namespacechild::scratch());
    }
    const QString before = describe(snapshot(disk.path()));
    files::WriteOptions options;
    if (backup) options.backupPath = disk.filePath(name + QStringLiteral(".bak"));
    const QByteArray fresh(freshSize, 'n');
    QCOMPARE(outcome([&] { return files::writeFile(disk.filePath(name), fresh, options); }), expected);
    if (expected == QLatin1String("replaced")) {
        QCOMPARE(fileBytes(disk.filePath(name)), fresh);
        QCOMPARE(fileBytes(options.backupPath), old);
        return;
    }
    // The old bytes where they were, links as they were, nothing left over but a backup
    // that holds the old bytes.
    if (backup && QFileInfo::exists(options.backupPath)) {
        QCOMPARE(fileBytes(options.backupPath), old);
        QVERIFY(QFile::remove(options.backupPath));
    }
    QDir(disk.filePath("cache")).removeRecursively();
    QCOMPARE(describe(snapshot(disk.path())), before);
}

void TestFileWrite::unprivileged_data() {
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<int>("fileMode");
    QTest::addColumn<bool>("backup");
    QTest::addColumn<QString>("expected");
    QTest::newRow("read-only folder, writable file") << 0555 << 0644 << false << "in place";
    QTest::newRow("read-only folder, writable file, backup due")
        << 0555 << 0644 << true << failed(FileError::Step::Backup, EACCES);
    QTest::newRow("read-only folder, read-only file")
        << 0555 << 0444 << false << failed(FileError::Step::Create, EACCES);
    QTest::newRow("write-only file") << 0755 << 0200 << false << "replaced";
    QTest::newRow("write-only file, backup due") << 0755 << 0200 << true << "replaced";
    QTest::newRow("read-only folder, write-only file")
        << 0555 << 0200 << false << failed(FileError::Step::Backup, EACCES);
    QTest::newRow("unreadable, unwritable file") << 0755 << 0 << false << "replaced";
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
    QCOMPARE(::chmod(encoded(folder).constData(), mode_t(folderMode)), 0);
    files::WriteOptions options;
    if (backup) options.backupPath = file + QStringLiteral(".bak");
    QCOMPARE(outcome([&] { return files::writeFile(file, Fresh, options); }), expected);

    QCOMPARE(::chmod(encoded(folder).constData(), 0755), 0);
    QCOMPARE(modeOf(file), fileMode);
    QCOMPARE(::chmod(encoded(file).constData(), 0644), 0);
    const bool written = !expected.startsWith(QLatin1String("error"));
    QCOMPARE(fileBytes(file), written ? Fresh : Old);
    QStringList entries{"log.bin"};
    if (backup && written) {
        entries << "log.bin.bak";
        QCOMPARE(::chmod(encoded(options.backupPath).constData(), 0644), 0);
        QCOMPARE(fileBytes(options.backupPath), Old);
    }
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
    QCOMPARE(outcome([&] { return files::writeFile(disk.filePath(name), Fresh, options); }),
             failed(FileError::Step::Create, FileError::NotRegular));
    struct stat info {};
    QCOMPARE(::lstat(encoded(disk.filePath("device")).constData(), &info), 0);
    QVERIFY(S_ISCHR(info.st_mode));
    QVERIFY(QFileInfo(disk.filePath("devicelink")).isSymLink());
    QCOMPARE(disk.entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList{"device", "devicelink"}));
}

QTEST_GUILESS_MAIN(TestFileWrite)
#include "tst_filewrite.moc"
