// A save that fails or is cancelled never destroys data: on a full disk, and in a folder the
// saving process cannot write although the file itself is writable. Both run in a child in
// its own user and mount namespaces (a small tmpfs; no capabilities), as root or not.

#include "hexview/hexdocument.h"
#include "namespacechild.h"
#include "testsupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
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

// The document about to be saved: the file `name` loaded and all of it replaced by `fresh`,
// or `fresh` received into a new document.
void holdNewData(HexDocument& doc, bool inPlace, const QString& name, const QByteArray& fresh) {
    if (inPlace) {
        doc.loadFromFile(name);
        doc.selectAll();
        doc.replaceSelection(fresh);
    } else {
        doc.appendBytes(fresh.constData(), fresh.size());
    }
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
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestHexDocumentSafeSave::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestHexDocumentSafeSave::cleanup() {
    m_dir.reset();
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
    IN_NAMESPACE_CHILD(namespacechild::Options{.diskBytes = 1 << 20});
    const QString disk = namespacechild::disk();
    const QString name = QDir(disk).filePath("log.bin");
    const QString backup = name + ".bak";
    const QByteArray old = pattern(OldSize, 1);
    QVERIFY(writeFileBytes(name, old));
    QVERIFY(writeFileBytes(backup, "older"));
    const QByteArray fresh = pattern(newSize, 3);

    HexDocument doc;
    const QString target = inPlace ? name : QDir(disk).filePath("new.bin");
    holdNewData(doc, inPlace, name, fresh);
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
        QCOMPARE(QDir(disk).entryList(QDir::Files | QDir::Hidden), (QStringList{"log.bin", "log.bin.bak"}));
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
    IN_NAMESPACE_CHILD(namespacechild::Options{.unprivileged = true});

    // A folder this process may not write, holding files it may write.
    const QString folder = m_dir->filePath("locked");
    QVERIFY(QDir().mkpath(folder));
    const QByteArray old = pattern(OldSize, 1);
    const QString name = QDir(folder).filePath(QStringLiteral("doc.bin"));
    const QString other = QDir(folder).filePath(QStringLiteral("other.bin"));
    for (const QString& path : {name, other})
        QVERIFY(writeFileBytes(path, old));
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0555), 0);

    HexDocument doc;
    const QByteArray fresh = pattern(NewSize, 2);
    const bool inPlace = scenario.startsWith(QLatin1String("in place"));
    holdNewData(doc, inPlace, name, fresh);
    if (scenario.endsWith(QLatin1String("cancelled")))
        doc.onProgress = [](THexProgressKind, const QString&, int percent, bool& cancel) {
            cancel = percent >= 50;
        };
    const QString message = refusal([&] {
        if (inPlace)
            doc.save();
        else
            doc.saveToFile(other, true);
    });
    ::chmod(QFile::encodeName(folder).constData(), 0755);

    const QString target = QDir(folder).filePath(file);
    QCOMPARE(message, QStringLiteral("Cannot create file %1. (Permission denied)").arg(target));
    QCOMPARE(fileBytes(target), old);
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), (QStringList{"doc.bin", "other.bin"}));
}

QTEST_GUILESS_MAIN(TestHexDocumentSafeSave)
#include "tst_hexdocument_safesave.moc"
