// A save that fails or is cancelled never destroys data: on a full disk, and in a folder an
// unprivileged user cannot write although the file itself is writable. The unprivileged
// cases run this binary again as user "nobody" in its helper mode.

#include "hexview/hexdocument.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qint64 OldSize = 300000;
constexpr qint64 NewSize = 368640;

QByteArray pattern(qint64 size, int seed) {
    QByteArray data(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        data[i] = char(i * 13 + seed + i / 509);
    return data;
}

// What the helper does as the unprivileged user, on files the test prepared: prints the
// error of the save, or "saved".
int runHelper(const QString& scenario, const QString& folder) {
    HexDocument doc;
    const QString name = QDir(folder).filePath(QStringLiteral("doc.bin"));
    const QString other = QDir(folder).filePath(QStringLiteral("other.bin"));
    const QByteArray fresh = pattern(NewSize, 2);
    const QString message = refusal([&] {
        if (scenario.startsWith(QLatin1String("in place"))) {
            doc.loadFromFile(name);
            doc.selectAll();
            doc.replaceSelection(fresh);
        } else {
            doc.appendBytes(fresh.constData(), fresh.size());
        }
        if (scenario.endsWith(QLatin1String("cancelled")))
            doc.onProgress = [](THexProgressKind, const QString&, int percent, bool& cancel) {
                cancel = percent >= 50;
            };
        if (scenario.startsWith(QLatin1String("in place")))
            doc.save();
        else
            doc.saveToFile(other, true);
    });
    std::printf("%s\n", message.isEmpty() ? "saved" : qPrintable(message));
    return 0;
}

} // namespace

class TestHexDocumentSafeSave : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void fullDisk_data();
    void fullDisk();
    void unwritableFolder_data();
    void unwritableFolder();

private:
    bool mountSmallDisk();
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_mount;
};

void TestHexDocumentSafeSave::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestHexDocumentSafeSave::cleanup() {
    if (!m_mount.isEmpty()) QProcess::execute(QStringLiteral("umount"), {m_mount});
    m_mount.clear();
    m_dir.reset();
}

bool TestHexDocumentSafeSave::mountSmallDisk() {
    if (::geteuid() != 0) return false;
    const QString folder = m_dir->filePath(QStringLiteral("disk"));
    QDir().mkpath(folder);
    QProcess mount;
    mount.start(QStringLiteral("mount"), {"-t", "tmpfs", "-o", "size=1m", "tmpfs", folder});
    if (!mount.waitForFinished(10000) || mount.exitStatus() != QProcess::NormalExit || mount.exitCode() != 0)
        return false;
    m_mount = folder;
    return true;
}

void TestHexDocumentSafeSave::fullDisk_data() {
    QTest::addColumn<bool>("inPlace");
    QTest::addColumn<qint64>("newSize");
    QTest::addColumn<bool>("fits");
    // Old file and new file side by side must fit into 1 MiB.
    QTest::newRow("in place, fits") << true << qint64(400000) << true;
    QTest::newRow("in place with backup, disk full") << true << qint64(800000) << false;
    QTest::newRow("new name, disk full") << false << qint64(1200000) << false;
}

void TestHexDocumentSafeSave::fullDisk() {
    QFETCH(bool, inPlace);
    QFETCH(qint64, newSize);
    QFETCH(bool, fits);
    if (!mountSmallDisk()) QSKIP("cannot mount a small tmpfs here (needs root)");
    const QString name = QDir(m_mount).filePath("log.bin");
    const QString backup = name + ".bak";
    const QByteArray old = pattern(OldSize, 1);
    QVERIFY(writeFileBytes(name, old));
    QVERIFY(writeFileBytes(backup, "older"));
    const QByteArray fresh = pattern(newSize, 3);

    HexDocument doc;
    const QString target = inPlace ? name : QDir(m_mount).filePath("new.bin");
    if (inPlace) {
        doc.loadFromFile(name);
        doc.selectAll();
        doc.replaceSelection(fresh);
    } else {
        doc.appendBytes(fresh.constData(), fresh.size());
    }
    const QString message = refusal([&] { doc.saveToFile(target, true); });
    if (fits) {
        QCOMPARE(message, QString());
        QCOMPARE(fileBytes(name), fresh);
        QCOMPARE(fileBytes(backup), old);
        QVERIFY(!doc.isChanged());
    } else {
        QCOMPARE(message, QStringLiteral("Cannot write file %1. (No space left on device)").arg(target));
        // The old bytes stay under the name, the older backup stays, no piece is left over.
        QCOMPARE(fileBytes(name), old);
        QCOMPARE(fileBytes(backup), QByteArray("older"));
        QCOMPARE(QDir(m_mount).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{"log.bin", "log.bin.bak"}));
        QCOMPARE(doc.wholeData(), fresh);
        QVERIFY(doc.isChanged());
        QCOMPARE(doc.documentName(), inPlace ? name : QStringLiteral("Untitled"));
    }
}

void TestHexDocumentSafeSave::unwritableFolder_data() {
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<QString>("file");
    QTest::newRow("in place") << "in place"
                              << "doc.bin";
    QTest::newRow("in place, cancelled") << "in place cancelled"
                                         << "doc.bin";
    QTest::newRow("save as over a file") << "save as"
                                         << "other.bin";
    QTest::newRow("save as over a file, cancelled") << "save as cancelled"
                                                    << "other.bin";
}

void TestHexDocumentSafeSave::unwritableFolder() {
    QFETCH(QString, scenario);
    QFETCH(QString, file);
    if (::geteuid() != 0) QSKIP("needs root to run the helper as another user");
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (setpriv.isEmpty()) QSKIP("setpriv not installed");
    const QString helper = QCoreApplication::applicationFilePath();
    if (QProcess::execute(setpriv,
                          {"--reuid=65534", "--regid=65534", "--clear-groups", "test", "-x", helper}) != 0)
        QSKIP("the test binary cannot be run by an unprivileged user from here");

    // A folder only root may write, holding files anybody may write.
    QCOMPARE(::chmod(QFile::encodeName(m_dir->path()).constData(), 0755), 0);
    const QString folder = m_dir->filePath("locked");
    QVERIFY(QDir().mkpath(folder));
    const QByteArray old = pattern(OldSize, 1);
    for (const char* name : {"doc.bin", "other.bin"}) {
        const QString path = QDir(folder).filePath(name);
        QVERIFY(writeFileBytes(path, old));
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0666), 0);
    }
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0555), 0);

    QProcess run;
    run.start(setpriv,
              {"--reuid=65534", "--regid=65534", "--clear-groups", helper, "--helper", scenario, folder});
    QVERIFY(run.waitForFinished(60000));
    const QString output = QString::fromLocal8Bit(run.readAllStandardOutput()).trimmed();
    QCOMPARE(run.exitCode(), 0);

    const QString target = QDir(folder).filePath(file);
    QCOMPARE(output, QStringLiteral("Cannot create file %1. (Permission denied)").arg(target));
    QCOMPARE(fileBytes(target), old);
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), (QStringList{"doc.bin", "other.bin"}));
    ::chmod(QFile::encodeName(folder).constData(), 0755);
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc == 4 && QByteArray(argv[1]) == "--helper")
        return runHelper(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    TestHexDocumentSafeSave test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_hexdocument_safesave.moc"
