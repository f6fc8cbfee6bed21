// HexDocument document state: new, load, save with backups, progress and bookmarks text.

#include "hexview/hexdocument.h"
#include "hexview/hexerror.h"
#include "namespacechild.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Drives HexDocument against real files and checks both the state it ends in and the bytes left on
// disk. A typical test puts a file in place with writeFile(), loads, edits or saves it through a
// local document, then compares the flags and reads the result back with readFile(). Expected
// failures run inside refusal(), whose text is compared with the error message. The progress
// handler doubles as a hook to cancel or edit in the middle of a load or save. The folder in m_dir
// is the one state shared by the tests, and init() renews it, so they do not depend on their
// order.
void writeFile(const QString& name, const QByteArray& data) {
    QFile file(name);
    // A failed check returns from this helper alone: QtTest records the failure and the calling
    // test goes on with its next line.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(data);
}

// A file that cannot be opened gives a marker text, so a missing file is not mistaken for an empty
// one.
QByteArray readFile(const QString& name) {
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Byte i is i * 7 + i / 251, cut to eight bits. The product alone repeats after 256 bytes; the
// quotient breaks that up. Byte 0 is 0, but byte 256 is 1792 + 1, cut to 1, so data displaced by
// 256 bytes does not compare equal.
QByteArray pattern(qint64 size) {
    QByteArray data(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        data[i] = char(i * 7 + i / 251);
    return data;
}

} // namespace

// QtTest runs the private slots as tests. A slot ending in _data fills the table for the test of
// the same name, which then runs once per row and reads it with QFETCH, so the two must be renamed
// together.
class TestHexDocumentFile : public QObject {
    Q_OBJECT
private slots:
    void init();
    void newDocumentState();
    void loadContract();
    void loadProgress_data();
    void loadProgress();
    void loadCancelled();
    void editsDuringLoadAndSave();
    void loadMissingFile();
    void loadReadOnlyFile();
    void loadUnreadableFile();
    void loadNonRegularFile_data();
    void loadNonRegularFile();
    void loadFileReportingNoSize();
    void loadTooLargeForMemory();
    void saveInPlaceWithoutFile();
    void saveAdoptsName();
    void saveWithoutAdopt();
    void backupOnlyWhenChanged_data();
    void backupOnlyWhenChanged();
    void backupReplacesOlderBackup();
    void backupFailures_data();
    void backupFailures();
    void saveReadOnlyRefused();
    void saveCancelledKeepsOldFile();
    void saveFailureReported();
    void saveOverNonRegularRefused();
    void saveKeepsFileMode();
    void changedFlagWithEmptyData();
    void bookmarksAsText_data();
    void bookmarksAsText();
    void bookmarksRoundTrip();
    void bookmarksFromTextMalformed_data();
    void bookmarksFromTextMalformed();

private:
    // Giving up the old QTemporaryDir deletes its folder with the files in it.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString path(const QString& name) const { return m_dir->filePath(name); }
};

// Runs before each test and again before each data row, so rows can reuse fixed names such as
// p.bin or link. If no folder can be made, the failure here keeps the test from running.
void TestHexDocumentFile::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// A new document counts as read-only although it has no file, and newDocument() must bring that
// state back. The edit, the changed mark and the bookmark are made first so that there is
// something to reset.
void TestHexDocumentFile::newDocumentState() {
    HexDocument doc;
    QCOMPARE(doc.documentName(), QStringLiteral("Untitled"));
    QVERIFY(!doc.hasFile() && doc.fileReadOnly() && !doc.isChanged());
    doc.appendBytes("abc", 3);
    doc.setByteChanged(1, true);
    doc.setBookmark(3, 2, true);
    doc.newDocument();
    QCOMPARE(doc.dataLength(), qint64(0));
    QVERIFY(!doc.canUndo() && !doc.caret().hasSelection() && !doc.isChanged());
    QVERIFY(doc.fileReadOnly() && !doc.hasFile());
    QCOMPARE(doc.caret().cell(), qint64(0));
    QVERIFY(doc.bookmark(3).isSet()); // bookmarks stay
}

// Loading over unsaved content replaces it without a refusal: the appended bytes, their undo step
// and the mark on byte 0 must all be gone afterwards.
void TestHexDocumentFile::loadContract() {
    const QString name = path("data.bin");
    const QByteArray data = pattern(200000);
    writeFile(name, data);
    HexDocument doc;
    doc.appendBytes("xyz", 3);
    doc.setByteChanged(0, true);
    doc.loadFromFile(name);
    QCOMPARE(doc.wholeData(), data);
    QCOMPARE(doc.documentName(), name);
    QVERIFY(doc.hasFile() && !doc.fileReadOnly() && !doc.isChanged() && !doc.canUndo());
    QVERIFY(!doc.isByteChanged(0));
    QCOMPARE(doc.caret().cell(), qint64(0));
}

// One report comes per chunk and gives the share done before that chunk, except that the last
// chunk reports 100. Four chunks thus give 0, 25, 50 and then 100 in place of 75. One byte over a
// chunk makes a second one, hence 0 and 100. An empty file gives no report.
void TestHexDocumentFile::loadProgress_data() {
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QList<int>>("reports");
    const qint64 chunk = HexDocument::FileChunk;
    QTest::newRow("empty") << qint64(0) << QList<int>{};
    QTest::newRow("one chunk") << chunk << QList<int>{100};
    QTest::newRow("two chunks") << chunk + 1 << QList<int>{0, 100};
    QTest::newRow("four chunks") << 4 * chunk << QList<int>{0, 25, 50, 100};
}

void TestHexDocumentFile::loadProgress() {
    QFETCH(qint64, size);
    QFETCH(QList<int>, reports);
    const QString name = path("p.bin");
    writeFile(name, pattern(size));
    HexDocument doc;
    QList<int> seen;
    doc.onProgress = [&](THexProgressKind kind, const QString& file, int percent, bool&) {
        QCOMPARE(kind, pkLoad);
        QCOMPARE(file, name);
        seen << percent;
    };
    doc.loadFromFile(name);
    QCOMPARE(seen, reports);
    // Both handlers append to the same list, so without this the numbers of the load would stand
    // before those of the save.
    seen.clear();
    doc.onProgress = [&](THexProgressKind kind, const QString&, int percent, bool&) {
        QCOMPARE(kind, pkSave);
        seen << percent;
    };
    doc.saveToFile(path("q.bin"), false);
    QCOMPARE(seen, reports);
}

// A cancelled load does not bring the old document back: the earlier bytes are dropped and an
// empty, unnamed document remains. This differs from a failed open, as in loadMissingFile(), which
// leaves the document as it was.
void TestHexDocumentFile::loadCancelled() {
    const QString name = path("c.bin");
    writeFile(name, pattern(5 * HexDocument::FileChunk));
    HexDocument doc;
    doc.appendBytes("keep", 4);
    int calls = 0;
    // cancel takes the result of the comparison: false on the first report, true on the second.
    // With five chunks the stop falls in the middle of the load.
    doc.onProgress = [&](THexProgressKind, const QString&, int, bool& cancel) { cancel = ++calls == 2; };
    QSignalSpy busy(&doc, &HexDocument::busyChanged);
    QCOMPARE(refusal([&] { doc.loadFromFile(name); }), QStringLiteral("Operation Cancelled"));
    // The wait cursor is taken back also when the load ends by an error.
    QCOMPARE(busy.size(), 2);
    QVERIFY(busy.at(0).at(0).toBool() && !busy.at(1).at(0).toBool());
    QCOMPARE(doc.dataLength(), qint64(0));
    QVERIFY(!doc.hasFile() && !doc.canUndo() && !doc.isChanged());
    QCOMPARE(doc.documentName(), QStringLiteral("Untitled"));
    QVERIFY(!doc.fileReadOnly()); // from the access test, not the new document's
}

void TestHexDocumentFile::editsDuringLoadAndSave() {
    // The progress handler processes events, so received bytes may arrive meanwhile.
    const QString name = path("live.bin");
    const QByteArray data = pattern(3 * HexDocument::FileChunk);
    writeFile(name, data);
    HexDocument doc;
    doc.appendBytes("old", 3);
    int calls = 0;
    doc.onProgress = [&](THexProgressKind, const QString&, int, bool&) {
        // Three chunks give three reports, so the second comes while the load is under way. The
        // two bytes must end up behind the loaded data, not between two chunks.
        if (++calls == 2) doc.appendBytes("rx", 2);
    };
    doc.loadFromFile(name);
    QCOMPARE(doc.wholeData(), data + "rx");
    // The border is checked from both sides: the first appended byte is marked as changed, the
    // last loaded one is not.
    QVERIFY(doc.isChanged() && doc.isByteChanged(data.size()) && !doc.isByteChanged(data.size() - 1));
    QVERIFY(doc.hasFile() && !doc.canUndo());

    // Appends during a save: the bytes from before it are written.
    calls = 0;
    // The handler of the load is still set and counts through a reference to calls, so the reset
    // arms it for one more append. The document then holds data.size() + 4 bytes, two from each
    // run, while the copy has just the first two.
    const QString copy = path("copy.bin");
    doc.saveToFile(copy, false);
    QCOMPARE(readFile(copy), data + "rx");
    QCOMPARE(doc.dataLength(), data.size() + 4);

    // Data cut away during a save: the save fails, the old file stays.
    doc.onProgress = [&](THexProgressKind, const QString&, int, bool&) {
        // With the document emptied during a report, the bytes still to be written no longer
        // exist. The copy must keep the content of the save before.
        doc.selectAll();
        doc.deleteSelection();
    };
    QCOMPARE(refusal([&] { doc.saveToFile(copy, true); }),
             QStringLiteral("Cannot write file %1. (The data changed during the save)").arg(copy));
    QCOMPARE(readFile(copy), data + "rx");
}

// The open fails before the document is touched, so data, name and undo step survive. The message
// is compared at its start and end; the system's reason in between is left open.
void TestHexDocumentFile::loadMissingFile() {
    HexDocument doc;
    doc.appendBytes("keep", 4);
    const QString name = path("missing.bin");
    const QString message = refusal([&] { doc.loadFromFile(name); });
    QVERIFY2(message.startsWith(QStringLiteral("Cannot open %1.\r\n(").arg(name)), qPrintable(message));
    QVERIFY(message.endsWith(QStringLiteral(".)")));
    QCOMPARE(doc.wholeData(), QByteArray("keep"));
    QCOMPARE(doc.documentName(), QStringLiteral("Untitled"));
    QVERIFY(doc.canUndo());
}

void TestHexDocumentFile::loadReadOnlyFile() {
    // As a user the permissions bind: root may write anywhere.
    IN_NAMESPACE_CHILD(namespacechild::Options{.unprivileged = true});
    const QString name = QDir(namespacechild::disk()).filePath("ro.bin");
    writeFile(name, "abc");
    // The write permission goes after writeFile() is done, as that needs it. The load itself must
    // succeed and just raise the read-only flag.
    QFile::setPermissions(name, QFile::ReadOwner);
    HexDocument doc;
    doc.loadFromFile(name);
    QVERIFY(doc.fileReadOnly());
    QCOMPARE(readFile(name), QByteArray("abc"));
}

// Root could read the file in spite of its mode, so this too needs the unprivileged child. The
// refused open must leave the old data in place.
void TestHexDocumentFile::loadUnreadableFile() {
    IN_NAMESPACE_CHILD(namespacechild::Options{.unprivileged = true});
    const QString name = QDir(namespacechild::disk()).filePath("secret.bin");
    writeFile(name, "abc");
    QVERIFY(QFile::setPermissions(name, QFile::WriteOwner));
    HexDocument doc;
    doc.appendBytes("keep", 4);
    QCOMPARE(refusal([&] { doc.loadFromFile(name); }),
             QStringLiteral("Cannot open %1.\r\n(Permission denied.)").arg(name));
    QCOMPARE(doc.wholeData(), QByteArray("keep"));
    QVERIFY(!doc.hasFile());
}

void TestHexDocumentFile::loadNonRegularFile_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("fifo") << "fifo"
                          << "Not a regular file";
    // Here the kind is itself the path: the test starts with name = kind and has no branch that
    // changes it. The device has to be refused by its type, since reading it would not come to an
    // end.
    QTest::newRow("character device") << "/dev/zero"
                                      << "Not a regular file";
    QTest::newRow("terminal") << "tty"
                              << "Not a regular file";
    QTest::newRow("folder") << "folder"
                            << "Is a directory";
    QTest::newRow("symlink to a FIFO") << "fifo link"
                                       << "Not a regular file";
    QTest::newRow("dangling symlink") << "dangling"
                                      << "No such file or directory";
}

void TestHexDocumentFile::loadNonRegularFile() {
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QString name = kind;
    // Stays -1 unless the tty row opens a pseudo terminal; the close after the load relies on
    // that.
    int terminal = -1;
    if (kind == "fifo") {
        name = path("pipe");
        QCOMPARE(::mkfifo(QFile::encodeName(name).constData(), 0600), 0);
    } else if (kind == "tty") {
        // O_NOCTTY keeps the pseudo terminal from becoming the controlling terminal of the test.
        // grantpt() and unlockpt() must come before the side named by ptsname() is opened.
        terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (terminal < 0 || ::grantpt(terminal) != 0 || ::unlockpt(terminal) != 0)
            QSKIP("no pseudo terminal");
        name = QString::fromLocal8Bit(::ptsname(terminal));
    } else if (kind == "folder") {
        name = m_dir->path();
    } else if (kind == "fifo link" || kind == "dangling") {
        name = path("link");
        if (kind == "fifo link") QCOMPARE(::mkfifo(QFile::encodeName(path("pipe")).constData(), 0600), 0);
        // The relative target is looked up in the folder of the link. For "fifo link" the pipe was
        // made just before; for "dangling" nothing has that name, hence its different reason.
        QCOMPARE(::symlink("pipe", QFile::encodeName(name).constData()), 0);
    }
    HexDocument doc;
    doc.appendBytes("keep", 4);
    // A FIFO without a writer must not block the open.
    const QString message = refusal([&] { doc.loadFromFile(name); });
    // Kept open until the load is over, so that the terminal still exists then, and closed before
    // the checks, because a failing QCOMPARE returns at once.
    if (terminal >= 0) ::close(terminal);
    QCOMPARE(message, QStringLiteral("Cannot open %1.\r\n(%2.)").arg(name, reason));
    QCOMPARE(doc.wholeData(), QByteArray("keep"));
    QVERIFY(!doc.hasFile() && doc.canUndo());
}

void TestHexDocumentFile::loadFileReportingNoSize() {
    // Many files of /proc report size 0 and still have bytes: those are the content.
    QFile reference(QStringLiteral("/proc/self/cmdline"));
    // The file describes the reading process, so the test and the document see the same command
    // line.
    QVERIFY(reference.open(QIODevice::ReadOnly));
    const QByteArray expected = reference.readAll();
    QVERIFY(!expected.isEmpty());
    HexDocument doc;
    int reports = 0;
    // Adds 1 per load report. One is expected here, while the truly empty file of loadProgress()
    // gives none: the bytes found count, not the reported size.
    doc.onProgress = [&](THexProgressKind kind, const QString&, int, bool&) { reports += kind == pkLoad; };
    doc.loadFromFile(QStringLiteral("/proc/self/cmdline"));
    QCOMPARE(doc.wholeData(), expected);
    QVERIFY(doc.hasFile() && !doc.isChanged());
    QCOMPARE(reports, 1);
}

void TestHexDocumentFile::loadTooLargeForMemory() {
    const QString name = path("huge.bin");
    {
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The shift needs the 64-bit type, as 40 places are too many for an int. It gives
        // 1099511627776, the number in the expected message. resize() leaves a hole, so hardly any
        // disk space is used.
        if (!file.resize(qint64(1) << 40)) QSKIP("no sparse files of 1 TiB here");
    }
    HexDocument doc;
    doc.appendBytes("keep", 4);
    // The refusal has to come before the old content is given up, or the four bytes would be lost.
    QCOMPARE(refusal([&] { doc.loadFromFile(name); }),
             QStringLiteral("Cannot open %1.\r\n(Not enough memory for 1099511627776 bytes.)").arg(name));
    QCOMPARE(doc.wholeData(), QByteArray("keep"));
    QCOMPARE(doc.documentName(), QStringLiteral("Untitled"));
    QVERIFY(!doc.hasFile());
}

// save() writes to the document's own file, and appending bytes does not give it one.
void TestHexDocumentFile::saveInPlaceWithoutFile() {
    HexDocument doc;
    doc.appendBytes("a", 1);
    QCOMPARE(refusal([&] { doc.save(); }), QStringLiteral("No Filename specified"));
}

// Adopting makes the written file the document's own and clears marks, undo steps and changed
// flag. This lets the later save() work without a name; it keeps "hello" as out.bin.bak and writes
// "hello!".
void TestHexDocumentFile::saveAdoptsName() {
    HexDocument doc;
    doc.appendBytes("hello", 5);
    doc.setByteChanged(0, true);
    const QString name = path("out.bin");
    doc.saveToFile(name, true);
    QCOMPARE(readFile(name), QByteArray("hello"));
    QCOMPARE(doc.documentName(), name);
    QVERIFY(doc.hasFile() && !doc.fileReadOnly() && !doc.isChanged() && !doc.canUndo());
    QVERIFY(!doc.isByteChanged(0));
    doc.appendBytes("!", 1);
    doc.save();
    QCOMPARE(readFile(name), QByteArray("hello!"));
    QCOMPARE(readFile(name + ".bak"), QByteArray("hello"));
}

// Without adopting, the bytes are written but name, changed flag and undo step stay. hasFile()
// still turns true, so it does not prove that documentName() is a path.
void TestHexDocumentFile::saveWithoutAdopt() {
    HexDocument doc;
    doc.appendBytes("abc", 3);
    doc.saveToFile(path("copy.bin"), false);
    QCOMPARE(readFile(path("copy.bin")), QByteArray("abc"));
    QVERIFY(doc.hasFile() && doc.isChanged() && doc.canUndo());
    QCOMPARE(doc.documentName(), QStringLiteral("Untitled"));
}

// A backup takes both an edit since the load and the switch being on. Other tests count on backups
// without calling setCreateBackup(), so on is the default they need.
void TestHexDocumentFile::backupOnlyWhenChanged_data() {
    QTest::addColumn<bool>("changed");
    QTest::addColumn<bool>("createBackup");
    QTest::addColumn<bool>("backup");
    QTest::newRow("changed") << true << true << true;
    QTest::newRow("unchanged") << false << true << false;
    QTest::newRow("backups off") << true << false << false;
}

void TestHexDocumentFile::backupOnlyWhenChanged() {
    QFETCH(bool, changed);
    QFETCH(bool, createBackup);
    QFETCH(bool, backup);
    const QString name = path("log.bin");
    writeFile(name, "old");
    HexDocument doc;
    doc.setCreateBackup(createBackup);
    doc.loadFromFile(name);
    if (changed) doc.appendBytes("+", 1);
    doc.saveToFile(name, true);
    QCOMPARE(QFile::exists(path("log.bin.bak")), backup);
    if (backup) QCOMPARE(readFile(path("log.bin.bak")), QByteArray("old"));
    QCOMPARE(readFile(name), changed ? QByteArray("old+") : QByteArray("old"));
}

// One generation is kept: "ancient" is replaced by "v1", the content on disk before this save.
void TestHexDocumentFile::backupReplacesOlderBackup() {
    const QString name = path("log.bin");
    writeFile(name, "v1");
    writeFile(name + ".bak", "ancient");
    HexDocument doc;
    doc.loadFromFile(name);
    doc.appendBytes("2", 1);
    doc.save();
    QCOMPARE(readFile(name + ".bak"), QByteArray("v1"));
    QCOMPARE(readFile(name), QByteArray("v12"));
}

void TestHexDocumentFile::backupFailures_data() {
    QTest::addColumn<QString>("extension");
    QTest::addColumn<bool>("backupIsDirectory");
    QTest::addColumn<QString>("message");
    // A directory in the way cannot be deleted as an older backup.
    QTest::newRow("previous backup") << QStringLiteral(".bak") << true
                                     << QStringLiteral("Cannot delete previous backup %1. (");
    // The file itself is no folder, so nothing can be moved below it.
    QTest::newRow("move refused") << QStringLiteral("/inside") << false
                                  << QStringLiteral("Cannot create backup %1. (");
}

void TestHexDocumentFile::backupFailures() {
    QFETCH(QString, extension);
    QFETCH(bool, backupIsDirectory);
    QFETCH(QString, message);
    const QString name = path("log.bin");
    writeFile(name, "old");
    const QString backup = name + extension;
    if (backupIsDirectory) {
        // The inner folder makes the obstacle non-empty, so it cannot be removed as an empty
        // directory either.
        QVERIFY(QDir().mkpath(backup + "/keep"));
    }
    HexDocument doc;
    doc.setBackupExtension(extension);
    doc.loadFromFile(name);
    doc.appendBytes("+", 1);
    const QString refused = refusal([&] { doc.save(); });
    // The expected text stops at the opening bracket, because the system's reason follows it.
    QVERIFY2(refused.startsWith(message.arg(backup)), qPrintable(refused));
    QVERIFY(refused.endsWith(u')'));
    // Nothing was written: the file and the document are as before.
    QCOMPARE(readFile(name), QByteArray("old"));
    QCOMPARE(doc.wholeData(), QByteArray("old+"));
    QVERIFY(doc.isChanged() && doc.canUndo());
}

// A caller can raise the read-only flag but not lower it. Saving to the document's own file stays
// refused until a save under another name adopts that file.
void TestHexDocumentFile::saveReadOnlyRefused() {
    const QString name = path("r.bin");
    writeFile(name, "old");
    HexDocument doc;
    doc.loadFromFile(name);
    doc.setFileReadOnly(true);
    doc.setFileReadOnly(false); // nothing clears it this way
    doc.appendBytes("x", 1);
    QCOMPARE(refusal([&] { doc.saveToFile(name, true); }),
             QStringLiteral("Cannot save readonly file %1.").arg(name));
    QCOMPARE(readFile(name), QByteArray("old"));
    QVERIFY(doc.isChanged() && doc.fileReadOnly());
    doc.saveToFile(path("other.bin"), true); // another name is fine and clears the flag
    QVERIFY(!doc.fileReadOnly());
}

void TestHexDocumentFile::saveCancelledKeepsOldFile() {
    const QString name = path("big.bin");
    const QByteArray old = pattern(1000);
    writeFile(name, old);
    HexDocument doc;
    const QByteArray data = pattern(4 * HexDocument::FileChunk);
    doc.appendBytes(data.constData(), data.size());
    // Four chunks report 0, 25, 50 and 100, so the cancel comes with the third report.
    doc.onProgress = [&](THexProgressKind, const QString&, int percent, bool& cancel) {
        cancel = percent >= 50;
    };
    QCOMPARE(refusal([&] { doc.saveToFile(name, true); }), QStringLiteral("Operation Cancelled"));
    QCOMPARE(readFile(name), old);
    QCOMPARE(doc.wholeData(), data);
    QVERIFY(!doc.hasFile() && doc.isChanged());
    // A cancelled save cleans up: neither a backup nor a partly written file is listed beside
    // big.bin.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{QStringLiteral("big.bin")});
}

// The parent folders do not exist and saving does not create them. The test asks for some message,
// not for its wording.
void TestHexDocumentFile::saveFailureReported() {
    HexDocument doc;
    doc.appendBytes("abc", 3);
    const QString name = path("no/such/dir/x.bin");
    QVERIFY(!refusal([&] { doc.saveToFile(name, true); }).isEmpty());
    QCOMPARE(doc.wholeData(), QByteArray("abc"));
    QVERIFY(!doc.hasFile());
}

void TestHexDocumentFile::saveOverNonRegularRefused() {
    // Renaming a new file over a FIFO or a device would remove it.
    const QString pipe = path("pipe");
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    HexDocument doc;
    doc.appendBytes("abc", 3);
    // Save errors put the reason in brackets without a full stop, unlike load errors, which end in
    // a full stop and a bracket.
    QCOMPARE(refusal([&] { doc.saveToFile(pipe, true); }),
             QStringLiteral("Cannot create file %1. (Not a regular file)").arg(pipe));
    QVERIFY(QFileInfo(pipe).exists() && !QFileInfo(pipe).isFile());
    QCOMPARE(refusal([&] { doc.saveToFile(m_dir->path(), true); }),
             QStringLiteral("Cannot create file %1. (Is a directory)").arg(m_dir->path()));
    QVERIFY(doc.isChanged() && !doc.hasFile());
}

void TestHexDocumentFile::saveKeepsFileMode() {
    // The new file takes the place of the old one, and with it its mode.
    const QString name = path("mode.bin");
    writeFile(name, "old");
    // 0604 lets others read but not the group. A usual umask does not produce this, so finding it
    // afterwards shows that the mode was carried over.
    QCOMPARE(::chmod(QFile::encodeName(name).constData(), 0604), 0);
    HexDocument doc;
    doc.loadFromFile(name);
    doc.appendBytes("+", 1);
    doc.save();
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(name).constData(), &info), 0);
    // st_mode also holds the file type; the mask keeps the permission, set-id and sticky bits.
    QCOMPARE(info.st_mode & 07777, mode_t(0604));
    QCOMPARE(readFile(name), QByteArray("old+"));
}

// Once the data is empty, isChanged() depends on whether the file of the document name exists.
// Removing it turns the flag off; creating it again turns it on, even though that file is as empty
// as the document.
void TestHexDocumentFile::changedFlagWithEmptyData() {
    const QString name = path("e.bin");
    writeFile(name, "ab");
    HexDocument doc;
    doc.loadFromFile(name);
    doc.selectAll();
    doc.deleteSelection();
    QVERIFY(doc.isChanged()); // empty, but the file of the document name exists
    QFile::remove(name);
    // The disk is asked once; a watch tells when the answer changes.
    QTRY_VERIFY(!doc.isChanged());
    writeFile(name, "");
    // QTRY_VERIFY processes events while it waits, which the watch needs to deliver its notice.
    QTRY_VERIFY(doc.isChanged());
}

// The text has eight hex digits of checksum, then per bookmark two for the slot, sixteen for the
// position and two for the pane. The checksum adds the character codes behind it: slot 1 at 0x1234
// has twenty characters, 20 * 48 + 1 + 1 + 2 + 3 + 4 = 971, or 3CB. Without bookmarks there is no
// checksum either.
void TestHexDocumentFile::bookmarksAsText_data() {
    QTest::addColumn<QList<int>>("slotNumbers");
    QTest::addColumn<QList<qint64>>("positions");
    QTest::addColumn<QList<bool>>("charPane");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << QList<int>{} << QList<qint64>{} << QList<bool>{} << QString();
    QTest::newRow("slot 1") << QList<int>{1} << QList<qint64>{0x1234} << QList<bool>{false}
                            << QStringLiteral("000003CB01000000000000123400");
    // Set as 7, then 1, the slots are written in ascending order. The sum is 40 * 48 + 21 = 1941,
    // or 795.
    QTest::newRow("slots 1 and 7") << QList<int>{7, 1} << QList<qint64>{0x20, 0x1234}
                                   << QList<bool>{true, false}
                                   << QStringLiteral("000007950100000000000012340007000000000000002001");
}

// Entry i of the three lists describes one bookmark, so a row needs lists of equal length.
void TestHexDocumentFile::bookmarksAsText() {
    QFETCH(QList<int>, slotNumbers);
    QFETCH(QList<qint64>, positions);
    QFETCH(QList<bool>, charPane);
    QFETCH(QString, text);
    HexDocument doc;
    for (int i = 0; i < slotNumbers.size(); ++i)
        doc.setBookmark(slotNumbers[i], positions[i], charPane[i]);
    QCOMPARE(doc.bookmarksAsText(), text);
}

void TestHexDocumentFile::bookmarksRoundTrip() {
    HexDocument doc;
    doc.setBookmark(0, 0, false);
    // The largest qint64 shows that the sixteen position digits lose nothing on the way.
    doc.setBookmark(9, 0x7FFFFFFFFFFFFFFF, true);
    doc.setBookmark(4, 99999, true); // beyond the data: kept as stored
    const QString text = doc.bookmarksAsText();
    HexDocument other;
    // Slot 5 is set just in the receiver, so the loop also shows that reading drops bookmarks
    // absent from the text.
    other.setBookmark(5, 1, false);
    other.bookmarksFromText(text.left(8).toLower() + text.mid(8)); // checksum digits in either case
    for (int slot = 0; slot < 10; ++slot) {
        QCOMPARE(other.bookmark(slot).position, doc.bookmark(slot).position);
        QCOMPARE(other.bookmark(slot).inCharPane, doc.bookmark(slot).inCharPane);
    }
    // Empty text is valid input, the form bookmarksAsText() gives for no bookmarks, and clears the
    // slots.
    other.bookmarksFromText(QString());
    QVERIFY(!other.bookmark(0).isSet());
}

void TestHexDocumentFile::bookmarksFromTextMalformed_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("keptSlot"); // a slot read before the failure, or -1
    // The right sum for these digits is 3CB, so this one is off by one.
    QTest::newRow("checksum") << QStringLiteral("000003CC01000000000000123400") << -1;
    QTest::newRow("not hex checksum") << QStringLiteral("0000G3CB01000000000000123400") << -1;
    QTest::newRow("short checksum") << QStringLiteral("03CB") << -1;
    // Slot 0A: checksum of "0A0000000000000000000000" is fixed up so only the slot is wrong.
    const QString slotA = QStringLiteral("0A000000000000000000000000");
    uint sum = 0;
    for (QChar c : slotA)
        sum += c.unicode();
    QTest::newRow("slot above 9") << QStringLiteral("%1").arg(sum, 8, 16, QLatin1Char('0')).toUpper() + slotA
                                  << -1;
    // A good group, then a truncated one.
    const QString body = QStringLiteral("0100000000000012340001");
    // body is one whole group of twenty characters and the slot digits of a second. The sum covers
    // both: 22 * 48 + 12 = 1068, or 42C. The checksum therefore passes and the missing digits
    // cause the failure.
    sum = 0;
    for (QChar c : body)
        sum += c.unicode();
    QTest::newRow("truncated group") << QStringLiteral("%1").arg(sum, 8, 16, QLatin1Char('0')).toUpper() +
                                            body
                                     << 1;
}

// Slot 3 must be empty afterwards in each row: the old bookmarks go even if the checksum is
// refused. Groups read before the failure stay, so a caller catching the error cannot count on the
// old set or on an empty one. A keptSlot of -1 matches no slot.
void TestHexDocumentFile::bookmarksFromTextMalformed() {
    QFETCH(QString, text);
    QFETCH(int, keptSlot);
    HexDocument doc;
    doc.setBookmark(3, 5, false);
    QCOMPARE(refusal([&] { doc.bookmarksFromText(text); }), QStringLiteral("Invalid Bookmark Format"));
    for (int slot = 0; slot < 10; ++slot)
        QCOMPARE(doc.bookmark(slot).isSet(), slot == keptSlot);
}

// The guiless main creates a QCoreApplication, which gives the file watch its event loop without
// needing a display. The moc output is included here because the Q_OBJECT class is declared in a
// .cpp file.
QTEST_GUILESS_MAIN(TestHexDocumentFile)
#include "tst_hexdocument_file.moc"
