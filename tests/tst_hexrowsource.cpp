// What the row painter may rely on from any HexRowSource, checked on each kind of source over
// the same bytes: the document itself, a printed page's copy cut out of a larger one, and a
// second view of the document with a selection of its own.

#include "hexview/hexbytecopy.h"
#include "hexview/hexdocument.h"
#include "hexview/hexsharedview.h"

#include <QtTest>
#include <memory>
#include <set>

namespace {

enum class Kind { Document, Copy, SharedView };

// The bytes every source of a row shows, with their marks and selection.
struct Fixture {
    QByteArray bytes;
    std::set<qint64> marks;
    qint64 selectionLow = -1; // -1: none
    qint64 selectionHigh = -1;
};

// A copy is cut out behind these, so its positions count from another first byte.
constexpr qint64 Prefix = 5;

// The document holding the fixture, at `offset`, with a marked byte and a bookmark before it.
void fill(HexDocument& doc, const Fixture& f, qint64 offset) {
    const QByteArray all = QByteArray(offset, 'P') + f.bytes;
    doc.appendBytes(all.constData(), all.size());
    if (offset > 0) {
        doc.setByteChanged(offset - 1, true);
        doc.setBookmark(1, offset - 1, false);
    }
    for (qint64 m : f.marks)
        doc.setByteChanged(offset + m, true);
    if (!f.bytes.isEmpty()) doc.setBookmark(0, offset + f.bytes.size() - 1, true);
    if (f.selectionLow >= 0)
        doc.setCaretAndSelection(offset + f.selectionHigh, offset + f.selectionLow);
    else
        doc.setCaret(offset);
}

} // namespace

Q_DECLARE_METATYPE(Kind)

class TestHexRowSource : public QObject {
    Q_OBJECT
private slots:
    void contract_data();
    void contract();
};

void TestHexRowSource::contract_data() {
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<int>("bytesPerRow");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QList<qint64>>("marks");
    QTest::addColumn<qint64>("selectionLow");
    QTest::addColumn<qint64>("selectionHigh");
    QByteArray rows(40, 0);
    for (int i = 0; i < rows.size(); ++i)
        rows[i] = char(i * 37);
    for (Kind kind : {Kind::Document, Kind::Copy, Kind::SharedView}) {
        const char* name = kind == Kind::Document ? "document" : kind == Kind::Copy ? "copy" : "shared view";
        QTest::addRow("%s, empty", name) << kind << 16 << QByteArray() << QList<qint64>{} << -1LL << -1LL;
        QTest::addRow("%s, part of a row", name)
            << kind << 16 << QByteArray("abcde") << QList<qint64>{0, 4} << 1LL << 3LL;
        QTest::addRow("%s, full rows", name)
            << kind << 8 << rows.left(32) << QList<qint64>{7, 8, 31} << -1LL << -1LL;
        QTest::addRow("%s, rows with marks and a selection", name)
            << kind << 16 << rows << QList<qint64>{3, 4, 5, 17, 32, 33, 34, 35, 36, 37, 38, 39} << 10LL
            << 20LL;
    }
}

void TestHexRowSource::contract() {
    QFETCH(Kind, kind);
    QFETCH(int, bytesPerRow);
    QFETCH(QByteArray, bytes);
    QFETCH(QList<qint64>, marks);
    QFETCH(qint64, selectionLow);
    QFETCH(qint64, selectionHigh);
    const Fixture f{bytes, {marks.begin(), marks.end()}, selectionLow, selectionHigh};
    HexDocument doc;
    doc.changeDisplay([&](HexDisplaySettings& s) { s.setBytesPerRow(bytesPerRow); });
    std::unique_ptr<HexByteCopy> copy;
    std::unique_ptr<HexSharedView> view;
    if (kind == Kind::Copy) {
        fill(doc, f, Prefix);
        copy = std::make_unique<HexByteCopy>(doc, Prefix, f.bytes.size());
    } else {
        fill(doc, f, 0);
    }
    if (kind == Kind::SharedView) {
        // Its own selection; the document's goes elsewhere.
        view = std::make_unique<HexSharedView>(doc);
        if (f.selectionLow >= 0) view->select(f.selectionLow, f.selectionHigh);
        doc.setCaret(0);
    }
    const HexRowSource& source = copy   ? static_cast<const HexRowSource&>(*copy)
                                 : view ? static_cast<const HexRowSource&>(*view)
                                        : doc;
    const qint64 n = f.bytes.size();

    QCOMPARE(source.dataLength(), n);
    QCOMPARE(source.display().bytesPerRow(), bytesPerRow);
    // Every window of the data reads its bytes and its marks, counted from its first byte,
    // as rising runs that do not touch.
    for (qint64 first = 0; first < n; first += 3) {
        for (qint64 count : {qint64(1), qint64(7), n - first}) {
            count = std::min(count, n - first);
            QByteArray read(count, 0);
            source.readBytes(read.data(), first, count);
            QCOMPARE(read, f.bytes.mid(first, count));
            std::set<qint64> marked;
            qint64 end = -1;
            for (const HexChangeMarks::Span& span : source.marks(first, count)) {
                QVERIFY(span.length > 0);
                QVERIFY(span.offset > end);
                QVERIFY(span.offset + span.length <= count);
                end = span.offset + span.length;
                for (qint64 i = span.offset; i < end; ++i)
                    marked.insert(first + i);
            }
            std::set<qint64> expected;
            for (qint64 m : f.marks)
                if (m >= first && m < first + count) expected.insert(m);
            QCOMPARE(marked, expected);
        }
    }
    // The selection lies in the data.
    const HexCaret& caret = source.caret();
    QCOMPARE(caret.hasSelection(), f.selectionLow >= 0);
    if (caret.hasSelection()) {
        QCOMPARE(caret.selectionLow(), f.selectionLow);
        QCOMPARE(caret.selectionHigh(), f.selectionHigh);
    }
    // Rows hold every byte, and the empty cell an insert appends at.
    const qint64 cells = n + (source.isInsertMode() ? 1 : 0);
    QCOMPARE(source.rowCount(), std::max<qint64>(1, (cells + bytesPerRow - 1) / bytesPerRow));
    for (qint64 pos : {qint64(0), n / 2, n})
        QCOMPARE(source.offsetText(pos), source.display().offsetText(pos, source.rowCount()));
    // Bookmarks name bytes of this source only.
    for (int slot = 0; slot < 10; ++slot) {
        const HexBookmark mark = source.bookmark(slot);
        if (mark.isSet()) QVERIFY(mark.position < n);
    }
}

QTEST_GUILESS_MAIN(TestHexRowSource)
#include "tst_hexrowsource.moc"
