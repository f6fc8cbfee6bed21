// HexDocument search: prepared search bytes, find bytes and a replace-all loop.

#include "hexview/hexdocument.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

namespace {

// A document holding `data` whose gap sits at `gapAt` (an edit there leaves it behind).
void loadWithGap(HexDocument& doc, const QByteArray& data, qint64 gapAt) {
    // Appending first and then overwriting one byte with itself moves the gap without altering the
    // contents, so expected offsets can be read straight from `data`. With `gapAt` at 0, or at or
    // past the end, no edit is made and the gap stays wherever the append left it.
    doc.appendBytes(data.constData(), data.size());
    if (gapAt > 0 && gapAt < data.size()) {
        // Selection ends are inclusive, so equal start and end select exactly one byte, the one
        // just before `gapAt`.
        doc.setSelectionStart(gapAt - 1);
        doc.setSelectionEnd(gapAt - 1);
        doc.replaceSelection(data.mid(gapAt - 1, 1));
    }
}

} // namespace

// Exercises searching, replacing and converting in HexDocument. A slot ending in `_data` fills the
// rows that its namesake fetches by column name, so the column strings and the QFETCH names must
// agree. Each test builds its own document, so no state passes from one slot to another and their
// order does not matter.
class TestHexDocumentSearch : public QObject {
    Q_OBJECT
private slots:
    void findBytes_data();
    void findBytes();
    void findAcrossGap_data();
    void findAcrossGap();
    void ignoreCaseUsesTable_data();
    void ignoreCaseUsesTable();
    void ignoreCaseThroughTranslation();
    void prepareSearchBytes_data();
    void prepareSearchBytes();
    void replaceAllLoop_data();
    void replaceAllLoop();
    void preparedSearchCarriesItsOwnTable();
    void longFoldedPatternsMatchNaiveSearch();
    void repetitiveFoldedPatternIsLinear();
    void waitCursorOnlyForLongSearches();
    void replaceMatchesTellsTheViewOnce();
    void convertRoundTrips_data();
    void convertRoundTrips();
    void convertDosUmlaut();
};

void TestHexDocumentSearch::findBytes_data() {
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("pattern");
    QTest::addColumn<qint64>("first");
    QTest::addColumn<qint64>("last");
    QTest::addColumn<qint64>("found");
    QTest::newRow("simple") << QByteArray("banana") << QByteArray("na") << qint64(0) << qint64(5)
                            << qint64(2);
    // Start 3 lies inside the match at 2..3, so the next one, at 4..5, is the answer.
    QTest::newRow("from after") << QByteArray("banana") << QByteArray("na") << qint64(3) << qint64(5)
                                << qint64(4);
    QTest::newRow("no wrap") << QByteArray("banana") << QByteArray("ba") << qint64(1) << qint64(5)
                             << qint64(-1);
    // `last` may lie beyond the data: 999 behaves like 5, the final index.
    QTest::newRow("last clamped") << QByteArray("banana") << QByteArray("na") << qint64(3) << qint64(999)
                                  << qint64(4);
    // `last` bounds the whole match and not just its first byte: "na" at 4 would end at 5, one
    // past the allowed 4.
    QTest::newRow("must end by last")
        << QByteArray("banana") << QByteArray("na") << qint64(3) << qint64(4) << qint64(-1);
    // Start 1 gives the match at 1..2 even though it shares a byte with the one at 0..1; the
    // search keeps no memory of earlier matches.
    QTest::newRow("overlap") << QByteArray("aaa") << QByteArray("aa") << qint64(1) << qint64(2) << qint64(1);
    QTest::newRow("empty pattern") << QByteArray("abc") << QByteArray() << qint64(0) << qint64(2)
                                   << qint64(-1);
    QTest::newRow("range shorter") << QByteArray("abc") << QByteArray("abcd") << qint64(0) << qint64(2)
                                   << qint64(-1);
    // With no data even `last` = 0 is past the end, and the search has to report -1 without
    // reading a byte.
    QTest::newRow("empty data") << QByteArray() << QByteArray("a") << qint64(0) << qint64(0) << qint64(-1);
    // The explicit sizes keep the embedded zeros, which would otherwise end the literals. The zero
    // at 1 is followed by another zero, so that candidate fails and the match starts at 2.
    QTest::newRow("zero bytes") << QByteArray("a\0\0b", 4) << QByteArray("\0b", 2) << qint64(0) << qint64(3)
                                << qint64(2);
    // A negative start is taken as 0 and is not an error.
    QTest::newRow("first negative") << QByteArray("abc") << QByteArray("a") << qint64(-5) << qint64(2)
                                    << qint64(0);
}

void TestHexDocumentSearch::findBytes() {
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, pattern);
    QFETCH(qint64, first);
    QFETCH(qint64, last);
    QFETCH(qint64, found);
    HexDocument doc;
    doc.appendBytes(data.constData(), data.size());
    QCOMPARE(doc.findBytes(pattern, first, last, false), found);
    QCOMPARE(doc.findBytes(pattern, first, last, true), found); // lower-case data, same result
}

// The gaps at 7, 8 and 9 split the match, 6 and 10 touch its two ends, and 0 makes `loadWithGap`
// skip its edit, which covers a document that was only appended to.
void TestHexDocumentSearch::findAcrossGap_data() {
    QTest::addColumn<qint64>("gapAt");
    QTest::addColumn<qint64>("first");
    QTest::addColumn<bool>("ignoreCase");
    // "xyzxyzWXYZxyz": the match WXYZ is at 6..9
    for (bool ignoreCase : {false, true})
        for (qint64 gap : {0, 5, 6, 7, 8, 9, 10, 12})
            QTest::addRow("gap %lld%s", gap, ignoreCase ? " nocase" : "") << gap << qint64(0) << ignoreCase;
    // Start 7 is already past the W at 6, so the remaining "XYZ" must not count as a match, even
    // with the gap at 8 in the middle of it.
    QTest::newRow("start inside match straddle") << qint64(8) << qint64(7) << false;
}

void TestHexDocumentSearch::findAcrossGap() {
    QFETCH(qint64, gapAt);
    QFETCH(qint64, first);
    QFETCH(bool, ignoreCase);
    HexDocument doc;
    loadWithGap(doc, "xyzxyzWXYZxyz", gapAt);
    doc.prepareSearchBytes({}, false, false);
    // Folding is applied to the data and not to the pattern, so the caller has to hand over a
    // pattern that is already lower-case.
    const QByteArray pattern = ignoreCase ? "wxyz" : "WXYZ";
    QCOMPARE(doc.findBytes(pattern, first, 12, ignoreCase), first <= 6 ? qint64(6) : qint64(-1));
    // This match lies at 2..3, in lower-case data, so both modes must agree on it wherever the gap
    // is.
    QCOMPARE(doc.findBytes("zx", 0, 12, ignoreCase), qint64(2));
    // "Zx" at 9 matches only when the data is lower-cased.
    QCOMPARE(doc.findBytes("zx", 3, 12, ignoreCase), ignoreCase ? qint64(9) : qint64(-1));
}

// These rows fix the contract of the case-blind search: data bytes go through the lower-case
// table, pattern bytes are compared as they come.
void TestHexDocumentSearch::ignoreCaseUsesTable_data() {
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("pattern");
    QTest::addColumn<qint64>("found");
    QTest::newRow("upper data") << QByteArray("xxABC") << QByteArray("abc") << qint64(2);
    QTest::newRow("mixed data") << QByteArray("xxaBc") << QByteArray("abc") << qint64(2);
    // The pattern byte is used unchanged: an upper-case pattern never matches.
    QTest::newRow("upper pattern") << QByteArray("xxABC") << QByteArray("ABC") << qint64(-1);
    QTest::newRow("hex 41 finds 61") << QByteArray("zza") << QByteArray("a") << qint64(2);
    // Folding reaches beyond ASCII: C4 in the data becomes E4 and so equals the pattern byte.
    QTest::newRow("ansi umlaut") << QByteArray("x\xC4y") << QByteArray("\xE4") << qint64(1);
    QTest::newRow("many candidates") << QByteArray("xxxxab") << QByteArray("ab") << qint64(4);
}

// The result of `prepareSearchBytes` is dropped and the row's own pattern goes to `findBytes`.
// That is why "ABC" stays upper-case here and finds nothing, although preparing it would have
// given "abc".
void TestHexDocumentSearch::ignoreCaseUsesTable() {
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, pattern);
    QFETCH(qint64, found);
    HexDocument doc;
    doc.appendBytes(data.constData(), data.size());
    doc.prepareSearchBytes(pattern, true, true);
    QCOMPARE(doc.findBytes(pattern, 0, data.size() - 1, true), found);
}

void TestHexDocumentSearch::ignoreCaseThroughTranslation() {
    // Under EBCDIC the data holds C1 ("A"); the search text "a" encodes to 81.
    HexDocument doc;
    doc.appendBytes("\x40\xC1", 2);
    // The translation has to be set before the search is prepared, because both the encoding of
    // the text and its lower-casing depend on it.
    doc.changeDisplay([&](HexDisplaySettings& s) { s.setTranslation(tkBCD); });
    const QByteArray bytes = doc.prepareSearchBytes("A", true, true);
    QCOMPARE(bytes,
             QByteArray(1, char(translation::encode(tkBCD, 'a', *CustomTranslationTables::identity()))));
    // C1 in the data folds to 81 and matches at 1. The exact search that follows looks for 81
    // itself, which the data does not contain, hence -1.
    QCOMPARE(doc.findBytes(bytes, 0, 1, true), qint64(1));
    QCOMPARE(doc.findBytes(bytes, 0, 1, false), qint64(-1));
}

// `isText` decides whether the translation and the Unicode setting apply to the bytes, while
// `ignoreCase` lowers them in either case. The rows switch these on separately so that a failure
// points at one step.
void TestHexDocumentSearch::prepareSearchBytes_data() {
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("ignoreCase");
    QTest::addColumn<bool>("isText");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("unicode"); // 0 off, 1 little endian, 2 big endian
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("as is") << QByteArray("AbC") << false << true << int(tkAsIs) << 0 << QByteArray("AbC");
    QTest::newRow("lower") << QByteArray("AbC") << true << true << int(tkAsIs) << 0 << QByteArray("abc");
    // Lower-casing also applies to hex input: 41 becomes 61 and C4 becomes E4.
    QTest::newRow("hex lowered too") << QByteArray("\x41\xC4") << true << false << int(tkAsIs) << 0
                                     << QByteArray("\x61\xE4");
    // The same byte under the same translation gives two results: as hex it stays 41, as text it
    // is encoded to C1 in the next row.
    QTest::newRow("hex not encoded") << QByteArray("A") << false << false << int(tkBCD) << 0
                                     << QByteArray("A");
    QTest::newRow("text encoded") << QByteArray("A") << false << true << int(tkBCD) << 0
                                  << QByteArray("\xC1");
    // Each character becomes two bytes, low byte first here and high byte first in the next row.
    // The size argument keeps the zero byte in the expected value.
    QTest::newRow("unicode le") << QByteArray("A") << false << true << int(tkAsIs) << 1
                                << QByteArray("A\0", 2);
    QTest::newRow("unicode be") << QByteArray("A") << false << true << int(tkAsIs) << 2
                                << QByteArray("\0A", 2);
    // Text bytes are mapped to their Unicode characters and not merely padded with a zero: 80 is
    // the euro sign, U+20AC, stored as AC 20.
    QTest::newRow("unicode euro") << QByteArray("\x80") << false << true << int(tkAsIs) << 1
                                  << QByteArray("\xAC\x20");
    // Hex input stays one byte long even while the document shows Unicode.
    QTest::newRow("unicode hex untouched")
        << QByteArray("A") << false << false << int(tkAsIs) << 1 << QByteArray("A");
}

void TestHexDocumentSearch::prepareSearchBytes() {
    QFETCH(QByteArray, data);
    QFETCH(bool, ignoreCase);
    QFETCH(bool, isText);
    QFETCH(int, kind);
    QFETCH(int, unicode);
    QFETCH(QByteArray, expected);
    HexDocument doc;
    doc.changeDisplay([&](HexDisplaySettings& s) { s.setTranslation(THexTranslationKind(kind)); });
    // Row value 0 leaves the Unicode settings as a new document has them; 1 and 2 both turn
    // Unicode on and differ only in byte order.
    if (unicode) {
        doc.changeDisplay([&](HexDisplaySettings& s) { s.setUnicodeChars(true); });
        doc.changeDisplay([&](HexDisplaySettings& s) { s.setUnicodeBigEndian(unicode == 2); });
    }
    QCOMPARE(doc.prepareSearchBytes(data, ignoreCase, isText).toHex(), expected.toHex());
}

void TestHexDocumentSearch::replaceAllLoop_data() {
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("search");
    QTest::addColumn<QByteArray>("replacement");
    QTest::addColumn<QByteArray>("result");
    QTest::addColumn<int>("count");
    QTest::newRow("banana") << QByteArray("banana") << QByteArray("n") << QByteArray("m")
                            << QByteArray("bamama") << 2;
    // The replacement contains the search byte, so a loop that resumed inside it would replace its
    // own output without end.
    QTest::newRow("growing") << QByteArray("banana") << QByteArray("n") << QByteArray("nn")
                             << QByteArray("bannanna") << 2;
    // Deleting leaves the next candidate at the same offset, so the two leading A's are both found
    // at 0 and the last one at 1.
    QTest::newRow("delete") << QByteArray("AABA") << QByteArray("A") << QByteArray() << QByteArray("B") << 3;
    QTest::newRow("none") << QByteArray("abc") << QByteArray("x") << QByteArray("y") << QByteArray("abc")
                          << 0;
}

// The loop a Replace All runs: find, select, replace, continue behind the replacement.
void TestHexDocumentSearch::replaceAllLoop() {
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, search);
    QFETCH(QByteArray, replacement);
    QFETCH(QByteArray, result);
    QFETCH(int, count);
    HexDocument doc;
    doc.appendBytes(data.constData(), data.size());
    int replaced = 0;
    qint64 start = 0;
    for (;;) {
        // The last index is worked out anew on each pass, because a replacement may lengthen or
        // shorten the document.
        const qint64 index = doc.findBytes(search, start, doc.dataLength() - 1, false);
        if (index < 0) break;
        ++replaced;
        doc.setSelectionStart(index);
        // The end is inclusive, hence the -1.
        doc.setSelectionEnd(index + search.size() - 1);
        // An empty replacement takes the delete path; otherwise the selection is swapped for the
        // new bytes.
        replacement.isEmpty() ? doc.deleteSelection() : doc.replaceSelection(replacement);
        // In the "growing" row the first match is at 2, so the search resumes at 4, behind "nn".
        // It finds the second "n" at 5, resumes at 7 and ends with a count of 2.
        start = index + replacement.size();
    }
    QCOMPARE(doc.wholeData(), result);
    QCOMPARE(replaced, count);
    for (int i = 0; i < count; ++i)
        doc.undo(); // each replacement is its own step
    QCOMPARE(doc.wholeData(), data);
}

void TestHexDocumentSearch::preparedSearchCarriesItsOwnTable() {
    // A search prepared under EBCDIC keeps folding through EBCDIC after the view changes, and
    // a search by pattern needs no earlier preparation.
    HexDocument doc;
    const QByteArray data("\x40\xC1\x41", 3);
    doc.appendBytes(data.constData(), data.size());
    doc.changeDisplay([&](HexDisplaySettings& s) { s.setTranslation(tkBCD); });
    // The returned object holds the folding table as well as the bytes, which lets it outlive the
    // change of translation on the next line.
    const HexPreparedSearch ebcdic = doc.prepareSearch("A", true, true);
    doc.changeDisplay([&](HexDisplaySettings& s) { s.setTranslation(tkAsIs); });
    // Folding with the EBCDIC table turns C1 into 81 at offset 1. The plain table would leave no
    // 81 in this data.
    QCOMPARE(doc.findBytes(ebcdic, 0, 2), qint64(1));
    HexDocument fresh;
    fresh.appendBytes(data.constData(), data.size());
    // A new document folds 41 to 61, so the same bytes now match at 2 and the C1 at 1 is passed
    // over.
    QCOMPARE(fresh.findBytes("a", 0, 2, true), qint64(2));
}

// Compares `findBytes` with a plain double loop on random data, which checks the reported offset
// and not merely that some match was found.
void TestHexDocumentSearch::longFoldedPatternsMatchNaiveSearch() {
    // The fixed seed repeats the same 40 rounds on each run, so a failing round can be reproduced.
    QRandomGenerator random(7);
    // The lambda runs at once, and the const reference extends the life of the value it returns to
    // the end of the test, although the temporary document is gone by then.
    const auto& lower = [] {
        HexDocument table;
        return table.prepareSearch({}, true, false).lowerCase;
    }();
    for (int round = 0; round < 40; ++round) {
        // A small alphabet of both cases makes near misses common.
        QByteArray data(4000 + random.bounded(4000), Qt::Uninitialized);
        for (char& c : data)
            c = "aAbB"[random.bounded(4)];
        // Pattern lengths run from 65 to 184.
        const int m = 65 + random.bounded(120);
        const qint64 at = random.bounded(int(data.size() - m));
        QByteArray pattern = data.mid(at, m);
        // The pattern was cut from mixed-case data and must be folded first, since the search
        // folds only the data.
        for (char& c : pattern)
            c = char(lower[uint8_t(c)]);
        HexDocument doc;
        loadWithGap(doc, data, random.bounded(int(data.size())));
        // `first` is at most `at`, so at least one match exists in each round. The expected offset
        // may still be smaller than `at` if the pattern happens to occur earlier.
        const qint64 first = random.bounded(int(at + 1));
        qint64 expected = -1;
        for (qint64 i = first; expected < 0 && i + m <= data.size(); ++i) {
            bool same = true;
            for (int k = 0; same && k < m; ++k)
                same = lower[uint8_t(data[i + k])] == uint8_t(pattern[k]);
            if (same) expected = i;
        }
        // The gap sits at a random place, so it can fall before, inside or behind the match.
        QCOMPARE(doc.findBytes(pattern, first, data.size() - 1, true), expected);
    }
}

void TestHexDocumentSearch::repetitiveFoldedPatternIsLinear() {
    // 8 MiB of "a" against 64 KiB of "a" ending in "b": a byte-by-byte check at every start
    // would compare 2^39 bytes; the search must finish (and find nothing) at once.
    HexDocument doc;
    // Upper-case data against a lower-case pattern: the two can agree only through folding.
    const QByteArray data(8 << 20, 'A');
    doc.appendBytes(data.constData(), data.size());
    QByteArray pattern(64 << 10, 'a');
    // Only the last byte differs, so a comparison from the front would pass 65,535 equal bytes
    // before failing. No time limit is asserted; a quadratic search would show up as a test that
    // hardly ends.
    pattern.back() = 'b';
    QCOMPARE(doc.findBytes(pattern, 0, data.size() - 1, true), qint64(-1));
    pattern.back() = 'a';
    // Now each start with enough data behind it matches, so the answer must be the requested start
    // itself.
    QCOMPARE(doc.findBytes(pattern, 5, data.size() - 1, true), qint64(5));
}

void TestHexDocumentSearch::waitCursorOnlyForLongSearches() {
    HexDocument doc;
    QByteArray data(40 << 20, 'x');
    data[100] = 'y';
    data[data.size() - 2] = 'y';
    doc.appendBytes(data.constData(), data.size());
    // The spy is attached after loading, so signals from the append are not counted.
    QSignalSpy busy(&doc, &HexDocument::busyChanged);
    QCOMPARE(doc.findBytes("y", 0, data.size() - 1, false), qint64(100));
    QCOMPARE(busy.size(), 0); // a near match does not flicker the cursor
    // Starting at 101 skips the near match and forces a run through almost 40 MiB, which must give
    // exactly two signals.
    QCOMPARE(doc.findBytes("y", 101, data.size() - 1, false), qint64(data.size() - 2));
    QCOMPARE(busy.size(), 2);
    // A match straddling the end of the quiet stretch is found too.
    const qint64 straddle = 101 + (qint64(16) << 20) - 1;
    doc.setSelectionStart(straddle);
    doc.setSelectionEnd(straddle + 1);
    // Two bytes replace two bytes, so the length and the other offsets stay as they were. The data
    // holds no other "z", which leaves a single possible answer.
    doc.replaceSelection("zz");
    QCOMPARE(doc.findBytes("zz", 101, data.size() - 1, false), straddle);
}

void TestHexDocumentSearch::replaceMatchesTellsTheViewOnce() {
    HexDocument doc;
    const QByteArray data = QByteArray("ab").repeated(1000);
    doc.appendBytes(data.constData(), data.size());
    // Both spies are created after the append, so they count only what the replacement emits.
    QSignalSpy changed(&doc, &HexDocument::dataChanged);
    QSignalSpy caret(&doc, &HexDocument::caretChanged);
    QList<qint64> reported;
    // The fourth argument asks for all matches from offset 0 on; the callback collects one offset
    // per replacement.
    const qint64 count = doc.replaceMatches(doc.prepareSearch("b", false, false), "cd", 0, true,
                                            [&](qint64 i) { reported << i; });
    QCOMPARE(count, qint64(1000));
    QCOMPARE(doc.wholeData(), QByteArray("acd").repeated(1000));
    // The matches lay at 1, 3, ... 1999 in 2000 bytes, and the result is 3000 bytes long. The
    // change therefore starts at 1 and covers 1999 old and 2999 new bytes.
    QCOMPARE(changed.size(), 1);
    // One change from the first match to the end of the last, each "b" now "cd".
    QCOMPARE(changed.at(0).at(0).value<HexChange>(), (HexChange{1, 1999, 2999}));
    QCOMPARE(caret.size(), 1);
    QCOMPARE(reported.size(), 1000);
    // Offsets are reported in the document as it grows: the thousandth match is at 999 * 3 + 1 =
    // 2998, not at its old place 1999.
    QCOMPARE(reported.last(), qint64(2998));
    QCOMPARE(doc.caretPosition(), qint64(2998)); // on the last replacement, nothing selected
    QVERIFY(!doc.caret().hasSelection());
    QVERIFY(doc.isChanged());
    // A single replace takes the first match at or after the start only.
    QCOMPARE(doc.replaceMatches(doc.prepareSearch("cd", false, false), "", 4, false), qint64(1));
    // The "cd" at 1 lies before start 4 and stays. The one at 4..5 is removed, which leaves "acda"
    // followed directly by the next "acd".
    QCOMPARE(doc.wholeData().left(9), QByteArray("acdaacdac"));
}

void TestHexDocumentSearch::convertRoundTrips_data() {
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    // Takes each ordered pair of different kinds, so both directions of a conversion get a row of
    // their own.
    for (int from = 0; from < TranslationKindCount; ++from)
        for (int to = 0; to < TranslationKindCount; ++to)
            if (from != to)
                QTest::addRow("%s to %s", qPrintable(TranslationShortNames[size_t(from)]),
                              qPrintable(TranslationShortNames[size_t(to)]))
                    << from << to;
}

void TestHexDocumentSearch::convertRoundTrips() {
    QFETCH(int, from);
    QFETCH(int, to);
    const auto a = THexTranslationKind(from);
    const auto b = THexTranslationKind(to);
    // Every byte whose character the other kind can hold comes back unchanged; undo restores
    // everything, whatever the kinds could hold.
    const CustomTranslationTables& custom = *CustomTranslationTables::identity();
    QByteArray data;
    // Keeps a byte only if kind `a` encodes its character back to the same byte and kind `b` can
    // hold that character. Bytes sharing a character with another one drop out, because only one
    // of them can come back.
    for (int i = 0; i < 256; ++i) {
        const uint8_t shown = translation::decode(a, uint8_t(i), custom);
        if (translation::encode(a, shown, custom) == i &&
            translation::decode(b, translation::encode(b, shown, custom), custom) == shown)
            data.append(char(i));
    }
    // Guards against a filter that rejects nearly everything and would let the round trip pass on
    // almost no data. It also ensures that the gap at 100 lies inside the converted range.
    QVERIFY(data.size() >= 128);
    // These three bytes bypass the filter. They stand behind the first range, so the round trip
    // must leave them alone, and the later conversion of the whole document includes them.
    const QByteArray all = data + QByteArray("\x00\xFF\x80", 3);
    HexDocument doc;
    loadWithGap(doc, all, 100);
    doc.convertRange(0, data.size() - 1, a, b);
    doc.convertRange(0, data.size() - 1, b, a);
    QCOMPARE(doc.wholeData().toHex(' '), all.toHex(' '));
    // This conversion may lose information, so only undo, and not a conversion back, is expected
    // to restore the bytes; a single step has to do it.
    doc.convertRange(0, all.size() - 1, a, b);
    doc.undo();
    QCOMPARE(doc.wholeData().toHex(' '), all.toHex(' '));
}

void TestHexDocumentSearch::convertDosUmlaut() {
    HexDocument doc;
    doc.appendBytes("\xC4", 1);
    // First and last are inclusive, so 0, 0 converts exactly one byte.
    doc.convertRange(0, 0, tkAsIs, tkDos8);
    QCOMPARE(uint8_t(doc.byteAt(0)), uint8_t(0x8E)); // the OEM code of the A umlaut
}

// Runs the slots under a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestHexDocumentSearch)
#include "tst_hexdocument_search.moc"
