// Saving a data file replaces the file the user meant and never destroys data: over every
// kind of target, on a full disk, in a folder the user cannot write although the file
// itself is writable, and through a device node. Full disk, devices and the unprivileged
// user come from a child in a user and mount namespace.

#include "core/privatefolder.h"
#include "hexview/hexdocument.h"
#include "namespacechild.h"
#include "targetkinds.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Saves documents over prepared targets and then checks the message, the bytes and the state of
// the folder around them. A run writes known old bytes, puts different ones into a document with
// prepare, and calls the save inside refusal. Several tests also take a snapshot beforehand and
// compare it with one taken afterwards, which shows stray files and altered links. Before each
// data row init supplies an empty folder and cache root; tests that need a small disk, a device or
// an unprivileged user work on the child's disk instead.
constexpr qint64 OldSize = 300000;

// Two patterns with different seeds below 256 differ at every position, so a mix of old and new
// bytes cannot pass for either. The slow term i / 509 breaks the 256-byte cycle of i * 13, so a
// block written at the wrong place shows up too.
QByteArray pattern(qint64 size, int seed) {
    QByteArray data(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        data[i] = char(i * 13 + seed + i / 509);
    return data;
}

// A document holding `fresh`: loaded from `name` and edited (a save in place, with backup),
// or new (a save under another name).
void prepare(HexDocument& doc, bool inPlace, const QString& name, const QByteArray& fresh) {
    if (inPlace) {
        doc.loadFromFile(name);
        // The selection covers the loaded bytes, so the replacement swaps the entire content and
        // the length becomes that of the new data.
        doc.selectAll();
        doc.replaceSelection(fresh);
    } else {
        doc.appendBytes(fresh.constData(), fresh.size());
    }
}

void cancelHalfWay(HexDocument& doc) {
    // The callback sets the flag on every call, to false below 50 percent and to true from there
    // on. It must be installed after prepare, or it could stop the loading as well.
    doc.onProgress = [](THexProgressKind, const QString&, int percent, bool& cancel) {
        cancel = percent >= 50;
    };
}

} // namespace

class TestHexDocumentSafeSave : public QObject {
    Q_OBJECT
private slots:
    void init();
    void targetKinds_data();
    void targetKinds();
    void backupThroughLinks_data();
    void backupThroughLinks();
    void fullDisk_data();
    void fullDisk();
    void unwritableFolder_data();
    void unwritableFolder();
    void deviceNode_data();
    void deviceNode();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QTemporaryDir> m_cache;
};

void TestHexDocumentSafeSave::init() {
    // Assigning a new folder deletes the one of the previous row, so the cache root has to be set
    // again below.
    m_dir = std::make_unique<QTemporaryDir>();
    m_cache = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid() && m_cache->isValid());
    files::setCacheRoot(m_cache->path());
}

void TestHexDocumentSafeSave::targetKinds_data() {
    targetkinds::addRows();
}

void TestHexDocumentSafeSave::targetKinds() {
    QFETCH(QString, name);
    QFETCH(QStringList, meant);
    QFETCH(QString, reason);
    targetkinds::make(m_dir->path(), "old");
    // A failed check inside a helper leaves only that helper, so the caller has to ask whether to
    // go on.
    if (QTest::currentTestFailed()) return;
    // Taken once, before both passes, so the second save is also measured against the original
    // state.
    const targetkinds::Snapshot before = targetkinds::snapshot(m_dir->path());
    const QString target = m_dir->filePath(name);
    for (const bool inPlace : {false, true}) {
        if (inPlace && meant.isEmpty()) continue; // nothing to load
        if (inPlace && name == QLatin1String("absent")) continue;
        HexDocument doc;
        const QByteArray fresh = inPlace ? QByteArray("edited in place") : QByteArray("saved under the name");
        if (inPlace) {
            for (const QString& file : meant) // each save starts from the old bytes
                QVERIFY(writeFileBytes(m_dir->filePath(file), "old"));
        }
        prepare(doc, inPlace, target, fresh);
        const QString message = refusal([&] { doc.saveToFile(target, true); });
        // These names may differ after the save: the files meant and the backup beside the target.
        // Both describe calls get the same list.
        const QStringList changed = meant + QStringList{name + QStringLiteral(".bak")};
        // A row that means no file is a target that must be refused. The document then still
        // counts as changed.
        if (meant.isEmpty()) {
            QCOMPARE(message, QStringLiteral("Cannot create file %1. (%2)").arg(target, reason));
            QVERIFY(doc.isChanged());
        } else {
            QCOMPARE(message, QString());
            for (const QString& file : meant)
                QCOMPARE(fileBytes(m_dir->filePath(file)), fresh);
            // Two names mean one file with two links; the save must not split them into separate
            // files.
            if (meant.size() == 2)
                QVERIFY(targetkinds::sameFile(m_dir->filePath(meant[0]), m_dir->filePath(meant[1])));
            const QString backup = target + QStringLiteral(".bak");
            if (inPlace) {
                QCOMPARE(fileBytes(backup), QByteArray("old"));
                // isFile follows links, so the second test is needed to rule out a backup that is
                // itself a link.
                QVERIFY(QFileInfo(backup).isFile() && !QFileInfo(backup).isSymLink());
            }
            QFile::remove(backup);
        }
        QCOMPARE(targetkinds::describe(targetkinds::snapshot(m_dir->path()), changed),
                 targetkinds::describe(before, changed));
    }
}

void TestHexDocumentSafeSave::backupThroughLinks_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("symlink") << "symlink";
    QTest::newRow("hard link") << "hard link";
    QTest::newRow("symlink into another folder") << "far symlink";
}

void TestHexDocumentSafeSave::backupThroughLinks() {
    // The backup is always a regular file of its own with the old bytes, never a copy of the
    // link, and never the file the other link still names.
    QFETCH(QString, kind);
    const QDir dir(m_dir->path());
    QVERIFY(dir.mkdir("far"));
    const QString real = dir.filePath(kind == QLatin1String("far symlink") ? "far/real.bin" : "real.bin");
    const QString name = dir.filePath("log.bin");
    const QByteArray old = pattern(OldSize, 1);
    QVERIFY(writeFileBytes(real, old));
    if (kind == QLatin1String("hard link"))
        QCOMPARE(::link(QFile::encodeName(real).constData(), QFile::encodeName(name).constData()), 0);
    else
        QCOMPARE(::symlink(QFile::encodeName(real).constData(), QFile::encodeName(name).constData()), 0);
    HexDocument doc;
    // Half the old length, so a tail of old bytes left behind the new ones would be noticed.
    const QByteArray fresh = pattern(OldSize / 2, 5);
    prepare(doc, true, name, fresh);
    doc.save();
    QCOMPARE(fileBytes(real), fresh);
    QCOMPARE(fileBytes(name), fresh);
    QCOMPARE(QFileInfo(name).isSymLink(), kind != QLatin1String("hard link"));
    if (kind == QLatin1String("hard link")) QVERIFY(targetkinds::sameFile(real, name));
    // The backup is expected beside the name that was opened, even where the link leads into
    // another folder.
    const QString backup = name + QStringLiteral(".bak");
    struct stat info {};
    // lstat looks at the entry itself, so a symbolic link would not pass for a regular file here.
    QCOMPARE(::lstat(QFile::encodeName(backup).constData(), &info), 0);
    QVERIFY(S_ISREG(info.st_mode));
    // A link count of 1 proves that no other name shares the backup's data.
    QCOMPARE(info.st_nlink, nlink_t(1));
    QCOMPARE(fileBytes(backup), old);
    QVERIFY(!doc.isChanged());
}

void TestHexDocumentSafeSave::fullDisk_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("inPlace");
    QTest::addColumn<qint64>("newSize");
    QTest::addColumn<bool>("fits");
    // The disk takes 1 MiB; old file, backup link and new file side by side must fit.
    QTest::newRow("in place, fits") << "log.bin" << true << qint64(400000) << true;
    // 300000 old and 800000 new bytes make 1100000, more than the 1048576 of the disk, while
    // 400000 new bytes make 700000 and fit.
    QTest::newRow("in place with backup, disk full") << "log.bin" << true << qint64(800000) << false;
    // No old version of new.bin exists, so the new data alone must exceed the disk.
    QTest::newRow("new name, disk full") << "new.bin" << false << qint64(1200000) << false;
    QTest::newRow("through a symlink, disk full") << "link.bin" << true << qint64(800000) << false;
    QTest::newRow("hard link in place, disk full") << "pair.bin" << true << qint64(1000000) << false;
}

void TestHexDocumentSafeSave::fullDisk() {
    QFETCH(QString, target);
    QFETCH(bool, inPlace);
    QFETCH(qint64, newSize);
    QFETCH(bool, fits);
    IN_NAMESPACE_CHILD(namespacechild::Options{.diskBytes = 1 << 20});
    files::setCacheRoot(namespacechild::scratch());
    const QDir disk(namespacechild::disk());
    const QString name = disk.filePath("log.bin");
    const QString backup = disk.filePath(target + ".bak");
    const QByteArray old = pattern(OldSize, 1);
    QVERIFY(writeFileBytes(name, old));
    // The earlier backup has content of its own, so the checks can tell whether it was kept or
    // replaced.
    QVERIFY(writeFileBytes(backup, "older"));
    QCOMPARE(::symlink("log.bin", QFile::encodeName(disk.filePath("link.bin")).constData()), 0);
    // The second hard link is made for this row alone, so in the other rows log.bin has a single
    // name.
    if (target == QLatin1String("pair.bin"))
        QCOMPARE(::link(QFile::encodeName(name).constData(),
                        QFile::encodeName(disk.filePath("pair.bin")).constData()),
                 0);
    const targetkinds::Snapshot before = targetkinds::snapshot(disk.path());
    const QByteArray fresh = pattern(newSize, 3);

    HexDocument doc;
    const QString path = disk.filePath(target);
    prepare(doc, inPlace, path, fresh);
    const QString message = refusal([&] { doc.saveToFile(path, true); });
    if (fits) {
        QCOMPARE(message, QString());
        QCOMPARE(fileBytes(name), fresh);
        QCOMPARE(fileBytes(backup), old);
        QVERIFY(!doc.isChanged());
        return;
    }
    // The message names the path that was asked for, such as link.bin, and not the file the link
    // leads to.
    QCOMPARE(message, QStringLiteral("Cannot write file %1. (No space left on device)").arg(path));
    // The old bytes stay under every name, links stay links, the older backup stays or
    // holds the old bytes, no piece is left over.
    if (fileBytes(backup) == old) QVERIFY(writeFileBytes(backup, "older"));
    QCOMPARE(targetkinds::describe(targetkinds::snapshot(disk.path())), targetkinds::describe(before));
    QCOMPARE(doc.wholeData(), fresh);
    QVERIFY(doc.isChanged());
    // A failed save under a new name must not rename the document.
    QCOMPARE(doc.documentName(), inPlace ? path : QStringLiteral("Untitled"));
}

void TestHexDocumentSafeSave::unwritableFolder_data() {
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<int>("fileMode");
    QTest::addColumn<QString>("expected"); // empty: saved
    QTest::newRow("in place, backup due")
        << "in place" << 0644 << "Cannot create backup %1.bak. (Permission denied)";
    // The message is the same as without cancelling: the backup fails before the cancel at 50
    // percent can take effect.
    QTest::newRow("in place, cancelled")
        << "in place cancelled" << 0644 << "Cannot create backup %1.bak. (Permission denied)";
    // The folder refuses new entries, but the file is writable, so its content can be replaced
    // without adding a name. No backup is due here.
    QTest::newRow("save as over a file") << "save as" << 0644 << "";
    QTest::newRow("save as over a file, cancelled") << "save as cancelled" << 0644 << "Operation Cancelled";
    QTest::newRow("save as over a read-only file")
        << "save as" << 0444 << "Cannot create file %1. (Permission denied)";
}

void TestHexDocumentSafeSave::unwritableFolder() {
    QFETCH(QString, scenario);
    QFETCH(int, fileMode);
    QFETCH(QString, expected);
    // Permission bits do not hold back a privileged user, so the refusals below need an
    // unprivileged one.
    IN_NAMESPACE_CHILD(namespacechild::Options{.diskBytes = 4 << 20, .unprivileged = true});
    files::setCacheRoot(namespacechild::scratch());
    const QString folder = QDir(namespacechild::disk()).filePath("locked");
    QVERIFY(QDir().mkpath(folder));
    const QString name = QDir(folder).filePath("doc.bin");
    const QByteArray old = pattern(OldSize, 1);
    QVERIFY(writeFileBytes(name, old));
    QCOMPARE(::chmod(QFile::encodeName(name).constData(), mode_t(fileMode)), 0);
    // Mode 0555 allows listing and opening but no creating, renaming or deleting. It comes after
    // the file is written, since the file could not be created in the locked folder.
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0555), 0);

    HexDocument doc;
    // Longer than the old content, so undoing a cancelled save must also cut the file back to
    // 300000 bytes.
    const QByteArray fresh = pattern(OldSize + 68640, 2);
    const bool inPlace = scenario.startsWith(QLatin1String("in place"));
    if (inPlace) {
        prepare(doc, true, name, fresh);
    } else {
        prepare(doc, false, name, fresh);
    }
    if (scenario.endsWith(QLatin1String("cancelled"))) cancelHalfWay(doc);
    const QString message = refusal([&] { doc.saveToFile(name, true); });
    // Both modes are restored before the results are checked, because a failing QCOMPARE leaves
    // the function at once.
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    QCOMPARE(::chmod(QFile::encodeName(name).constData(), 0644), 0);
    QCOMPARE(message, expected.contains(QLatin1String("%1")) ? expected.arg(name) : expected);
    QCOMPARE(fileBytes(name), expected.isEmpty() ? fresh : old);
    // Hidden files are listed too, so a leftover temporary file with a leading dot is found.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"doc.bin"});
    // Nothing may remain in the kept folder under the cache root, whether the save succeeded,
    // failed or was cancelled.
    QCOMPARE(QDir(namespacechild::scratch() + "/kept").entryList(QDir::Files), QStringList());
}

void TestHexDocumentSafeSave::deviceNode_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("device") << "device";
    QTest::newRow("symlink to device") << "devicelink";
}

void TestHexDocumentSafeSave::deviceNode() {
    QFETCH(QString, name);
    IN_NAMESPACE_CHILD(namespacechild::Options{.device = true});
    const QDir disk(namespacechild::disk());
    QCOMPARE(::symlink("device", QFile::encodeName(disk.filePath("devicelink")).constData()), 0);
    const QString path = disk.filePath(name);
    HexDocument doc;
    doc.appendBytes("abc", 3);
    // Both names must be refused, so the check has to look at what the link leads to.
    QCOMPARE(refusal([&] { doc.saveToFile(path, true); }),
             QStringLiteral("Cannot create file %1. (Not a regular file)").arg(path));
    QCOMPARE(refusal([&] { doc.loadFromFile(path); }),
             QStringLiteral("Cannot open %1.\r\n(Not a regular file.)").arg(path));
    struct stat info {};
    // The node must still be a character device, which shows that the save did not put a regular
    // file in its place.
    QCOMPARE(::lstat(QFile::encodeName(disk.filePath("device")).constData(), &info), 0);
    QVERIFY(S_ISCHR(info.st_mode));
    QVERIFY(QFileInfo(disk.filePath("devicelink")).isSymLink());
    // The refused load must leave the document's content as it was.
    QCOMPARE(doc.wholeData(), QByteArray("abc"));
}

QTEST_GUILESS_MAIN(TestHexDocumentSafeSave)
#include "tst_hexdocument_safesave.moc"
