// The program's small files over every kind of target, written once for each of their
// writers and readers: the settings file, the bookmark INI file and translation tables.
// Each case checks the message, that the old bytes are intact on failure, and that a link,
// FIFO, folder or device is still what it was. Full disk, devices and an unprivileged user
// come from a child in a user and mount namespace.

#include "core/exception.h"
#include "core/privatefolder.h"
#include "namespacechild.h"
#include "storage/inifile.h"
#include "storage/xmlsettings.h"
#include "targetkinds.h"
#include "testsupport.h"
#include "view/translationtablefile.h"

#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Crosses three kinds of small file with many kinds of target and expects the same behaviour from
// each, apart from the differences spelled out in the rows. write() and read() turn a kind's own
// interface into a message, which the tests compare with writeRefusal() and readRefusal(), or with
// an empty string for success. Most data rows go through addForEachKind(), which adds the kind as
// first column. A test lays out its targets, acts on one path, then checks both the new value and
// what must have stayed the same. Cases needing a special disk, user or device enter a namespace
// child before they create their files.
enum class Kind { Settings, Bookmarks, Table };

// A file of the kind as it was before: the bytes a failed write must leave.
QByteArray oldContent(Kind kind) {
    // Each text must be valid for its kind's reader, as the tests read it back. The values differ
    // from those write() stores: ShowCmd is 1 here and 3 there, so an untouched file cannot pass
    // for a written one.
    switch (kind) {
    case Kind::Settings:
        return "<?xml "
               "version=\"1.0\"?>\n<Configuration><fmMain><ShowCmd>1</ShowCmd></fmMain></Configuration>\n";
    case Kind::Bookmarks:
        return "[Bookmarks]\r\nother.bin=00000000\r\n";
    case Kind::Table:
        return "[From_Ansi]\r\n0x41=0x61\r\n[To_Ansi]\r\n0x61=0x41\r\n";
    }
    return {};
}

// Sets 0x42 and 0x62, while the old file holds 0x41 and 0x61, so the saved table can be told from
// the one it replaces.
CustomTranslationTables savedTables() {
    CustomTranslationTables tables;
    tables.CustomFromAnsi[0x42] = 0x62;
    tables.CustomToAnsi[0x62] = 0x42;
    return tables;
}

// Writes one value the way the program does; returns the message, "refused" for the
// settings file (whose failures are silent), empty when written.
QString write(Kind kind, const QString& path) {
    switch (kind) {
    case Kind::Settings: {
        XmlSettingsFile file(path, QStringLiteral("Configuration"));
        // The message is dropped on purpose: the write must still be tried after a failed load,
        // and its own result is what write() reports.
        refusal([&] { file.reload(); }); // a file that cannot be read is reported at start-up
        return file.setValue(QStringLiteral("fmMain\\ShowCmd"), QStringLiteral("3"))
                   ? QString()
                   : QStringLiteral("refused");
    }
    case Kind::Bookmarks:
        // Adds a second key to the section that oldContent() has, so a write that loses the
        // existing key can be noticed.
        return refusal(
            [&] { IniFile(path).writeString("Bookmarks", "doc.bin", "000003CB01000000000000123400"); });
    case Kind::Table:
        return refusal([&] { translationtablefile::write(path, savedTables()); });
    }
    return {};
}

// The path in the message is the one the caller passed, so for a link it names the link and not
// the file behind it.
QString writeRefusal(Kind kind, const QString& path) {
    return kind == Kind::Settings ? QStringLiteral("refused")
                                  : QStringLiteral("In %1 kann nicht geschrieben werden").arg(path);
}

// Whether the file at `path` holds what write() put there, read back by the kind's reader;
// `hadOld`: the file held oldContent() before.
bool holdsNewValue(Kind kind, const QString& path, bool hadOld = true) {
    switch (kind) {
    case Kind::Settings: {
        XmlSettingsFile file(path, QStringLiteral("Configuration"));
        // A fresh object loads from disk, so the value cannot come from the memory of the object
        // that wrote it.
        file.reload();
        return file.value(QStringLiteral("fmMain\\ShowCmd")) == QLatin1String("3");
    }
    case Kind::Bookmarks:
        // The other file's bookmarks stay beside the new ones.
        return IniFile(path).readString("Bookmarks", "doc.bin", {}) ==
                   QLatin1String("000003CB01000000000000123400") &&
               (!hadOld ||
                IniFile(path).readString("Bookmarks", "other.bin", {}) == QLatin1String("00000000"));
    case Kind::Table:
        // Compares the whole tables, so an entry that is wrong elsewhere fails too.
        return translationtablefile::read(path) == savedTables();
    }
    return false;
}

// Reads the file as the program does; returns the message, empty when read.
QString read(Kind kind, const QString& path) {
    switch (kind) {
    case Kind::Settings:
        return refusal([&] { XmlSettingsFile(path, QStringLiteral("Configuration")).reload(); });
    case Kind::Bookmarks:
        // The value is thrown away; only whether reading raises a message matters. An absent key
        // gives the empty default and no message.
        return refusal([&] { IniFile(path).readString("Bookmarks", "other.bin", {}); });
    case Kind::Table:
        return refusal([&] { translationtablefile::read(path); });
    }
    return {};
}

// The settings message carries no path, so it is the same for a link and its target; the other two
// name the path as passed.
QString readRefusal(Kind kind, const QString& path) {
    return kind == Kind::Settings ? QStringLiteral("Invalid XML Element: the file cannot be read")
                                  : QStringLiteral("%1 kann nicht gelesen werden").arg(path);
}

// One row per kind of file for each row the caller adds.
void addForEachKind(const char* row, const std::function<void(QTestData&, Kind)>& columns) {
    // Row names put the kind first, as in "settings, FIFO", which keeps them distinct when the
    // same target is added three times.
    for (const auto& [kind, name] :
         {std::pair{Kind::Settings, "settings"}, std::pair{Kind::Bookmarks, "bookmarks"},
          std::pair{Kind::Table, "table"}}) {
        QTestData& data =
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(name), QLatin1String(row))))
            << int(kind);
        // The kind is already in the row, so the caller must have declared the "kind" column
        // first, and the callback adds the remaining values in the order of their columns.
        columns(data, kind);
    }
}

} // namespace

class TestSmallFilesTargets : public QObject {
    Q_OBJECT
private slots:
    void init();
    void writeTargetKinds_data();
    void writeTargetKinds();
    void readTargetKinds_data();
    void readTargetKinds();
    void fullDisk_data();
    void fullDisk();
    void permissions_data();
    void permissions();
    void deviceNode_data();
    void deviceNode();

private:
    // Held by pointer so that init() can replace both folders; the old QTemporaryDir removes its
    // folder when it is destroyed.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QTemporaryDir> m_cache;
};

// Qt Test calls this before each data row, so no row sees files of another. The cache lies outside
// m_dir and therefore cannot appear in the snapshots taken of m_dir.
void TestSmallFilesTargets::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    m_cache = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid() && m_cache->isValid());
    files::setCacheRoot(m_cache->path());
}

void TestSmallFilesTargets::writeTargetKinds_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("meant");
    QTest::addColumn<QString>("reason");
    // The kinds of target, each for every writer.
    const struct {
        const char* row;
        const char* name;
        // The files that must hold the new value afterwards, relative to the folder. An empty list
        // means the write must be refused. Writing through the dangling link has to create
        // sub/made, and writing pair1 must show under both of its names.
        QStringList meant;
    } targets[] = {
        {"regular", "file", {"file"}},
        {"new file", "absent", {"absent"}},
        {"symlink to regular", "link", {"file"}},
        {"dangling symlink", "dangling", {"sub/made"}},
        {"one of two hard links", "pair1", {"pair1", "pair2"}},
        {"FIFO", "fifo", {}},
        {"symlink to FIFO", "fifolink", {}},
        {"folder", "folder", {}},
        {"symlink to folder", "folderlink", {}},
    };
    for (const auto& target : targets)
        addForEachKind(target.row, [&](QTestData& data, Kind) {
            data << QString::fromLatin1(target.name) << target.meant << QString();
        });
}

void TestSmallFilesTargets::writeTargetKinds() {
    QFETCH(int, kind);
    QFETCH(QString, name);
    QFETCH(QStringList, meant);
    const Kind k = Kind(kind);
    targetkinds::make(m_dir->path(), oldContent(k));
    // A failed check inside a helper only leaves the helper, so the test has to stop itself before
    // it works on half-made targets.
    if (QTest::currentTestFailed()) return;
    // Must be taken before the write: it is the reference for the last comparison and also tells
    // which files existed.
    const targetkinds::Snapshot before = targetkinds::snapshot(m_dir->path());
    const QString path = m_dir->filePath(name);
    const QString message = write(k, path);
    if (meant.isEmpty()) {
        QCOMPARE(message, writeRefusal(k, path));
    } else {
        QCOMPARE(message, QString());
        // A file missing from the earlier snapshot, such as "absent", had no old bookmarks, so
        // only the new one is looked for there.
        for (const QString& file : meant)
            QVERIFY2(holdsNewValue(k, m_dir->filePath(file), before.count(file) > 0), qPrintable(file));
        // Both names must still lead to one file. Replacing pair1 by a renamed temporary would
        // leave pair2 on the old file.
        if (meant.size() == 2)
            QVERIFY(targetkinds::sameFile(m_dir->filePath(meant[0]), m_dir->filePath(meant[1])));
    }
    // Nothing else changed: links are links to what they were, no temporary is left.
    QCOMPARE(targetkinds::describe(targetkinds::snapshot(m_dir->path()), meant),
             targetkinds::describe(before, meant));
}

void TestSmallFilesTargets::readTargetKinds_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("refused");
    const struct {
        const char* row;
        const char* name;
        // A missing file and a dangling link count as empty, not as errors. A reported size of 0
        // must not be taken as a reason to refuse the file.
        bool refused;
    } targets[] = {
        {"regular", "file", false},
        {"missing", "absent", false},
        {"symlink to regular", "link", false},
        {"dangling symlink", "dangling", false},
        {"hard link", "pair2", false},
        {"file that reports size 0", "/proc/self/status", false},
        // Refused before anything blocks or reads without end.
        {"FIFO", "fifo", true},
        {"symlink to FIFO", "fifolink", true},
        {"symlink to /dev/zero", "zero", true},
        {"folder", "folder", true},
    };
    for (const auto& target : targets)
        addForEachKind(target.row, [&](QTestData& data, Kind) {
            data << QString::fromLatin1(target.name) << target.refused;
        });
}

void TestSmallFilesTargets::readTargetKinds() {
    QFETCH(int, kind);
    QFETCH(QString, name);
    QFETCH(bool, refused);
    const Kind k = Kind(kind);
    targetkinds::make(m_dir->path(), oldContent(k));
    // Reading /dev/zero never reaches an end, so a reader that followed this link without looking
    // at its type would not return.
    QCOMPARE(::symlink("/dev/zero", QFile::encodeName(m_dir->filePath("zero")).constData()), 0);
    // The /proc row names an absolute path and is used as it stands; the other names belong to the
    // temporary folder.
    const QString path = name.startsWith(u'/') ? name : m_dir->filePath(name);
    const QString message = read(k, path);
    // The /proc file splits the kinds: its text is no XML, so the settings reader complains, while
    // the bookmark and table readers have to pass over it without a message.
    if (refused)
        QCOMPARE(message, readRefusal(k, path));
    else if (k == Kind::Settings && name.startsWith(u'/'))
        QVERIFY(message.startsWith(QLatin1String("Invalid XML Element: "))); // bytes read, no XML
    else
        QCOMPARE(message, QString());
}

void TestSmallFilesTargets::fullDisk_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("cacheOnDisk"); // the private copy of an in-place write on the full disk too
    QTest::addColumn<bool>("written");
    // A file with a single name is not written in place, so the full disk refuses all three kinds,
    // even those whose new bytes would fit into the old blocks.
    addForEachKind("regular",
                   [](QTestData& data, Kind) { data << QStringLiteral("file") << false << false; });
    addForEachKind("through a symlink",
                   [](QTestData& data, Kind) { data << QStringLiteral("link") << false << false; });
    // In place, the new bytes fit into the blocks the file already has; a saved table is
    // larger than the old one was.
    addForEachKind("hard link, in place", [](QTestData& data, Kind kind) {
        // The old bookmarks take 33 bytes and gain one short line, which stays well inside a usual
        // block of 4096 bytes. Only the table needs more blocks than it has, so only its row
        // expects a refusal.
        data << QStringLiteral("pair1") << false << (kind != Kind::Table);
    });
    // The private copy comes before the write in place. If it cannot be stored, the write must be
    // refused with both names still holding the old bytes.
    addForEachKind("hard link, no room for the private copy",
                   [](QTestData& data, Kind) { data << QStringLiteral("pair1") << true << false; });
}

void TestSmallFilesTargets::fullDisk() {
    QFETCH(int, kind);
    QFETCH(QString, name);
    QFETCH(bool, cacheOnDisk);
    QFETCH(bool, written);
    // The disk has only 262144 bytes, so it takes little to fill it.
    IN_NAMESPACE_CHILD(namespacechild::Options{.diskBytes = 256 * 1024});
    const Kind k = Kind(kind);
    // The targets in a folder of their own, so the snapshot leaves out the cache.
    const QDir root(namespacechild::disk());
    QVERIFY(root.mkdir("files"));
    const QDir disk(root.filePath("files"));
    // With the cache on scratch the full disk affects only the target; with it on the same disk
    // the private copy has no room either.
    files::setCacheRoot(cacheOnDisk ? root.filePath("cache") : namespacechild::scratch());
    QVERIFY(writeFileBytes(disk.filePath("file"), oldContent(k)));
    QVERIFY(writeFileBytes(disk.filePath("pair1"), oldContent(k)));
    QCOMPARE(::link(QFile::encodeName(disk.filePath("pair1")).constData(),
                    QFile::encodeName(disk.filePath("pair2")).constData()),
             0);
    // The link text is relative and resolves in the folder of the link, so it leads to the "file"
    // written above.
    QCOMPARE(::symlink("file", QFile::encodeName(disk.filePath("link")).constData()), 0);
    // Made while there is still room, since a new folder can need space as well.
    if (cacheOnDisk) QVERIFY(QDir().mkpath(root.filePath("cache/kept")));
    // Has to follow all the setup, which needs space, and precede the snapshot and the write.
    QVERIFY(targetkinds::fillDisk(root.path()));
    const targetkinds::Snapshot before = targetkinds::snapshot(disk.path());
    const QString path = disk.filePath(name);
    const QString message = write(k, path);
    if (written) {
        QCOMPARE(message, QString());
        // The write went to pair1; reading pair2 shows that the new bytes reached the shared file.
        QVERIFY(holdsNewValue(k, disk.filePath("pair2")));
        QVERIFY(targetkinds::sameFile(disk.filePath("pair1"), disk.filePath("pair2")));
        QCOMPARE(targetkinds::describe(targetkinds::snapshot(disk.path()), {"pair1", "pair2"}),
                 targetkinds::describe(before, {"pair1", "pair2"}));
    } else {
        // No names are passed to describe() here, so no file is excepted from the comparison with
        // the state before.
        QCOMPARE(message, writeRefusal(k, path));
        QCOMPARE(targetkinds::describe(targetkinds::snapshot(disk.path())), targetkinds::describe(before));
    }
}

void TestSmallFilesTargets::permissions_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<int>("fileMode");
    QTest::addColumn<bool>("written");
    // The folder takes no new file, so a temporary beside the target is impossible and the bytes
    // must go into the existing file.
    addForEachKind("read-only folder, writable file",
                   [](QTestData& data, Kind) { data << 0555 << 0644 << true; });
    addForEachKind("read-only folder, read-only file",
                   [](QTestData& data, Kind) { data << 0555 << 0444 << false; });
    // The folder's rights alone would let a rename replace this file. The row demands that its
    // read-only mode is respected all the same.
    addForEachKind("read-only file", [](QTestData& data, Kind) { data << 0755 << 0444 << false; });
    // Settings and bookmarks must read the file before they write it; a table replaces it.
    for (const auto& [kind, name, written] :
         {std::tuple{Kind::Settings, "settings", false}, std::tuple{Kind::Bookmarks, "bookmarks", false},
          std::tuple{Kind::Table, "table", true}}) {
        QTest::newRow(qPrintable(QStringLiteral("%1, write-only file").arg(QLatin1String(name))))
            << int(kind) << 0755 << 0200 << written;
        QTest::newRow(qPrintable(QStringLiteral("%1, unreadable, unwritable file").arg(QLatin1String(name))))
            << int(kind) << 0755 << 0 << false;
    }
}

void TestSmallFilesTargets::permissions() {
    QFETCH(int, kind);
    QFETCH(int, folderMode);
    QFETCH(int, fileMode);
    QFETCH(bool, written);
    IN_NAMESPACE_CHILD(namespacechild::Options{.unprivileged = true});
    files::setCacheRoot(namespacechild::scratch());
    const Kind k = Kind(kind);
    const QString folder = QDir(namespacechild::disk()).filePath("folder");
    QVERIFY(QDir().mkdir(folder));
    const QString path = folder + QStringLiteral("/file");
    QVERIFY(writeFileBytes(path, oldContent(k)));
    const QByteArray encodedPath = QFile::encodeName(path);
    // The modes are set only after the file is written: an unprivileged user could not create it
    // in a 0555 folder, nor open it for writing at 0444.
    QCOMPARE(::chmod(encodedPath.constData(), mode_t(fileMode)), 0);
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), mode_t(folderMode)), 0);
    // 0400 is the owner's read bit: 0644 and 0444 have it, 0200 and 0 do not, and those must give
    // the read message.
    if (fileMode & 0400)
        QCOMPARE(read(k, path), QString());
    else
        QCOMPARE(read(k, path), readRefusal(k, path));

    const QString message = write(k, path);
    // Put back before the checks below, as a failing one leaves the method and would leave the
    // folder read-only.
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    struct stat info {};
    QCOMPARE(::lstat(encodedPath.constData(), &info), 0);
    // The mask drops the file type bits, so 0100444 becomes 0444. A written file must keep its
    // mode too, even where it was replaced. This must run before the next chmod, which makes the
    // file readable for the content checks.
    QCOMPARE(int(info.st_mode & 07777), fileMode);
    QCOMPARE(::chmod(encodedPath.constData(), 0644), 0);
    if (written) {
        QCOMPARE(message, QString());
        QVERIFY(holdsNewValue(k, path));
    } else {
        QCOMPARE(message, writeRefusal(k, path));
        QCOMPARE(fileBytes(path), oldContent(k));
    }
    // Hidden and system entries are listed as well, so a temporary under a dotted name would be
    // found.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{"file"});
}

void TestSmallFilesTargets::deviceNode_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("name");
    addForEachKind("device", [](QTestData& data, Kind) { data << QStringLiteral("device"); });
    addForEachKind("symlink to device", [](QTestData& data, Kind) { data << QStringLiteral("devicelink"); });
}

void TestSmallFilesTargets::deviceNode() {
    QFETCH(int, kind);
    QFETCH(QString, name);
    IN_NAMESPACE_CHILD(namespacechild::Options{.device = true});
    const Kind k = Kind(kind);
    const QDir disk(namespacechild::disk());
    QCOMPARE(::symlink("device", QFile::encodeName(disk.filePath("devicelink")).constData()), 0);
    const QString path = disk.filePath(name);
    // Reading and writing must each be refused by the type of the target, whether it is named
    // directly or through the link.
    QCOMPARE(read(k, path), readRefusal(k, path));
    QCOMPARE(write(k, path), writeRefusal(k, path));
    struct stat info {};
    // lstat() does not follow links, so this looks at the entry itself and would notice a regular
    // file or link put in its place.
    QCOMPARE(::lstat(QFile::encodeName(disk.filePath("device")).constData(), &info), 0);
    QVERIFY(S_ISCHR(info.st_mode));
    QVERIFY(QFileInfo(disk.filePath("devicelink")).isSymLink());
    // Device nodes are listed only with QDir::System. The default order is by name, which puts
    // "device" before "devicelink".
    QCOMPARE(disk.entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList{"device", "devicelink"}));
}

QTEST_GUILESS_MAIN(TestSmallFilesTargets)
#include "tst_smallfiles_targets.moc"
