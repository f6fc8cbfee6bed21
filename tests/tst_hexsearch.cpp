// Search over a byte model on its own, without a document: the gap of the store does not hide
// a match, ignore case folds the data, and a match must end within the range.

#include "hexview/hexbytemodel.h"
#include "hexview/hexbytestore.h"
#include "hexview/hexdisplaysettings.h"
#include "hexview/hexedit.h"
#include "hexview/hexsearch.h"

#include <QtTest>

class TestHexSearch : public QObject {
    Q_OBJECT
private slots:
    void findsInAModel_data();
    void findsInAModel();
};

namespace {

void insert(HexByteModel& model, qint64 position, const QByteArray& bytes) {
    HexEdit edit;
    edit.position = position;
    edit.data = reinterpret_cast<const uint8_t*>(bytes.constData());
    edit.count = bytes.size();
    model.apply(edit, false);
}

} // namespace

void TestHexSearch::findsInAModel_data() {
    QTest::addColumn<QByteArray>("pattern");
    QTest::addColumn<bool>("ignoreCase");
    QTest::addColumn<qint64>("first");
    QTest::addColumn<qint64>("last");
    QTest::addColumn<qint64>("expected");
    // The model holds "The QUICK quick brown fox", its gap behind "The QUICK ".
    QTest::newRow("across the gap") << QByteArray("K q") << false << 0LL << 24LL << 8LL;
    QTest::newRow("exact case") << QByteArray("quick") << false << 0LL << 24LL << 10LL;
    QTest::newRow("ignore case") << QByteArray("quick") << true << 0LL << 24LL << 4LL;
    QTest::newRow("ignore case after the first") << QByteArray("quick") << true << 5LL << 24LL << 10LL;
    QTest::newRow("ends on last") << QByteArray("fox") << false << 0LL << 24LL << 22LL;
    QTest::newRow("ends past last") << QByteArray("fox") << false << 0LL << 23LL << -1LL;
    QTest::newRow("absent") << QByteArray("cat") << true << 0LL << 24LL << -1LL;
}

void TestHexSearch::findsInAModel() {
    QFETCH(QByteArray, pattern);
    QFETCH(bool, ignoreCase);
    QFETCH(qint64, first);
    QFETCH(qint64, last);
    QFETCH(qint64, expected);
    HexByteModel model;
    insert(model, 0, "The quick brown fox");
    insert(model, 4, "QUICK ");
    QCOMPARE(model.bytes(0, model.length()), QByteArray("The QUICK quick brown fox"));
    QCOMPARE(model.store().frontLength(), 10);
    const HexPreparedSearch search = HexSearch::prepare(HexDisplaySettings(), pattern, ignoreCase, false);
    int busyCalls = 0;
    QCOMPARE(HexSearch(model).find(search, first, last, [&](bool) { ++busyCalls; }), expected);
    QCOMPARE(busyCalls, 0); // far shorter than a search that shows the wait cursor
}

QTEST_GUILESS_MAIN(TestHexSearch)
#include "tst_hexsearch.moc"
