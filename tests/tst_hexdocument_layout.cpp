// HexDocument layout settings, derived layout, caret and selection rules.

#include "hexview/hexdocument.h"
#include "hexview/hexerror.h"
#include "testsupport.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// Drives a HexDocument through its setters and compares what it then reports with fixed
// expectations. Where a test has a table, Qt Test runs it once per row of the slot with the same
// name plus _data, and QFETCH reads the columns. Each run builds its own HexDocument, so nothing
// carries over between rows. Display settings go through changeDisplay, and the order of those
// calls matters, because a setting is checked against the ones already in force. A change that may
// be turned down is wrapped in refusal, which gives the message text, or an empty string when the
// change was taken.
void fill(HexDocument& doc, qint64 count, char value = 'a') {
    // The temporary array lives until the call returns, so the pointer stays valid. A count of 0
    // appends nothing, which is how the rows for empty data use it.
    doc.appendBytes(QByteArray(count, value).constData(), count);
}

} // namespace

// Qt Test finds tests by slot name, so a renamed test needs its _data slot renamed with it;
// otherwise QFETCH finds no columns.
class TestHexDocumentLayout : public QObject {
    Q_OBJECT
private slots:
    void bytesPerRowAndColumn_data();
    void bytesPerRowAndColumn();
    void bytesPerUnit_data();
    void bytesPerUnit();
    void unicodeModeChecksInOrder_data();
    void unicodeModeChecksInOrder();
    void unicodeModeSwitchesUnitAndTranslation();
    void translationRefusedInUnicodeMode();
    void rulerNumberBase_data();
    void rulerNumberBase();
    void offsetFormatFailureKeepsPrevious();
    void offsetFormatUnitFollowsLayout();
    void offsetTextExamples_data();
    void offsetTextExamples();
    void offsetTextFallback();
    void offsetTextWidthZero_data();
    void offsetTextWidthZero();
    void autoWidthWithRowsOf256();
    void autoWidthSteps_data();
    void autoWidthSteps();
    void rowCountWithAppendRow_data();
    void rowCountWithAppendRow();
    void effectiveInsertMode_data();
    void effectiveInsertMode();
    void displayedCharacters();
    void displayedUnicodeCharacters();
    void selectionStartAndEnd();
    void selectionRefusals_data();
    void selectionRefusals();
    void selectionWidenedToUnits_data();
    void selectionWidenedToUnits();
    void unitChangeClearsUnevenSelection();
    void selectAll();
    void moveCaret_data();
    void moveCaret();
    void caretClampedToCells();
};

void TestHexDocumentLayout::bytesPerRowAndColumn_data() {
    QTest::addColumn<bool>("column");
    QTest::addColumn<bool>("unicode");
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("accepted");
    // Both setters go through the same seven cases, so they share the range 1 to 256 and the
    // demand for an even number in unicode mode, where 7 is refused and 8 is taken.
    for (bool column : {false, true}) {
        const char* name = column ? "column" : "row";
        QTest::addRow("%s 0", name) << column << false << 0 << false;
        QTest::addRow("%s 1", name) << column << false << 1 << true;
        QTest::addRow("%s 256", name) << column << false << 256 << true;
        QTest::addRow("%s 257", name) << column << false << 257 << false;
        QTest::addRow("%s -1", name) << column << false << -1 << false;
        QTest::addRow("%s odd unicode", name) << column << true << 7 << false;
        QTest::addRow("%s even unicode", name) << column << true << 8 << true;
    }
}

void TestHexDocumentLayout::bytesPerRowAndColumn() {
    QFETCH(bool, column);
    QFETCH(bool, unicode);
    QFETCH(int, value);
    QFETCH(bool, accepted);
    HexDocument doc;
    // The mode must be on before the value is tried, since whether an odd number is allowed
    // depends on it.
    doc.changeDisplay([&](HexDisplaySettings& s) { s.setUnicodeChars(unicode); });
    // Read after the mode switch, so that the comparison for a refused value sees only the effect
    // of the refused call.
    const int before = column ? doc.display().bytesPerColumn() : doc.display().bytesPerRow();
    const QString message = refusal([&] {
        doc.changeDisplay(
            [&](HexDisplaySettings& s) { column ? s.setBytesPerColumn(value) : s.setBytesPerRow(value); });
    });
    const int after = column ? doc.display().bytesPerColumn() : doc.display().bytesPerRow();
    if (accepted) {
        QCOMPARE(message, QString());
        QCOMPARE(after, value);
    } else {
        // The texts are compared exactly. The one for rows speaks of a line, although the setter
        // speaks of a row.
        QCOMPARE(message, column ? QStringLiteral("Invalid bytes per column argument")
                                 : QStringLiteral("Invalid bytes per line argument"));
        // A refused change must leave the earlier value in force.
        QCOMPARE(after, before);
    }
}

void TestHexDocumentLayout::bytesPerUnit_data() {
    QTest::addColumn<bool>("unicode");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("message");
    // The place marker takes the refused number, so 3 gives "Invalid bytes per unit value 3,
    // allowed: 1,2,4,8".
    const QString invalid = QStringLiteral("Invalid bytes per unit value %1, allowed: 1,2,4,8");
    for (int v : {1, 2, 4, 8})
        QTest::addRow("%d", v) << false << v << QString();
    // These are the gaps between the allowed powers of two, the next power above them, zero and a
    // negative number.
    for (int v : {0, 3, 5, 6, 7, 16, -1})
        QTest::addRow("bad %d", v) << false << v << invalid.arg(v);
    // Unicode mode has already set the unit to 2, so asking for 2 again is no error.
    QTest::newRow("unicode 2 unchanged") << true << 2 << QString();
    QTest::newRow("unicode 4") << true << 4
                               << QStringLiteral("BytesPerUnit must be set to 2 in unicode mode");
    // The unicode rule is tested before the value rule.
    QTest::newRow("unicode 3") << true << 3
                               << QStringLiteral("BytesPerUnit must be set to 2 in unicode mode");
}

void TestHexDocumentLayout::bytesPerUnit() {
    QFETCH(bool, unicode);
    QFETCH(int, value);
    QFETCH(QString, message);
    HexDocument doc;
    doc.changeDisplay([&](HexDisplaySettings& s) { s.setUnicodeChars(unicode); });
    // In the unicode rows this is 2, and it must still be 2 after 4 or 3 has been refused.
    const int before = doc.display().bytesPerUnit();
    QCOMPARE(refusal([&] { doc.changeDisplay([&](HexDisplaySettings& s) { s.setBytesPerUnit(value); }); }),
             message);
    // An empty expected message doubles as the sign that the value was accepted.
    QCOMPARE(doc.display().bytesPerUnit(), message.isEmpty() ? value : before);
}

void TestHexDocumentLayout::unicodeModeChecksInOrder_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("message");
    // Each row repairs one more problem than the row before. With 15, 3 and 15 everything is odd
    // and the row length is reported; with 16, 3 and 15 the column is; with 16, 2 and 15 only the
    // data length is left to complain about.
    QTest::newRow("all odd") << 15 << 3 << 15 << QStringLiteral("Invalid bytes per line argument");
    QTest::newRow("column and length odd")
        << 16 << 3 << 15 << QStringLiteral("Invalid bytes per column argument");
    QTest::newRow("length odd") << 16 << 2 << 15
                                << QStringLiteral("Cannot use unicode mode with odd-sized files");
    QTest::newRow("all even") << 16 << 2 << 16 << QString();
    // A length of zero counts as even, so an empty document can enter unicode mode.
    QTest::newRow("empty") << 16 << 2 << 0 << QString();
}

void TestHexDocumentLayout::unicodeModeChecksInOrder() {
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(int, length);
    QFETCH(QString, message);
    HexDocument doc;
    // Row and column are set while unicode mode is still off, because in that mode the setters
    // would refuse 15 and 3 themselves and the switch would never be tested.
    doc.changeDisplay([&](HexDisplaySettings& s) { s.setBytesPerRow(row); });
    doc.changeDisplay([&](HexDisplaySettings& s) { s.setBytesPerColumn(column); });
    fill(doc, length);
    QCOMPARE(refusal([&] { doc.changeDisplay([&](HexDisplaySettings& s) { s.setUnicodeChars(true); }); }),
             message);
    // The switch is all or nothing: after any of the three messages the mode is still off.
    QCOMPARE(doc.display().unicodeChars(), message.isEmpty());
}

void TestHexDocumentLayout::unicodeModeSwitchesUnitAndTranslation() {
    HexDocument doc;
    fill(doc, 16);
    // Translation and unit get values that unicode mode would refuse, so they must be set before
    // it. The switch then overwrites both instead of refusing.
    doc.changeDisplay([&](HexDisplaySettings& s) { s.setTranslation(tkDos8); });
    doc.changeDisplay([&](HexDisplaySettings& s) { s.setBytesPerUnit(4); });
    doc.changeDisplay([&](HexDisplaySettings& s) { s.setUnicodeChars(true); });
    QCOMPARE(doc.display().translation(), tkAsIs);
    QCOMPARE(doc.display().bytesPerUnit(), 2);
    doc.changeDisplay([&](HexDisplaySettings& s) { s.setUnicodeChars(false); });
    // Leaving unicode mode sets the unit to 1; the 4 from before the switch does not come back.
    QCOMPARE(doc.display().bytesPerUnit(), 1);
}

void TestHexDocumentLayout::translationRefusedInUnicodeMode() {
    HexDocument doc;
    doc.changeDisplay([&](HexDisplaySettings& s) { s.setUnicodeChars(true); });
    QCOMPARE(refusal([&] { doc.changeDisplay([&](HexDisplaySettings& s) { s.setTranslation(tkMac); }); }),
             QStringLiteral("Translations cannot be used in unicode mode"));
    QCOMPARE(doc.display().translation(), tkAsIs);
    // Setting the translation that unicode mode itself uses is accepted, so code that writes this
    // setting unchanged gets no error.
    QCOMPARE(refusal([&] { doc.changeDisplay([&](HexDisplaySettings& s) { s.setTranslation(tkAsIs); }); }),
             QString());
}

void TestHexDocumentLayout::rulerNumberBase_data() {
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("stored");
    QTest::newRow("2") << 2 << 2;
    QTest::newRow("10") << 10 << 10;
    QTest::newRow("16") << 16 << 16;
    // A base outside 2 to 16 is not refused but stored as 16, unlike the row and unit settings,
    // which keep their old value and give a message.
    QTest::newRow("1") << 1 << 16;
    QTest::newRow("17") << 17 << 16;
    QTest::newRow("0") << 0 << 16;
}

void TestHexDocumentLayout::rulerNumberBase() {
    QFETCH(int, value);
    QFETCH(int, stored);
    HexDocument doc;
    // Starting from 8 makes the result clear: a stored 16 must come from the second call and
    // cannot be a value that was left standing.
    doc.changeDisplay([&](HexDisplaySettings& s) { s.setRulerNumberBase(8); });
    doc.changeDisplay([&](HexDisplaySettings& s) { s.setRulerNumberBase(value); });
    QCOMPARE(doc.display().rulerNumberBase(), stored);
}

void TestHexDocumentLayout::offsetFormatFailureKeepsPrevious() {
    HexDocument doc;
    // The number before the colon is the base, itself written in hexadecimal: "a" means ten, so
    // position 240 reads "240".
    doc.changeDisplay([&](HexDisplaySettings& s) { s.setOffsetFormat(QStringLiteral("a:|")); });
    fill(doc, 300);
    const QString before = doc.offsetText(240);
    // Two kinds of bad format are tried: a base of 1, and a format without the closing bar. Only
    // the fact of a refusal is checked here, not its wording.
    QVERIFY(!refusal([&] {
                 doc.changeDisplay([&](HexDisplaySettings& s) { s.setOffsetFormat(QStringLiteral("1:|")); });
             }).isEmpty());
    QVERIFY(!refusal([&] {
                 doc.changeDisplay([&](HexDisplaySettings& s) { s.setOffsetFormat(QStringLiteral("10:")); });
             }).isEmpty());
    QCOMPARE(doc.display().offsetFormat(), QStringLiteral("a:|"));
    // Comparing the produced text as well as the stored string catches a failed attempt that left
    // its parsed parts half replaced.
    QCOMPARE(doc.offsetText(240), before);
    QCOMPARE(before, QStringLiteral("240"));
}

void TestHexDocumentLayout::offsetFormatUnitFollowsLayout() {
    HexDocument doc;
    doc.changeDisplay([&](HexDisplaySettings& s) { s.setHexLowerCase(true); });
    // The r before the percent sign takes the row length as the offset unit. It is 16 here, and a
    // new format is checked against the allowed units, so it is refused.
    QCOMPARE(refusal([&] {
                 doc.changeDisplay(
                     [&](HexDisplaySettings& s) { s.setOffsetFormat(QStringLiteral("r%-!10:0x|")); });
             }),
             QStringLiteral("Invalid bytes per unit value 16, allowed: 1,2,4,8"));
    // With rows of 8 the same format passes, because 8 is an allowed unit. The row length must
    // therefore be set before the format.
    doc.changeDisplay([&](HexDisplaySettings& s) { s.setBytesPerRow(8); });
    doc.changeDisplay([&](HexDisplaySettings& s) { s.setOffsetFormat(QStringLiteral("r%-!10:0x|")); });
    doc.changeDisplay([&](HexDisplaySettings& s) {
        s.setBytesPerRow(16);
    }); // no check after acceptance: offsets now count rows of 16
    fill(doc, 64);
    // 32 / 16 is 2. One digit is enough, because the append row at 64 / 16 is only 4.
    QCOMPARE(doc.offsetText(32), QStringLiteral("0x2"));

    // With nothing before the percent sign the offsets follow the current bytes per unit, so the
    // later change to 4 turns position 32 into 8.
    doc.changeDisplay([&](HexDisplaySettings& s) { s.setOffsetFormat(QStringLiteral("%-!10:0x|")); });
    doc.changeDisplay([&](HexDisplaySettings& s) { s.setBytesPerUnit(4); });
    QCOMPARE(doc.offsetText(32), QStringLiteral("0x08")); // append row at 64 / 4 = 0x10

    // A number before the percent sign fixes the unit. Position 32 stays at 32 / 4 = 8 although
    // the display goes back to single bytes; following the display would give 0x20.
    doc.changeDisplay([&](HexDisplaySettings& s) { s.setOffsetFormat(QStringLiteral("4%-!10:0x|")); });
    doc.changeDisplay([&](HexDisplaySettings& s) { s.setBytesPerUnit(1); });
    QCOMPARE(doc.offsetText(32), QStringLiteral("0x08"));
}

void TestHexDocumentLayout::offsetTextExamples_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("length");
    QTest::addColumn<qint64>("position");
    QTest::addColumn<QString>("text");
    // Before the exclamation mark stands the width, where a minus sign means as many digits as the
    // data needs. Then come the base in hexadecimal and, after the colon, the prefix.
    const QString hex = QStringLiteral("-!10:0x|");
    QTest::newRow("hex two digits") << hex << 100 << qint64(16) << QStringLiteral("0x10");
    // 300 bytes reach past 0x100, so three digits are needed and position 16 is padded to 010. The
    // row above with 100 bytes gets by with two.
    QTest::newRow("hex three digits") << hex << 300 << qint64(16) << QStringLiteral("0x010");
    QTest::newRow("decimal") << QStringLiteral("a:|") << 300 << qint64(240) << QStringLiteral("240");
    // 240 is 3 * 64 + 6 * 8, hence 360 in octal. A width of 0 adds no padding.
    QTest::newRow("octal") << QStringLiteral("0!8:o|") << 300 << qint64(240) << QStringLiteral("o360");
    // With a width of 0 the digit of position zero disappears and the prefix stands alone.
    QTest::newRow("octal zero") << QStringLiteral("0!8:o|") << 300 << qint64(0) << QStringLiteral("o");
    QTest::newRow("octal row 2") << QStringLiteral("0!8:o|") << 300 << qint64(16) << QStringLiteral("o20");
    // The automatic width is at least one digit, so even an empty document shows a zero.
    QTest::newRow("hex empty view") << hex << 0 << qint64(0) << QStringLiteral("0x0");
    QTest::newRow("empty format") << QString() << 10 << qint64(5) << QString();
}

void TestHexDocumentLayout::offsetTextExamples() {
    QFETCH(QString, format);
    QFETCH(int, length);
    QFETCH(qint64, position);
    QFETCH(QString, text);
    HexDocument doc;
    doc.changeDisplay([&](HexDisplaySettings& s) { s.setHexLowerCase(true); });
    // The format is set while the document is still empty. The three digits expected for 300 bytes
    // show that the width follows the length at the time of the call and is not fixed when the
    // format is parsed.
    doc.changeDisplay([&](HexDisplaySettings& s) { s.setOffsetFormat(format); });
    fill(doc, length);
    QCOMPARE(doc.offsetText(position), text);
}

void TestHexDocumentLayout::offsetTextFallback() {
    HexDocument doc;
    doc.changeDisplay([&](HexDisplaySettings& s) { s.setHexLowerCase(true); });
    doc.changeDisplay([&](HexDisplaySettings& s) { s.setOffsetFormat(QString()); });
    QCOMPARE(doc.offsetText(0xABC), QString());
    // The fallback applies when there is no format. It writes plain hexadecimal without a prefix,
    // and in capitals although lower case is switched on.
    QCOMPARE(doc.offsetTextWithFallback(0xABC), QStringLiteral("ABC"));
    doc.changeDisplay([&](HexDisplaySettings& s) { s.setOffsetFormat(QStringLiteral("-!10:0x|")); });
    // With a format in place the fallback steps aside and the lower case setting counts again. The
    // document is empty, so the width is one digit; it is a minimum and does not cut longer
    // numbers.
    QCOMPARE(doc.offsetTextWithFallback(0xABC), QStringLiteral("0xabc"));
}

void TestHexDocumentLayout::offsetTextWidthZero_data() {
    QTest::addColumn<int>("unit");
    QTest::addColumn<qint64>("position");
    QTest::addColumn<QString>("text");
    QTest::newRow("position 0") << 4 << qint64(0) << QStringLiteral("o");
    // 3 / 4 gives unit 0, the same number as in the row above, and yet its digit is kept.
    QTest::newRow("inside first unit") << 4 << qint64(3) << QStringLiteral("o0");
    QTest::newRow("second unit") << 4 << qint64(4) << QStringLiteral("o1");
    QTest::newRow("unit 1, position 1") << 1 << qint64(1) << QStringLiteral("o1");
}

// Width 0 drops the digits only for byte position 0, not for every position of the first unit.
void TestHexDocumentLayout::offsetTextWidthZero() {
    QFETCH(int, unit);
    QFETCH(qint64, position);
    QFETCH(QString, text);
    HexDocument doc;
    fill(doc, 32);
    doc.changeDisplay([&](HexDisplaySettings& s) { s.setOffsetFormat(QStringLiteral("0!8:o|")); });
    // The format names no unit, so the digits count in the unit set here: position 4 reads 1 with
    // a unit of 4.
    doc.changeDisplay([&](HexDisplaySettings& s) { s.setBytesPerUnit(unit); });
    QCOMPARE(doc.offsetText(position), text);
}

void TestHexDocumentLayout::autoWidthWithRowsOf256() {
    // The 8-bit offset unit reads 0 for rows of 256; the width must count in the same unit
    // as the digits.
    HexDocument doc;
    // Rows of 8 let the format with r pass its check. The row length can then grow to 256, which
    // would have been refused as a unit together with the format.
    doc.changeDisplay([&](HexDisplaySettings& s) { s.setBytesPerRow(8); });
    doc.changeDisplay([&](HexDisplaySettings& s) { s.setOffsetFormat(QStringLiteral("r%-!10:|")); });
    doc.changeDisplay([&](HexDisplaySettings& s) { s.setBytesPerRow(256); });
    fill(doc, 1024); // rows 0..3 and the append row 4
    // The largest row number is 1024 / 256 = 4, so one digit is enough. Counting in bytes would
    // ask for three.
    QCOMPARE(doc.offsetWidth(), 1);
    QCOMPARE(doc.offsetText(256), QStringLiteral("1"));
    QCOMPARE(doc.offsetText(1024), QStringLiteral("4"));
}

void TestHexDocumentLayout::autoWidthSteps_data() {
    QTest::addColumn<bool>("insertMode");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("width");
    QTest::newRow("insert empty") << true << 0 << 1;
    // With 255 bytes the append position is 255, or 0xFF, and fits two digits. One byte more puts
    // it at 0x100 and needs three.
    QTest::newRow("insert 255") << true << 255 << 2;
    QTest::newRow("insert 256") << true << 256 << 3;
    // Overwrite mode has no append position, so 256 bytes end at 0xFF, and the step to three
    // digits comes one byte later than in insert mode.
    QTest::newRow("overwrite 256") << false << 256 << 2;
    QTest::newRow("overwrite 257") << false << 257 << 3;
}

void TestHexDocumentLayout::autoWidthSteps() {
    QFETCH(bool, insertMode);
    QFETCH(int, length);
    QFETCH(int, width);
    HexDocument doc;
    doc.setInsertMode(insertMode);
    fill(doc, length);
    QCOMPARE(doc.offsetWidth(), width);
}

void TestHexDocumentLayout::rowCountWithAppendRow_data() {
    QTest::addColumn<bool>("insertMode");
    QTest::addColumn<int>("length");
    QTest::addColumn<qint64>("rows");
    // Insert mode counts one cell more than there are bytes: 15 bytes make 16 cells and one row,
    // 16 bytes make 17 cells and two rows. Overwrite mode counts the bytes alone, but an empty
    // document still has one row.
    QTest::newRow("insert empty") << true << 0 << qint64(1);
    QTest::newRow("overwrite empty") << false << 0 << qint64(1);
    QTest::newRow("insert 15") << true << 15 << qint64(1);
    QTest::newRow("insert 16") << true << 16 << qint64(2);
    QTest::newRow("overwrite 16") << false << 16 << qint64(1);
    QTest::newRow("overwrite 17") << false << 17 << qint64(2);
}

void TestHexDocumentLayout::rowCountWithAppendRow() {
    QFETCH(bool, insertMode);
    QFETCH(int, length);
    QFETCH(qint64, rows);
    HexDocument doc;
    doc.setInsertMode(insertMode);
    fill(doc, length);
    QCOMPARE(doc.rowCount(), rows);
}

void TestHexDocumentLayout::effectiveInsertMode_data() {
    QTest::addColumn<bool>("setting");
    QTest::addColumn<bool>("allow");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<bool>("noSizeChange");
    QTest::addColumn<bool>("effective");
    QTest::newRow("plain") << true << true << false << false << true;
    // This row and those below each change one flag of the first row, which shows that each of the
    // four can switch insert mode off by itself.
    QTest::newRow("off") << false << true << false << false << false;
    QTest::newRow("not allowed") << true << false << false << false << false;
    QTest::newRow("read-only view") << true << true << true << false << false;
    QTest::newRow("no size change") << true << true << false << true << false;
}

void TestHexDocumentLayout::effectiveInsertMode() {
    QFETCH(bool, setting);
    QFETCH(bool, allow);
    QFETCH(bool, readOnly);
    QFETCH(bool, noSizeChange);
    QFETCH(bool, effective);
    HexDocument doc;
    doc.setInsertMode(setting);
    doc.setAllowInsertMode(allow);
    doc.setReadOnlyView(readOnly);
    doc.setNoSizeChange(noSizeChange);
    // The stored setting must survive while another flag overrides it. Callers that ask what is in
    // force need isInsertMode.
    QCOMPARE(doc.insertModeSetting(), setting);
    QCOMPARE(doc.isInsertMode(), effective);
}

void TestHexDocumentLayout::displayedCharacters() {
    HexDocument doc;
    // 183 is 0xB7, the character expected below wherever a byte is masked.
    doc.changeDisplay([&](HexDisplaySettings& s) { s.setMaskChar(183); });
    QCOMPARE(doc.display().displayedChar('A'), QChar('A'));
    QCOMPARE(doc.display().displayedChar(0x05), QChar(0xB7));
    // Without a translation a byte above 0x7F is shown as it is. Under tkASCII the same 0xC4 is
    // masked.
    QCOMPARE(doc.display().displayedChar(0xC4), QChar(0xC4));
    doc.changeDisplay([&](HexDisplaySettings& s) { s.setTranslation(tkASCII); });
    QCOMPARE(doc.display().displayedChar('A'), QChar('A'));
    QCOMPARE(doc.display().displayedChar(0xC4), QChar(0xB7));
    doc.changeDisplay([&](HexDisplaySettings& s) { s.setTranslation(tkDos8); });
    // The expected character is built from the translation functions themselves, so this checks
    // that the display decodes the byte first and then maps the result to Unicode, not which
    // character comes out.
    QCOMPARE(doc.display().displayedChar(0xC4), QChar(translation::ansiToUnicode(translation::decode(
                                                    tkDos8, 0xC4, *CustomTranslationTables::identity()))));
    doc.changeDisplay([&](HexDisplaySettings& s) { s.setTranslation(tkCustom); });
    QCOMPARE(doc.display().displayedChar('z'), QChar('z'));
    doc.changeDisplay([&](HexDisplaySettings& s) { s.setTranslation(tkAsIs); });
    // A mask of 0 switches masking off, and the control character comes through unchanged.
    doc.changeDisplay([&](HexDisplaySettings& s) { s.setMaskChar(0); });
    QCOMPARE(doc.display().displayedChar(0x05), QChar(0x05));
}

void TestHexDocumentLayout::displayedUnicodeCharacters() {
    HexDocument doc;
    // Read with the low byte first, the three pairs are 0x0041, 0x4200 and 0x0001. The last is a
    // control character and is masked. The even length is needed for unicode mode.
    const char data[] = {0x41, 0x00, 0x00, 0x42, 0x01, 0x00};
    doc.appendBytes(data, 6);
    doc.changeDisplay([&](HexDisplaySettings& s) { s.setMaskChar('.'); });
    doc.changeDisplay([&](HexDisplaySettings& s) { s.setUnicodeChars(true); });
    QCOMPARE(doc.displayedUnicodeChar(0), QChar('A'));
    QCOMPARE(doc.displayedUnicodeChar(2), QChar(0x4200));
    QCOMPARE(doc.displayedUnicodeChar(4), QChar('.'));
    // Only the reading order changes, not the data: the first two pairs now give 0x4100 and
    // 0x0042.
    doc.changeDisplay([&](HexDisplaySettings& s) { s.setUnicodeBigEndian(true); });
    QCOMPARE(doc.displayedUnicodeChar(0), QChar(0x4100));
    QCOMPARE(doc.displayedUnicodeChar(2), QChar('B'));
}

void TestHexDocumentLayout::selectionStartAndEnd() {
    HexDocument doc;
    fill(doc, 10);
    // The pane is chosen first, to show that setting a selection start moves the caret without
    // changing the pane.
    doc.setCaretInCharPane(true);
    // A start alone selects nothing; it only puts the caret there.
    doc.setSelectionStart(7);
    QVERIFY(!doc.caret().hasSelection());
    QCOMPARE(doc.caretPosition(), qint64(7));
    QVERIFY(doc.caret().inCharPane());
    // The end may lie before the start. Both are kept as given, the length is 7 - 3 + 1 = 5, and
    // the caret stays at the start.
    doc.setSelectionEnd(3);
    QCOMPARE(doc.caret().selectionStart(), qint64(7));
    QCOMPARE(doc.caret().selectionEnd(), qint64(3));
    QCOMPARE(doc.caret().selectionLength(), qint64(5));
    QCOMPARE(doc.caretPosition(), qint64(7));
    // An end of -1 is the way to clear the selection and is not an error.
    doc.setSelectionEnd(-1);
    QVERIFY(!doc.caret().hasSelection());
    QCOMPARE(doc.caret().selectionLength(), qint64(0));
}

void TestHexDocumentLayout::selectionRefusals_data() {
    QTest::addColumn<bool>("end");
    QTest::addColumn<qint64>("index");
    QTest::addColumn<bool>("refused");
    QTest::newRow("start -1") << false << qint64(-1) << true;
    QTest::newRow("start 0") << false << qint64(0) << false;
    QTest::newRow("start last") << false << qint64(9) << false;
    // The start must be an existing byte, so the position just behind the last one is refused
    // although the caret may stand there in insert mode.
    QTest::newRow("start length") << false << qint64(10) << true;
    QTest::newRow("end -2") << true << qint64(-2) << true;
    QTest::newRow("end -1") << true << qint64(-1) << false;
    QTest::newRow("end last") << true << qint64(9) << false;
    QTest::newRow("end length") << true << qint64(10) << true;
}

void TestHexDocumentLayout::selectionRefusals() {
    QFETCH(bool, end);
    QFETCH(qint64, index);
    QFETCH(bool, refused);
    HexDocument doc;
    fill(doc, 10);
    // No start is set before the end, so the accepted rows also show that an end can be given on
    // its own.
    const QString message = refusal([&] { end ? doc.setSelectionEnd(index) : doc.setSelectionStart(index); });
    const QString expected =
        end ? QStringLiteral("Invalid selection end") : QStringLiteral("Invalid selection start");
    QCOMPARE(message, refused ? expected : QString());
}

void TestHexDocumentLayout::selectionWidenedToUnits_data() {
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("unit");
    QTest::addColumn<qint64>("start");
    QTest::addColumn<qint64>("end");
    QTest::addColumn<qint64>("low");
    QTest::addColumn<qint64>("high");
    QTest::newRow("unit 1") << 16 << 1 << qint64(3) << qint64(5) << qint64(3) << qint64(5);
    // With a unit of 2 the start 3 moves down to 2 and the end 4 moves up to 5. The row below
    // gives the same range with the ends swapped.
    QTest::newRow("unit 2 forward") << 16 << 2 << qint64(3) << qint64(4) << qint64(2) << qint64(5);
    QTest::newRow("unit 2 backward") << 16 << 2 << qint64(4) << qint64(3) << qint64(2) << qint64(5);
    QTest::newRow("unit 4 one byte") << 16 << 4 << qint64(5) << qint64(5) << qint64(4) << qint64(7);
    // Byte 9 lies in the unit 8 to 11, but the data stops at 9, so the upper end is cut there and
    // the last unit is incomplete.
    QTest::newRow("unit 4 clipped at end") << 10 << 4 << qint64(7) << qint64(9) << qint64(4) << qint64(9);
}

void TestHexDocumentLayout::selectionWidenedToUnits() {
    QFETCH(int, length);
    QFETCH(int, unit);
    QFETCH(qint64, start);
    QFETCH(qint64, end);
    QFETCH(qint64, low);
    QFETCH(qint64, high);
    HexDocument doc;
    fill(doc, length);
    // The unit comes before the selection, because a later unit change could clear the selection
    // instead of widening it.
    doc.changeDisplay([&](HexDisplaySettings& s) { s.setBytesPerUnit(unit); });
    doc.setSelectionStart(start);
    doc.setSelectionEnd(end);
    QCOMPARE(doc.caret().selectionLow(), low);
    QCOMPARE(doc.caret().selectionHigh(), high);
    QCOMPARE(doc.caret().selectionLength(), high - low + 1);
    QVERIFY(doc.caret().isSelected(low) && doc.caret().isSelected(high));
    // For the clipped row the byte above is 10, which lies outside the data and must still be
    // reported as not selected.
    QVERIFY(!doc.caret().isSelected(low - 1) && !doc.caret().isSelected(high + 1));
}

void TestHexDocumentLayout::unitChangeClearsUnevenSelection() {
    HexDocument doc;
    fill(doc, 16);
    doc.setSelectionStart(0);
    doc.setSelectionEnd(3);
    // Bytes 0 to 3 divide evenly into units of 2, so the selection is kept.
    doc.changeDisplay([&](HexDisplaySettings& s) { s.setBytesPerUnit(2); });
    QCOMPARE(doc.caret().selectionLength(), qint64(4));
    // Back to single bytes first, since with a unit of 2 the range 0 to 2 would be widened to 0 to
    // 3 and no longer be uneven.
    doc.changeDisplay([&](HexDisplaySettings& s) { s.setBytesPerUnit(1); });
    doc.setSelectionStart(0);
    doc.setSelectionEnd(2);
    doc.changeDisplay([&](HexDisplaySettings& s) { s.setBytesPerUnit(2); });
    // An existing uneven selection is dropped, whereas a new one made under the larger unit is
    // widened.
    QVERIFY(!doc.caret().hasSelection());
}

void TestHexDocumentLayout::selectAll() {
    HexDocument doc;
    // On an empty document the call does nothing and raises no refusal.
    doc.selectAll();
    QVERIFY(!doc.caret().hasSelection());
    fill(doc, 5);
    doc.setCaret(2);
    doc.selectAll();
    QCOMPARE(doc.caret().selectionLow(), qint64(0));
    QCOMPARE(doc.caret().selectionHigh(), qint64(4));
    QCOMPARE(doc.caret().cell(), qint64(5)); // behind the last byte in insert mode
    doc.setInsertMode(false);
    // Overwrite mode has no cell behind the data, so the caret ends on the last byte.
    doc.selectAll();
    QCOMPARE(doc.caret().cell(), qint64(4));
}

void TestHexDocumentLayout::moveCaret_data() {
    QTest::addColumn<qint64>("offset");
    QTest::addColumn<int>("origin");
    QTest::addColumn<qint64>("target");
    QTest::newRow("absolute") << qint64(100) << 0 << qint64(100);
    QTest::newRow("absolute beyond") << qint64(1000) << 0 << qint64(299);
    // Origin 1 counts from the caret, which stands at 50, so an offset of 10 gives 60. Origin 0
    // counts from the start and origin 2 from the last byte.
    QTest::newRow("forward") << qint64(10) << 1 << qint64(60);
    QTest::newRow("back beyond start") << qint64(-100) << 1 << qint64(0);
    QTest::newRow("from last byte") << qint64(0) << 2 << qint64(299);
    QTest::newRow("before last byte") << qint64(-1) << 2 << qint64(298);
    // Adding 50 to the largest qint64 would overflow, so the target must be limited without
    // forming that sum first.
    QTest::newRow("huge") << std::numeric_limits<qint64>::max() << 1 << qint64(299);
}

void TestHexDocumentLayout::moveCaret() {
    QFETCH(qint64, offset);
    QFETCH(int, origin);
    QFETCH(qint64, target);
    HexDocument doc;
    fill(doc, 300);
    doc.setCaretInCharPane(true);
    doc.setCaret(50);
    // A selection is made so that its removal can be seen. It leaves the caret at 50, on which the
    // relative rows rely.
    doc.setSelectionEnd(60);
    doc.moveCaret(offset, origin);
    QCOMPARE(doc.caretPosition(), target);
    QVERIFY(!doc.caret().hasSelection());
    QVERIFY(doc.caret().inCharPane());
}

void TestHexDocumentLayout::caretClampedToCells() {
    HexDocument doc;
    doc.moveCaret(5, 0); // empty data: nothing
    QCOMPARE(doc.caret().cell(), qint64(0));
    fill(doc, 4);
    doc.setCaret(100);
    QCOMPARE(doc.caret().cell(), qint64(4)); // the append cell
    // On the append cell there is no byte, so caretPosition reports the last one while cell still
    // tells the two apart.
    QCOMPARE(doc.caretPosition(), qint64(3));
    // Switching the mode must itself pull the caret off the append cell, which no longer exists.
    doc.setInsertMode(false);
    QCOMPARE(doc.caret().cell(), qint64(3));
    doc.setCaret(-5);
    QCOMPARE(doc.caret().cell(), qint64(0));
}

// The main function made here uses QCoreApplication, so the tests run without a display. The moc
// file is included because the class with Q_OBJECT is declared in a source file.
QTEST_GUILESS_MAIN(TestHexDocumentLayout)
#include "tst_hexdocument_layout.moc"
