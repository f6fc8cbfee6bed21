// Offset format parsing, writing, automatic width digits and ruler labels.
#include "hexview/hexerror.h"
#include "hexview/offsetformat.h"

#include <QTest>

using Source = OffsetFormat::UnitSource;
// Makes the enum storable in a QVariant, which addColumn<Source>() and QTEST rely on. It has to
// stand at global scope, ahead of the first use.
Q_DECLARE_METATYPE(OffsetFormat::UnitSource)

class TestOffsetFormat : public QObject {
    Q_OBJECT

private slots:
    void parseAccepted_data();
    void parseAccepted();
    void parseRefused_data();
    void parseRefused();
    void emptyFormatWritesNothing();
    void followLayout_data();
    void followLayout();
    void write_data();
    void write();
    void rowsOf256CountWholeRows();
    void digitsFor_data();
    void digitsFor();
    void rulerLabel_data();
    void rulerLabel();
};

// The rows spell out the grammar: an optional unit ending in '%', an optional '-' for automatic
// width, an optional width ending in '!', then radix, ':', prefix, '|' and suffix. All numbers in
// the text are hexadecimal, so "10" is radix 16 and "a" is radix 10.
void TestOffsetFormat::parseAccepted_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("bytesPerRow");
    QTest::addColumn<int>("bytesPerUnit");
    QTest::addColumn<Source>("source");
    QTest::addColumn<int>("unit");
    QTest::addColumn<bool>("autoWidth");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("radix");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("suffix");

    QTest::newRow("hex preset") << "-!10:0x|" << 16 << 1 << Source::ViewUnit << 1 << true << 1 << 16 << "0x"
                                << "";
    // Without a '%' part the unit is the bytesPerUnit argument, here 4.
    QTest::newRow("hex preset, unit 4")
        << "-!10:0x|" << 16 << 4 << Source::ViewUnit << 4 << true << 1 << 16 << "0x"
        << "";
    QTest::newRow("decimal preset") << "a:|" << 16 << 1 << Source::ViewUnit << 1 << false << 1 << 10 << ""
                                    << "";
    // An explicit width of 0 is kept as 0 and differs from leaving the width out, which gives 1.
    QTest::newRow("octal preset") << "0!8:o|" << 16 << 1 << Source::ViewUnit << 1 << false << 0 << 8 << "o"
                                  << "";
    QTest::newRow("editor table format")
        << "2!10:|" << 16 << 1 << Source::ViewUnit << 1 << false << 2 << 16 << ""
        << "";
    QTest::newRow("rows of 8") << "r%-!10:0x|" << 8 << 1 << Source::Row << 8 << true << 1 << 16 << "0x"
                               << "";
    QTest::newRow("upper-case R") << "R%a:|" << 4 << 1 << Source::Row << 4 << false << 1 << 10 << ""
                                  << "";
    // The 2 comes from the bytes per column that parseAccepted() passes for every row.
    QTest::newRow("column") << "c%a:|" << 16 << 1 << Source::Column << 2 << false << 1 << 10 << ""
                            << "";
    QTest::newRow("fixed 4") << "4%-!10:0x|" << 16 << 1 << Source::Fixed << 4 << true << 1 << 16 << "0x"
                             << "";
    // 102h is 258; only the low byte, 02h, is kept, which is an allowed unit.
    QTest::newRow("fixed, low 8 bits") << "102%a:|" << 16 << 1 << Source::Fixed << 2 << false << 1 << 10 << ""
                                       << "";
    // With nothing in front of '%' the view's unit is used, just as if the '%' were left out.
    QTest::newRow("bare percent") << "%-!10:0x|" << 16 << 2 << Source::ViewUnit << 2 << true << 1 << 16
                                  << "0x"
                                  << "";
    // '!' with no digits before it means width 1, and without a '-' the width is not automatic.
    QTest::newRow("bare bang: width 1")
        << "!a:|" << 16 << 1 << Source::ViewUnit << 1 << false << 1 << 10 << ""
        << "";
    QTest::newRow("hex width") << "1F!2:|" << 16 << 1 << Source::ViewUnit << 1 << false << 31 << 2 << ""
                               << "";
    // 110h keeps its low byte 10h, so the radix is 16. The range check sees the value after this
    // cut.
    QTest::newRow("radix low 8 bits") << "110:|" << 16 << 1 << Source::ViewUnit << 1 << false << 1 << 16 << ""
                                      << "";
    QTest::newRow("radix 2") << "2:|" << 16 << 1 << Source::ViewUnit << 1 << false << 1 << 2 << ""
                             << "";
    // The first bar after the colon ends the prefix "["; everything behind it, the later bar
    // included, is the suffix "]|h".
    QTest::newRow("suffix keeps further bars")
        << "10:[|]|h" << 16 << 1 << Source::ViewUnit << 1 << false << 1 << 16 << "["
        << "]|h";
    // The same leading digits can be a unit or a width, and the character after them decides: '!'
    // makes this 8 a width, while "8%" would be a unit.
    QTest::newRow("unit digits followed by width, not percent")
        << "8!a:|" << 16 << 1 << Source::ViewUnit << 1 << false << 8 << 10 << ""
        << "";
}

void TestOffsetFormat::parseAccepted() {
    QFETCH(QString, text);
    QFETCH(int, bytesPerRow);
    QFETCH(int, bytesPerUnit);

    // The arguments after the text are bytes per row, bytes per column and bytes per unit; the
    // column value is fixed at 2.
    const OffsetFormat f = OffsetFormat::parse(text, bytesPerRow, 2, bytesPerUnit);
    QCOMPARE(f.text, text);
    QVERIFY(!f.empty);
    // QTEST compares with the named column of the current row, so the expected values need no
    // QFETCH of their own.
    QTEST(f.unitSource, "source");
    QTEST(int(f.unit), "unit");
    QTEST(f.autoWidth, "autoWidth");
    QTEST(f.width, "width");
    QTEST(int(f.radix), "radix");
    QTEST(f.prefix, "prefix");
    QTEST(f.suffix, "suffix");
}

// Each row gives the exact message, which also fixes the order of the checks when a text has
// several faults.
void TestOffsetFormat::parseRefused_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("bytesPerRow");
    QTest::addColumn<int>("bytesPerUnit");
    QTest::addColumn<QString>("message");

    const QString missing = QStringLiteral("Missing char in offset format: %1");
    // The radix is reported in upper-case hexadecimal, the unit below in decimal: a unit written
    // as 10h appears as 16.
    const QString radix = QStringLiteral("Invalid radix in offset format (%1h), allowed: 02h..10h");
    const QString unit = QStringLiteral("Invalid bytes per unit value %1, allowed: 1,2,4,8");

    QTest::newRow("no bar") << "10:" << 16 << 1 << missing.arg("|");
    QTest::newRow("no colon") << "10-|" << 16 << 1 << missing.arg(":");
    QTest::newRow("digits at end") << "10" << 16 << 1 << missing.arg(":");
    QTest::newRow("no radix digits") << "x:|" << 16 << 1 << missing.arg("number radix");
    // Both the radix digits and the colon are absent here; the radix is reported first.
    QTest::newRow("only a bar") << "|" << 16 << 1 << missing.arg("number radix");
    QTest::newRow("auto width, no radix") << "-!:|" << 16 << 1 << missing.arg("number radix");
    QTest::newRow("radix 1") << "1:|" << 16 << 1 << radix.arg("1");
    QTest::newRow("radix 0") << "0:|" << 16 << 1 << radix.arg("0");
    QTest::newRow("radix 11h") << "11:|" << 16 << 1 << radix.arg("11");
    QTest::newRow("radix FFh, upper case") << "ff:|" << 16 << 1 << radix.arg("FF");
    // The low byte of 100h is 0, so the message names 0 and not 100.
    QTest::newRow("radix 100h is 0") << "100:|" << 16 << 1 << radix.arg("0");
    // 'r' takes the 16 bytes per row as the unit, and parsing allows only 1, 2, 4 or 8.
    QTest::newRow("rows of 16") << "r%-!10:0x|" << 16 << 1 << unit.arg(16);
    // The unit is held in 8 bits, so 256 becomes 0 and is refused as 0.
    QTest::newRow("rows of 256 wrap to 0") << "r%a:|" << 256 << 1 << unit.arg(0);
    QTest::newRow("fixed 3") << "3%a:|" << 16 << 1 << unit.arg(3);
    QTest::newRow("fixed 10h") << "10%a:|" << 16 << 1 << unit.arg(16);
    // The text names no unit, yet the one taken from the view is checked as well.
    QTest::newRow("view unit 3") << "a:|" << 16 << 3 << unit.arg(3);
    // This text has a bad unit, no radix digits and no bar; the unit is the fault that gets
    // reported.
    QTest::newRow("unit checked before radix") << "3%x:" << 16 << 1 << unit.arg(3);
}

void TestOffsetFormat::parseRefused() {
    QFETCH(QString, text);
    QFETCH(int, bytesPerRow);
    QFETCH(int, bytesPerUnit);
    QFETCH(QString, message);

    try {
        OffsetFormat::parse(text, bytesPerRow, 2, bytesPerUnit);
        // Reached only if parse() returns normally; without it, a wrongly accepted text would pass
        // the test.
        QFAIL("parse accepted the text");
    } catch (const EHexEditor& e) {
        QCOMPARE(e.message(), message);
    }
}

// An empty text is accepted, not refused: parse() sets the empty flag, and write() then returns
// nothing even though 4 digits are asked for.
void TestOffsetFormat::emptyFormatWritesNothing() {
    const OffsetFormat f = OffsetFormat::parse(QString(), 16, 2, 1);
    QVERIFY(f.empty);
    QCOMPARE(f.write(0x1234, 4, false), QString());
}

void TestOffsetFormat::followLayout_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("unitAfter"); // after rows 16, columns 4, unit 2

    // Parsing refuses a unit of 16, as the "rows of 16" row above shows, but followLayout() takes
    // it over from the layout without an error.
    QTest::newRow("row follows rows") << "r%a:|" << 16;
    QTest::newRow("column follows columns") << "c%a:|" << 4;
    QTest::newRow("view unit follows unit") << "-!10:0x|" << 2;
    QTest::newRow("fixed stays") << "4%-!10:0x|" << 4;
}

void TestOffsetFormat::followLayout() {
    QFETCH(QString, text);
    // Parsed with 8 bytes per row, 1 per column and 1 per unit, so that each text is accepted and
    // the later change of unit is visible.
    OffsetFormat f = OffsetFormat::parse(text, 8, 1, 1);
    f.followLayout(16, 4, 2);
    QTEST(int(f.unit), "unitAfter");
}

// write() divides the position by the unit, writes the quotient in the radix, pads it with zeros
// to the width and puts prefix and suffix around it. Values streamed into a row must match the
// column type exactly, hence the ull endings.
void TestOffsetFormat::write_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("bytesPerRow");
    QTest::addColumn<int>("bytesPerUnit");
    QTest::addColumn<qulonglong>("pos");
    QTest::addColumn<int>("width"); // -1: the format's own width
    QTest::addColumn<bool>("lowerCase");
    QTest::addColumn<QString>("expected");

    QTest::newRow("hex, 2 digits") << "-!10:0x|" << 16 << 1 << 16ull << 2 << true << "0x10";
    QTest::newRow("hex, 3 digits") << "-!10:0x|" << 16 << 1 << 16ull << 3 << true << "0x010";
    // Only the digits follow lowerCase; the prefix "0X" and the suffix "H" stay as written in the
    // format.
    QTest::newRow("hex, lower digits only") << "-!10:0X|H" << 16 << 1 << 0xABull << 2 << true << "0XabH";
    QTest::newRow("hex, upper digits") << "-!10:0x|" << 16 << 1 << 0xABull << 2 << false << "0xAB";
    QTest::newRow("hex, empty view") << "-!10:0x|" << 16 << 1 << 0ull << 1 << true << "0x0";
    QTest::newRow("decimal 240") << "a:|" << 16 << 1 << 240ull << -1 << true << "240";
    // 240 is 3*64 + 6*8 + 0, so the octal digits are 360.
    QTest::newRow("octal 240") << "0!8:o|" << 16 << 1 << 240ull << -1 << true << "o360";
    QTest::newRow("octal second row") << "0!8:o|" << 16 << 1 << 16ull << -1 << true << "o20";
    // With width 0 nothing forces a digit for the value 0, so only the prefix is left.
    QTest::newRow("octal 0 has no digits") << "0!8:o|" << 16 << 1 << 0ull << -1 << true << "o";
    QTest::newRow("width pads with zeros") << "8!10:|" << 16 << 1 << 0x1Full << -1 << false << "0000001F";
    // The width is a minimum: 5 digits stay whole although the format asks for 2.
    QTest::newRow("width longer digits kept") << "2!10:|" << 16 << 1 << 0x12345ull << -1 << false << "12345";
    // 104h is cut to its low byte 4, so 5 is padded to four digits.
    QTest::newRow("width low 8 bits") << "104!10:|" << 16 << 1 << 5ull << -1 << false << "0005";
    // 100h is cut to width 0, and position 0 then gives no digits at all.
    QTest::newRow("width 100h is 0") << "100!10:|" << 16 << 1 << 0ull << -1 << false << "";
    QTest::newRow("fixed unit 4") << "4%-!10:0x|" << 16 << 1 << 0x20ull << 1 << true << "0x8";
    // 11 / 4 is 2 with 3 bytes over; the remainder is dropped.
    QTest::newRow("unit division truncates") << "4%a:|" << 16 << 1 << 11ull << -1 << true << "2";
    QTest::newRow("rows of 8") << "r%a:|" << 8 << 1 << 24ull << -1 << true << "3";
    QTest::newRow("view unit 2") << "%a:|" << 16 << 2 << 24ull << -1 << true << "12";
    QTest::newRow("binary") << "2:b|" << 16 << 1 << 5ull << -1 << true << "b101";
    QTest::newRow("largest position") << "10:|" << 16 << 1 << ~0ull << -1 << false << "FFFFFFFFFFFFFFFF";
    // All 64 bits set need 64 binary digits, the longest digit string a position can give without
    // padding.
    QTest::newRow("largest position, binary")
        << "2:|" << 16 << 1 << ~0ull << -1 << false << QString(64, u'1');
}

void TestOffsetFormat::write() {
    QFETCH(QString, text);
    QFETCH(int, bytesPerRow);
    QFETCH(int, bytesPerUnit);
    QFETCH(qulonglong, pos);
    QFETCH(int, width);
    QFETCH(bool, lowerCase);

    const OffsetFormat f = OffsetFormat::parse(text, bytesPerRow, 2, bytesPerUnit);
    // A negative width in the row stands for the width parsed from the text; other values are
    // passed on as the caller's choice.
    QTEST(f.write(pos, width < 0 ? f.width : width, lowerCase), "expected");
}

void TestOffsetFormat::rowsOf256CountWholeRows() {
    // The 8-bit unit holds 0 for 256 bytes per row; that must not divide by zero.
    OffsetFormat f = OffsetFormat::parse(QStringLiteral("r%a:|"), 8, 1, 1);
    // 256 bytes per row can only be reached this way, since parse() would refuse it. Position 512
    // is then the start of row 2, because 512 / 256 is 2.
    f.followLayout(256, 1, 1);
    QCOMPARE(f.write(512, 1, true), QStringLiteral("2"));
}

// digitsFor() gives the number of digits a value needs in the format's radix, and at least 1, so 0
// still takes one digit. The rows sit on both sides of each step: Fh needs 1 digit, 10h needs 2.
void TestOffsetFormat::digitsFor_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<qulonglong>("units");
    QTest::addColumn<int>("digits");

    QTest::newRow("hex 0") << "-!10:0x|" << 0ull << 1;
    QTest::newRow("hex F") << "-!10:0x|" << 0xFull << 1;
    QTest::newRow("hex 10") << "-!10:0x|" << 0x10ull << 2;
    QTest::newRow("hex F0") << "-!10:0x|" << 0xF0ull << 2;
    QTest::newRow("hex 100") << "-!10:0x|" << 0x100ull << 3;
    QTest::newRow("hex max") << "-!10:0x|" << ~0ull << 16;
    QTest::newRow("decimal 9") << "a:|" << 9ull << 1;
    QTest::newRow("decimal 10") << "a:|" << 10ull << 2;
    QTest::newRow("binary 255") << "2:|" << 255ull << 8;
    // 256 is the ninth power-of-two place, a 1 followed by eight zeros, while 255 still fits in 8
    // digits.
    QTest::newRow("binary 256") << "2:|" << 256ull << 9;
    QTest::newRow("binary max") << "2:|" << ~0ull << 64;
}

void TestOffsetFormat::digitsFor() {
    QFETCH(QString, text);
    QFETCH(qulonglong, units);
    QTEST(OffsetFormat::parse(text, 16, 2, 1).digitsFor(units), "digits");
}

// A label is the index written in the base and made exactly `cells` characters long: shorter ones
// are padded on the left, longer ones lose their leading digits.
void TestOffsetFormat::rulerLabel_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("base");
    QTest::addColumn<int>("cells");
    QTest::addColumn<QChar>("pad");
    QTest::addColumn<bool>("lowerCase");
    QTest::addColumn<QString>("expected");

    QTest::newRow("decimal first") << 0 << 10 << 2 << QChar(u'0') << true << "00";
    QTest::newRow("decimal last") << 15 << 10 << 2 << QChar(u'0') << true << "15";
    QTest::newRow("hex lower") << 11 << 16 << 2 << QChar(u'0') << true << "0b";
    QTest::newRow("hex upper") << 11 << 16 << 2 << QChar(u'0') << false << "0B";
    QTest::newRow("character pane pads blanks") << 5 << 16 << 1 << QChar(u' ') << true << "5";
    QTest::newRow("character pane unit 4") << 3 << 10 << 4 << QChar(u' ') << true << "   3";
    // 15 is 1111 in binary; two cells keep only the last two digits.
    QTest::newRow("cut to last digits") << 15 << 2 << 2 << QChar(u'0') << true << "11";
    QTest::newRow("cut to one cell") << 12 << 10 << 1 << QChar(u' ') << true << "2";
    QTest::newRow("wide hex label") << 3 << 8 << 8 << QChar(u'0') << true << "00000003";
    // Base 20 is outside the usable range and is replaced by 16, so 26 becomes 1A.
    QTest::newRow("invalid base counts as 16") << 26 << 20 << 2 << QChar(u'0') << false << "1A";
    QTest::newRow("no cells") << 7 << 16 << 0 << QChar(u'0') << true << "";
}

void TestOffsetFormat::rulerLabel() {
    QFETCH(int, index);
    QFETCH(int, base);
    QFETCH(int, cells);
    QFETCH(QChar, pad);
    QFETCH(bool, lowerCase);
    // The leading :: is needed because this test method has the same name and would hide the free
    // function under test.
    QTEST(::rulerLabel(index, base, cells, pad, lowerCase), "expected");
}

// No application object is created; these tests work on plain values and need no event loop.
QTEST_APPLESS_MAIN(TestOffsetFormat)
#include "tst_offsetformat.moc"
