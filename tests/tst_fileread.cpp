// Reading goes only to regular files and never blocks, runs away or mistakes a failure for
// an empty file.

#include "core/regularfile.h"
#include "namespacechild.h"
#include "testsupport.h"

#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

using files::FileError;

namespace {

// The POSIX calls in this file take bytes, not QString. The result is a temporary at the call
// sites, so its constData() is valid only until the full expression ends.
QByteArray encoded(const QString& path) {
    return QFile::encodeName(path);
}

// The outcome as one comparable text: the bytes, "missing", or the error's step and code.
QString outcome(const QString& path, qint64 limit) {
    // An empty file gives "bytes:" and an absent one "missing", so the two cannot be confused.
    // Latin-1 maps each byte to one character, so differing bytes give differing text.
    try {
        const std::optional<QByteArray> bytes = files::readRegularFile(path, limit);
        return bytes ? QStringLiteral("bytes:") + QString::fromLatin1(*bytes) : QStringLiteral("missing");
    } catch (const FileError& error) {
        return QStringLiteral("error %1 %2: %3").arg(int(error.step())).arg(error.code()).arg(error.reason());
    }
}

// Builds the text outcome() gives for an error at the Open step. Comparing the two also checks
// that the error's own reason() equals reasonText() for that code.
QString openError(int code) {
    return QStringLiteral("error %1 %2: %3")
        .arg(int(FileError::Step::Open))
        .arg(code)
        .arg(files::reasonText(code));
}

} // namespace

// QTest calls init() before each data row, so a row starts from a new folder and cannot see what
// an earlier one left. The target tests turn a read into text with outcome() and compare it with a
// literal or with openError().
class TestFileRead : public QObject {
    Q_OBJECT
private slots:
    void init();
    void targetKinds_data();
    void targetKinds();
    void sizeBounds_data();
    void sizeBounds();
    void reportsNoSizeButHasBytes();
    void permissions_data();
    void permissions();
    void characterDevice();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString path(const char* name) const { return m_dir->filePath(QString::fromLatin1(name)); }
};

void TestFileRead::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(writeFileBytes(path("file"), "old bytes"));
    QCOMPARE(::link(encoded(path("file")).constData(), encoded(path("second")).constData()), 0);
    // The target is relative and is resolved from the folder that holds the link, so it needs no
    // knowledge of the temporary path.
    QCOMPARE(::symlink("file", encoded(path("link")).constData()), 0);
    QCOMPARE(::symlink("nowhere", encoded(path("dangling")).constData()), 0);
    QCOMPARE(::mkfifo(encoded(path("fifo")).constData(), 0600), 0);
    QCOMPARE(::symlink("fifo", encoded(path("fifolink")).constData()), 0);
    QCOMPARE(::symlink("/dev/zero", encoded(path("zero")).constData()), 0);
    QVERIFY(QDir().mkdir(path("folder")));
    // The two links name each other, so resolving either one never reaches a file and the system
    // gives up with ELOOP.
    QCOMPARE(::symlink("loop2", encoded(path("loop1")).constData()), 0);
    QCOMPARE(::symlink("loop1", encoded(path("loop2")).constData()), 0);
}

void TestFileRead::targetKinds_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    const QString bytes = QStringLiteral("bytes:old bytes");
    QTest::newRow("regular") << "file" << bytes;
    QTest::newRow("hard link") << "second" << bytes;
    QTest::newRow("symlink to regular") << "link" << bytes;
    QTest::newRow("missing") << "absent"
                             << "missing";
    QTest::newRow("dangling symlink") << "dangling"
                                      << "missing";
    // Refused before anything blocks: a FIFO without a writer would wait for good.
    QTest::newRow("FIFO") << "fifo" << openError(FileError::NotRegular);
    QTest::newRow("symlink to FIFO") << "fifolink" << openError(FileError::NotRegular);
    // Would read until memory runs out.
    QTest::newRow("symlink to /dev/zero") << "zero" << openError(FileError::NotRegular);
    // A folder keeps the system's own code EISDIR, where the FIFO and the device give NotRegular.
    QTest::newRow("folder") << "folder" << openError(EISDIR);
    QTest::newRow("loop of links") << "loop1" << openError(ELOOP);
    // A regular file stands where a folder is needed. That is ENOTDIR and must come out as an
    // error, not as "missing".
    QTest::newRow("below a file") << "file/inner" << openError(ENOTDIR);
}

void TestFileRead::targetKinds() {
    QFETCH(QString, name);
    QFETCH(QString, expected);
    // The limit of 1024 is far above the 9 bytes of "old bytes", so size plays no part in these
    // rows.
    QCOMPARE(outcome(m_dir->filePath(name), 1024), expected);
    // Nothing was changed on the way.
    QCOMPARE(fileBytes(path("file")), QByteArray("old bytes"));
    // lstat looks at the entry itself, so the check shows that the name "fifo" still belongs to a
    // FIFO and was not replaced by a regular file.
    struct stat info {};
    QCOMPARE(::lstat(encoded(path("fifo")).constData(), &info), 0);
    QVERIFY(S_ISFIFO(info.st_mode));
}

void TestFileRead::sizeBounds_data() {
    QTest::addColumn<qint64>("size");
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("empty") << qint64(0) << qint64(16) << true;
    QTest::newRow("at the limit") << qint64(16) << qint64(16) << true;
    // One byte too many must be refused as a whole; a result cut to 16 bytes would fail the test.
    QTest::newRow("one over") << qint64(17) << qint64(16) << false;
    QTest::newRow("large, within") << qint64(300000) << qint64(300000) << true;
}

void TestFileRead::sizeBounds() {
    QFETCH(qint64, size);
    QFETCH(qint64, limit);
    QFETCH(bool, accepted);
    // The pattern depends on the position, so lost, repeated or swapped blocks show. The i / 251
    // part breaks the period of 256: byte 0 is 0, while byte 256 is 1792 + 1, which is 1 as a
    // char.
    QByteArray content(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        content[i] = char(i * 7 + i / 251);
    QVERIFY(writeFileBytes(path("sized"), content));
    try {
        const auto bytes = files::readRegularFile(path("sized"), limit);
        // Reaching this line means nothing was thrown, which is wrong for a row over the limit.
        // The catch branch makes the opposite check.
        QVERIFY(accepted);
        QVERIFY(bytes);
        QCOMPARE(*bytes, content);
    } catch (const FileError& error) {
        QVERIFY2(!accepted, qPrintable(error.message()));
        QCOMPARE(error.step(), FileError::Step::Read);
        QCOMPARE(error.code(), FileError::TooLarge);
    }
}

void TestFileRead::reportsNoSizeButHasBytes() {
    // Files under /proc report size 0 although they have content, so a reader that trusted the
    // size would return nothing here.
    files::ReadableFile status(QStringLiteral("/proc/self/status"));
    QCOMPARE(status.reportedSize(), qint64(0));
    const QByteArray bytes = status.readAll(files::SettingsLimit);
    QVERIFY2(bytes.startsWith("Name:"), bytes.left(40).constData());
    // The limit holds for such a file too.
    files::ReadableFile again(QStringLiteral("/proc/self/status"));
    // With a reported size of 0, comparing the size with the limit would let this through. The
    // refusal has to come from the bytes actually read, which are more than 8.
    QVERIFY_THROWS_EXCEPTION(FileError, again.readAll(8));
}

void TestFileRead::permissions_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("unreadable file") << "unreadable";
    QTest::newRow("write-only file") << "write-only";
    QTest::newRow("unsearchable folder") << "unsearchable";
}

void TestFileRead::permissions() {
    QFETCH(QString, kind);
    // Mode bits do not hold back a privileged user, so the EACCES expected below needs the
    // unprivileged option.
    IN_NAMESPACE_CHILD(namespacechild::Options{.diskBytes = 1 << 20, .unprivileged = true});
    const QDir disk(namespacechild::disk());
    QVERIFY(disk.mkdir(QStringLiteral("inner")));
    const QString file = kind == QLatin1String("unsearchable") ? disk.filePath(QStringLiteral("inner/file"))
                                                               : disk.filePath(QStringLiteral("file"));
    QVERIFY(writeFileBytes(file, "kept"));
    if (kind == QLatin1String("unreadable")) QCOMPARE(::chmod(encoded(file).constData(), 0), 0);
    if (kind == QLatin1String("write-only")) QCOMPARE(::chmod(encoded(file).constData(), 0200), 0);
    // Mode 0600 on a folder lacks the search bit, so "inner/file" cannot be reached though its own
    // mode was not touched. This has to come after the file is written, or that write would fail
    // too.
    if (kind == QLatin1String("unsearchable"))
        QCOMPARE(::chmod(encoded(disk.filePath(QStringLiteral("inner"))).constData(), 0600), 0);
    // An error, not an empty file: a caller that writes what it read would lose the rest.
    QCOMPARE(outcome(file, 1024), openError(EACCES));
}

void TestFileRead::characterDevice() {
    IN_NAMESPACE_CHILD(namespacechild::Options{.diskBytes = 1 << 20, .device = true});
    const QString device = QDir(namespacechild::disk()).filePath(QStringLiteral("device"));
    struct stat info {};
    // Confirms that the node really is a character device before its refusal is tested.
    QCOMPARE(::stat(encoded(device).constData(), &info), 0);
    QVERIFY(S_ISCHR(info.st_mode));
    QCOMPARE(outcome(device, 1024), openError(FileError::NotRegular));
}

// The guiless main makes a QCoreApplication, so the test runs without a display.
QTEST_GUILESS_MAIN(TestFileRead)
#include "tst_fileread.moc"
