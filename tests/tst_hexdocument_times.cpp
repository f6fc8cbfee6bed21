// Arrival times in the byte document: every edit that moves bytes moves them, undo and redo
// put them back, and New, Open and Clear All empty them (random runs over every edit:
// tst_hexdocument_model).

#include "hexview/hexdocument.h"

#include <QTemporaryDir>
#include <QtTest>
#include <functional>
#include <vector>

namespace {

// Builds small byte documents whose bytes carry known arrival times, applies an edit, a load or an
// undo, and compares the time of every byte with the expected one. Expectations are short letter
// strings that parse() turns into the same vector timesOf() reads out of the document, so a whole
// timeline compares in one step. The edit rows are lambdas run by one shared body on a freshly
// filled document. The remaining cases cover several reads in one event, bytes arriving while a
// file loads, and what an undo step costs.
constexpr qint64 No = HexArrivalTimes::NoTime;
using Times = std::vector<qint64>;

// What the document says about each byte's time.
Times timesOf(const HexDocument& doc) {
    Times out;
    for (qint64 i = 0; i < doc.dataLength(); ++i) {
        // The lookup is empty for an untimed byte, so it is mapped to No to keep one entry per
        // byte.
        const auto burst = doc.arrivalTimes().lookup(i);
        out.push_back(burst ? burst->time : No);
    }
    return out;
}

// "aaaa.bb": one letter per byte, 'a' = 100, 'b' = 200, ...; '.' untimed.
Times parse(const char* text) {
    Times out;
    // The letter's place in the alphabet times 100 gives the time: 'c' is (2 + 1) * 100 = 300, the
    // third burst of fill().
    for (const char* c = text; *c; ++c)
        out.push_back(*c == '.' ? No : qint64(*c - 'a' + 1) * 100);
    return out;
}

void receive(HexDocument& doc, const QByteArray& bytes, qint64 time) {
    HexArrivalTimes::Slice slice;
    // Record offsets count from the start of the slice, not of the document. One record at 0
    // therefore covers all the bytes handed over.
    slice.records.push_back({0, time});
    slice.length = bytes.size();
    doc.appendReceived(bytes.constData(), bytes.size(), slice);
}

// Three bursts received: "ABCD" at 100, "EFGH" at 200, "IJKL" at 300.
void fill(HexDocument& doc) {
    receive(doc, "ABCD", 100);
    receive(doc, "EFGH", 200);
    receive(doc, "IJKL", 300);
}

// Selects first to last with both ends included and leaves the caret on last: select(d, 2, 5)
// takes four bytes.
void select(HexDocument& doc, qint64 first, qint64 last) {
    doc.setCaret(first);
    doc.setCaretAndSelection(last, first);
}

using Edit = std::function<void(HexDocument&)>;

} // namespace

// Lets QtTest carry the lambdas in a table column. The macro specialises a Qt template, so it has
// to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Edit)

class TestHexDocumentTimes : public QObject {
    Q_OBJECT

private slots:
    void editsMoveTimes_data();
    void editsMoveTimes();
    void receiveKeepsOneTimePerRead();
    void newAndOpenEmptyTheRecord();
    void bytesReceivedDuringLoadKeepTheirTimes();
    void undoStepsChargeTheirSlices();
};

void TestHexDocumentTimes::editsMoveTimes_data() {
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<QString>("expected");
    // A row that makes several edits must give their number, or the undo loop stops before the
    // original state is back.
    QTest::addColumn<int>("steps"); // undo steps the edit made; -1: none possible
    QTest::newRow("delete across bursts") << Edit([](HexDocument& d) {
        select(d, 2, 5);
        d.deleteSelection();
    }) << "aabbcccc" << 1;
    QTest::newRow("cut") << Edit([](HexDocument& d) {
        select(d, 4, 7);
        d.cutSelection();
    }) << "aaaacccc" << 1;
    QTest::newRow("paste over selection") << Edit([](HexDocument& d) {
        select(d, 3, 4);
        d.pasteBytes("xyz");
    }) << "aaa...bbbcccc" << 1;
    QTest::newRow("paste at caret") << Edit([](HexDocument& d) {
        d.setCaret(4);
        d.pasteBytes("xy");
    }) << "aaaa..bbbbcccc" << 1;
    QTest::newRow("type in insert mode") << Edit([](HexDocument& d) {
        d.setCaret(6);
        d.typeHexDigit(0xF);
    }) << "aaaabb.bbcccc" << 1;
    // The byte keeps its place but loses its time, because its value no longer is what arrived.
    QTest::newRow("type over a byte") << Edit([](HexDocument& d) {
        d.setInsertMode(false);
        d.setCaret(9);
        d.typeHexDigit(0xF);
    }) << "aaaabbbbc.cc" << 1;
    QTest::newRow("type the byte that is there") << Edit([](HexDocument& d) {
        d.setInsertMode(false);
        d.setCaret(0);
        d.typeHexDigit(0x4); // 'A' is 0x41
    }) << "aaaabbbbcccc" << 0;
    // One untimed byte appears at 5 and the old bytes 5 to 7 move up by one, so 12 bytes become
    // 13.
    QTest::newRow("insert nibble") << Edit([](HexDocument& d) { d.insertNibble(5, true); }) << "aaaab.bbbcccc"
                                   << 1;
    QTest::newRow("delete nibble") << Edit([](HexDocument& d) { d.deleteNibble(11, false); })
                                   << "aaaabbbbccc." << 1;
    QTest::newRow("replace selection") << Edit([](HexDocument& d) {
        select(d, 0, 5);
        d.replaceSelection("z");
    }) << ".bbcccc" << 1;
    // "D" at 3 becomes two untimed bytes, then "J" goes and leaves three bytes of the last burst.
    // These are two separate undo steps.
    QTest::newRow("replace, replace all by nothing") << Edit([](HexDocument& d) {
        d.replaceMatches(d.prepareSearch("D", false, true), "12", 0, false);
        d.replaceMatches(d.prepareSearch("J", false, true), "", 0, true);
    }) << "aaa..bbbbccc" << 2;
    // Both ends of the range count: bytes 3 to 8 are six untimed bytes.
    QTest::newRow("convert") << Edit([](HexDocument& d) { d.convertRange(3, 8, tkAsIs, tkASCII); })
                             << "aaa......ccc" << 1;
    QTest::newRow("clear all") << Edit([](HexDocument& d) {
        d.selectAll();
        d.deleteSelection();
    }) << "" << 1;
    QTest::newRow("table editor write")
        << Edit([](HexDocument& d) { d.writeRaw(10, "zz", 2); }) << "aaaabbbbcc.." << -1;
}

void TestHexDocumentTimes::editsMoveTimes() {
    QFETCH(Edit, edit);
    QFETCH(QString, expected);
    QFETCH(int, steps);
    HexDocument doc;
    fill(doc);
    const QByteArray before = doc.wholeData();
    const Times original = parse("aaaabbbbcccc");
    QCOMPARE(timesOf(doc), original);
    edit(doc);
    const Times edited = parse(expected.toLatin1().constData());
    QCOMPARE(timesOf(doc), edited);
    // The record has to span untimed bytes too; if its length drifted from the document's, later
    // appends would get their times at wrong offsets.
    QCOMPARE(doc.arrivalTimes().length(), doc.dataLength());
    if (steps < 0) return;
    for (int i = 0; i < steps; ++i)
        doc.undo();
    QCOMPARE(doc.wholeData(), before);
    QCOMPARE(timesOf(doc), original);
    // After several undos one redo would give an intermediate state that the row does not
    // describe, so only single steps are redone.
    if (steps == 1) {
        doc.redo();
        QCOMPARE(timesOf(doc), edited);
    }
}

void TestHexDocumentTimes::receiveKeepsOneTimePerRead() {
    HexDocument doc;
    // One receive event that delivers three device reads.
    HexArrivalTimes::Slice slice;
    // The reads start at 0, 2 and 5 of six bytes. Byte 3 thus belongs to the second one, which is
    // 5 - 2 = 3 bytes long and came 5000 - 1000 = 4000 after the first.
    slice.records = {{0, 1000}, {2, 5000}, {5, 9000}};
    slice.length = 6;
    doc.appendReceived("abcdef", 6, slice);
    QCOMPARE(doc.arrivalTimes().lookup(3)->offset, 2);
    QCOMPARE(doc.arrivalTimes().lookup(3)->length, 3);
    QCOMPARE(*doc.arrivalTimes().lookup(3)->sincePrevious, 4000);
    // One undo step for the event, which takes all three away and brings them back.
    doc.undo();
    QCOMPARE(doc.arrivalTimes().length(), 0);
    doc.redo();
    QCOMPARE(timesOf(doc), (Times{1000, 1000, 5000, 5000, 5000, 9000}));
    // Appended bytes without a time, and a slice shorter than the bytes, stay untimed.
    doc.appendBytes("gh", 2);
    // The slice covers one byte of two: "i" gets time 7 and "j" none.
    doc.appendReceived("ij", 2, HexArrivalTimes::Slice{{{0, 7}}, 1});
    QCOMPARE(timesOf(doc), (Times{1000, 1000, 5000, 5000, 5000, 9000, No, No, 7, No}));
}

void TestHexDocumentTimes::newAndOpenEmptyTheRecord() {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("capture.bin"));
    {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("0123456789");
    }
    HexDocument doc;
    fill(doc);
    doc.loadFromFile(file);
    QCOMPARE(timesOf(doc), Times(10, No));
    fill(doc);
    doc.newDocument();
    QCOMPARE(doc.arrivalTimes().length(), 0);
    QCOMPARE(doc.arrivalTimes().recordCount(), 0);
}

void TestHexDocumentTimes::bytesReceivedDuringLoadKeepTheirTimes() {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("big.bin"));
    {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        // Several chunks long, so that progress is reported while the load is still under way.
        out.write(QByteArray(3 * HexDocument::FileChunk, 'f'));
    }
    HexDocument doc;
    bool received = false;
    doc.onProgress = [&](THexProgressKind, const QString&, int, bool&) {
        if (received) return;
        // Set before receive(), so the bytes are appended once even though progress may be
        // reported again.
        received = true;
        receive(doc, "xyz", 4242);
    };
    doc.loadFromFile(file);
    QVERIFY(received);
    const qint64 fileLength = 3 * HexDocument::FileChunk;
    QCOMPARE(doc.dataLength(), fileLength + 3);
    QCOMPARE(doc.arrivalTimes().length(), doc.dataLength());
    QVERIFY(!doc.arrivalTimes().lookup(fileLength - 1));
    // The file's bytes come first whatever arrived meanwhile, so the burst starts right behind
    // them.
    QCOMPARE(doc.arrivalTimes().lookup(fileLength)->time, 4242);
    QCOMPARE(doc.arrivalTimes().lookup(fileLength)->length, 3);
}

void TestHexDocumentTimes::undoStepsChargeTheirSlices() {
    // A delete that takes many bursts away keeps their times for undo; the history's bound
    // counts them, so the record cannot grow past it unseen.
    HexDocument doc;
    for (int i = 0; i < 1000; ++i)
        receive(doc, "ab", 10 + i);
    const qint64 before = doc.undoAccountedBytes();
    doc.selectAll();
    doc.deleteSelection();
    const qint64 step = doc.undoAccountedBytes() - before;
    // The deleted data is 1000 * 2 = 2000 bytes, and each of the 1000 bursts adds a record.
    QVERIFY2(step >= 2000 + 1000 * qint64(sizeof(HexArrivalTimes::Record)),
             qPrintable(QString::number(step)));
    // The step alone is larger than this bound, yet the newest step must survive it and stay
    // undoable.
    doc.setMaxUndo(4096);
    QCOMPARE(doc.undoAccountedBytes(), step); // only the newest step stays
    doc.undo();
    // Byte 1999 ends the last burst, i = 999, received at 10 + 999 = 1009.
    QCOMPARE(doc.arrivalTimes().lookup(1999)->time, 1009);
}

QTEST_GUILESS_MAIN(TestHexDocumentTimes)
#include "tst_hexdocument_times.moc"
