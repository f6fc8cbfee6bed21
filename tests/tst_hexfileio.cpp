// Load and save over a byte model on their own, without a document: the bytes go out and come
// back as they were, progress ends at 100 per operation, and a cancel ends a load.

#include "hexview/hexbytemodel.h"
#include "hexview/hexbytestore.h"
#include "hexview/hexedit.h"
#include "hexview/hexerror.h"
#include "hexview/hexfileio.h"

#include <QTemporaryDir>
#include <QtTest>

// Saves a patterned byte model to a file in a temporary folder, reads the file back with plain
// QFile and then through a load, and compares bytes and progress reports on the way. A load runs
// in a fixed order: construct it on the file name, allocate, read with the io that carries the
// progress callback, then take the store out of it. The second test sets the callback's cancel
// flag and expects the read to throw.
class TestHexFileIo : public QObject {
    Q_OBJECT
private slots:
    void roundTrip_data();
    void roundTrip();
    void cancelEndsALoad();
};

namespace {

QByteArray pattern(qint64 length) {
    QByteArray bytes(length, Qt::Uninitialized);
    // The i / 251 term breaks the 256-byte cycle of i * 7: byte 0 is 0 but byte 256 is 1, so
    // neighbouring 256-byte blocks differ.
    for (qint64 i = 0; i < length; ++i)
        bytes[i] = char((i * 7 + i / 251) & 0xFF);
    return bytes;
}

void fill(HexByteModel& model, const QByteArray& bytes) {
    HexEdit edit;
    edit.data = reinterpret_cast<const uint8_t*>(bytes.constData());
    edit.count = bytes.size();
    model.apply(edit, false);
}

} // namespace

void TestHexFileIo::roundTrip_data() {
    QTest::addColumn<qint64>("length");
    QTest::addColumn<int>("steps"); // progress reports per operation
    QTest::newRow("one byte") << 1LL << 1;
    QTest::newRow("one chunk") << qint64(HexFileIo::Chunk) << 1;
    // Reports come one per chunk begun, so the 5 bytes over make a fourth.
    QTest::newRow("three chunks and a bit") << qint64(3 * HexFileIo::Chunk + 5) << 4;
}

void TestHexFileIo::roundTrip() {
    QFETCH(qint64, length);
    QFETCH(int, steps);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString name = dir.filePath(QStringLiteral("data.bin"));
    const QByteArray bytes = pattern(length);
    HexByteModel model;
    fill(model, bytes);

    QList<int> saved, loaded;
    const HexFileIo io([&](THexProgressKind kind, const QString& fileName, int percent, bool&) {
        QCOMPARE(fileName, name);
        (kind == pkSave ? saved : loaded).append(percent);
    });
    QCOMPARE(io.save(model, name, {}).length, length);
    QFile written(name);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), bytes);

    HexFileIo::Load load(name);
    QVERIFY(!load.readOnly());
    load.allocate();
    load.read(io);
    QVERIFY(!load.savedRecord().times); // nothing was timed, so nothing was saved beside it
    const std::unique_ptr<HexByteStore> store = load.takeStore();
    QCOMPARE(store->size(), length);
    QByteArray back(length, Qt::Uninitialized);
    store->read(back.data(), 0, length);
    QCOMPARE(back, bytes);
    QCOMPARE(saved.size(), steps);
    // The size check above ends the test on an empty list, which last() must not be called on.
    QCOMPARE(saved.last(), 100);
    QCOMPARE(loaded, saved);
}

void TestHexFileIo::cancelEndsALoad() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString name = dir.filePath(QStringLiteral("data.bin"));
    HexByteModel model;
    fill(model, pattern(2 * HexFileIo::Chunk));
    HexFileIo().save(model, name, {});
    int reports = 0;
    // Two chunks give two reports, so the cancel falls on the last one and must still count.
    const HexFileIo io([&](THexProgressKind, const QString&, int, bool& cancel) { cancel = ++reports == 2; });
    HexFileIo::Load load(name);
    load.allocate();
    try {
        load.read(io);
        QFAIL("the load went on after a cancel");
    } catch (const EHexEditor& e) {
        QCOMPARE(e.message(), QStringLiteral("Operation Cancelled"));
    }
    QCOMPARE(reports, 2);
}

QTEST_GUILESS_MAIN(TestHexFileIo)
#include "tst_hexfileio.moc"
