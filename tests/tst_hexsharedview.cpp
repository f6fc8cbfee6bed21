// A second view of a document: its caret and selection are its own and move with the bytes
// when the document changes them.

#include "hexview/hexsharedview.h"

#include <QtTest>
#include <functional>

namespace {
using Edit = std::function<void(HexDocument&)>;
} // namespace

// Lets a std::function travel through the test table: addColumn and QFETCH need the type known to
// QMetaType.
Q_DECLARE_METATYPE(Edit)

class TestHexSharedView : public QObject {
    Q_OBJECT
private slots:
    void followsTheDocument_data();
    void followsTheDocument();
};

void TestHexSharedView::followsTheDocument_data() {
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<qint64>("cell");
    QTest::addColumn<qint64>("selectionLow"); // -1: none
    QTest::addColumn<qint64>("selectionHigh");
    // The view selects 8..12 of 20 bytes, its caret on 12.
    const auto pasteAt = [](qint64 at, QByteArray bytes) {
        // Captured by value, since the edit runs after this function has returned.
        return Edit([=](HexDocument& doc) {
            doc.setCaret(at);
            doc.pasteBytes(bytes);
        });
    };
    const auto removeRange = [](qint64 first, qint64 last) {
        return Edit([=](HexDocument& doc) {
            // Both ends are removed: 1..3 is three bytes, which moves a selection of 8..12 to
            // 5..9.
            doc.setCaretAndSelection(last, first);
            doc.deleteSelection();
        });
    };
    QTest::newRow("insert before") << pasteAt(2, "xyz") << 15LL << 11LL << 15LL;
    QTest::newRow("insert at the selection's start") << pasteAt(8, "x") << 13LL << 9LL << 13LL;
    QTest::newRow("insert behind") << pasteAt(15, "xy") << 12LL << 8LL << 12LL;
    QTest::newRow("remove before") << removeRange(1, 3) << 9LL << 5LL << 9LL;
    // Seven bytes go, so the caret moves from 12 to 5. Byte 12 survives, yet a selection that lost
    // bytes is dropped whole.
    QTest::newRow("remove over the selection") << removeRange(5, 11) << 5LL << -1LL << -1LL;
    QTest::newRow("remove the caret's byte") << removeRange(12, 13) << 12LL << -1LL << -1LL;
    const Edit overwrite = [](HexDocument& doc) { doc.writeRaw(10, "zz", 2); };
    QTest::newRow("overwrite inside") << overwrite << 12LL << 8LL << 12LL;
    // Cell 6 is the one behind the last of the 6 bytes left.
    QTest::newRow("cut short") << Edit([](HexDocument& doc) { doc.setDataLength(6); }) << 6LL << -1LL << -1LL;
    QTest::newRow("new document") << Edit([](HexDocument& doc) { doc.newDocument(); }) << 0LL << -1LL << -1LL;
    // The paste pushes the selection to 11..15 and the undo has to bring it back to 8..12.
    const Edit undone = [](HexDocument& doc) {
        doc.setCaret(2);
        doc.pasteBytes("xyz");
        doc.undo();
    };
    QTest::newRow("insert before, undone") << undone << 12LL << 8LL << 12LL;
}

// A fresh document and view for each row. Some edits place the document's own caret first, which
// must not show in the view's.
void TestHexSharedView::followsTheDocument() {
    QFETCH(Edit, edit);
    QFETCH(qint64, cell);
    QFETCH(qint64, selectionLow);
    QFETCH(qint64, selectionHigh);
    HexDocument doc;
    const QByteArray bytes(20, 'a');
    doc.appendBytes(bytes.constData(), bytes.size());
    doc.setCaret(0);
    HexSharedView view(doc);
    view.select(8, 12);
    QVERIFY(!doc.caret().hasSelection()); // the document's caret is its own too

    edit(doc);
    QCOMPARE(view.dataLength(), doc.dataLength());
    QCOMPARE(view.caret().cell(), cell);
    QCOMPARE(view.caret().hasSelection(), selectionLow >= 0);
    // Without a selection both ends read -1, as the rows with no selection expect.
    QCOMPARE(view.caret().selectionLow(), selectionLow);
    QCOMPARE(view.caret().selectionHigh(), selectionHigh);
}

QTEST_GUILESS_MAIN(TestHexSharedView)
#include "tst_hexsharedview.moc"
