// A printed page's copy of a document's bytes: the bytes, marks and the part of the selection
// that lie in its range, counted from its first byte, and nothing that happens later.

#include "hexview/hexbytecopy.h"
#include "hexview/hexdocument.h"

#include <QtTest>

class TestHexByteCopy : public QObject {
    Q_OBJECT
private slots:
    void copiesItsRange_data();
    void copiesItsRange();
};

using Spans = HexChangeMarks::Spans;
Q_DECLARE_METATYPE(Spans)

void TestHexByteCopy::copiesItsRange_data() {
    QTest::addColumn<qint64>("first");
    QTest::addColumn<qint64>("count");
    QTest::addColumn<Spans>("marks");
    QTest::addColumn<qint64>("selectionLow"); // -1: none
    QTest::addColumn<qint64>("selectionHigh");
    // The source: 64 bytes, marks on 10..12 and 40, bytes 20..50 selected.
    QTest::newRow("before the selection") << 0LL << 16LL << Spans{{10, 3}} << -1LL << -1LL;
    QTest::newRow("cuts the selection's start") << 16LL << 16LL << Spans{} << 4LL << 15LL;
    QTest::newRow("inside the selection") << 32LL << 16LL << Spans{{8, 1}} << 0LL << 15LL;
    QTest::newRow("cuts the selection's end") << 48LL << 16LL << Spans{} << 0LL << 2LL;
    QTest::newRow("past the data") << 60LL << 16LL << Spans{} << -1LL << -1LL;
}

void TestHexByteCopy::copiesItsRange() {
    QFETCH(qint64, first);
    QFETCH(qint64, count);
    QFETCH(Spans, marks);
    QFETCH(qint64, selectionLow);
    QFETCH(qint64, selectionHigh);
    HexDocument doc;
    QByteArray data(64, 0);
    for (int i = 0; i < data.size(); ++i)
        data[i] = char(i * 7);
    doc.appendBytes(data.constData(), data.size());
    for (qint64 i : {10, 11, 12, 40})
        doc.setByteChanged(i, true);
    doc.setCaretAndSelection(50, 20);

    const HexByteCopy copy(doc, first, count);
    const qint64 kept = std::min(count, doc.dataLength() - first);
    QCOMPARE(copy.dataLength(), kept);
    QByteArray bytes(kept, 0);
    copy.readBytes(bytes.data(), 0, kept);
    QCOMPARE(bytes, data.mid(first, kept));
    QCOMPARE(copy.marks(0, kept), marks);
    QCOMPARE(copy.caret().hasSelection(), selectionLow >= 0);
    QCOMPARE(copy.caret().selectionLow(), selectionLow);
    QCOMPARE(copy.caret().selectionHigh(), selectionHigh);
    QCOMPARE(copy.rowCount(), std::max<qint64>(1, (kept + 15) / 16));
    QCOMPARE(copy.offsetText(16), doc.display().offsetText(16, copy.rowCount()));

    // Later edits of the document leave the copy as it was.
    doc.selectAll();
    doc.deleteSelection();
    QCOMPARE(copy.dataLength(), kept);
    copy.readBytes(bytes.data(), 0, kept);
    QCOMPARE(bytes, data.mid(first, kept));
}

QTEST_GUILESS_MAIN(TestHexByteCopy)
#include "tst_hexbytecopy.moc"
