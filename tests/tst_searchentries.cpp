// The typed entries of Find, Replace and Goto: the text-or-hex decision, hex text to bytes,
// text to Windows bytes and the Goto amount syntax.

#include "document/gotoamount.h"
#include "document/hextext.h"
#include "document/searchcommands.h"
#include "testsupport.h"

#include <QTest>

// Checks the functions that turn typed search, replace and goto entries into bytes, numbers and
// moves, along with the percentage shown while replacing. Qt Test finds the private slots by name
// and runs each `_data` slot first; its rows then feed the slot of the same name, once per row,
// through QFETCH. Column names and types must therefore match in both. Rows are independent and
// share no state, and refused input is checked through the message that `refusal` returns.
class TestSearchEntries : public QObject {
    Q_OBJECT
private slots:
    void isHexText_data();
    void isHexText();
    void hexTextToBytes_data();
    void hexTextToBytes();
    void textToAnsiBytes();
    void numberText_data();
    void numberText();
    void numberTextRefused_data();
    void numberTextRefused();
    void gotoMove_data();
    void gotoMove();
    void replaceProgress_data();
    void replaceProgress();
};

void TestSearchEntries::isHexText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("hex");
    QTest::newRow("pairs") << "41 42" << true;
    // An entry that is both a word and valid hex counts as hex.
    QTest::newRow("word of hex letters") << "cafe" << true;
    QTest::newRow("odd digits") << "a" << true;
    QTest::newRow("mixed case") << "aBcD" << true;
    QTest::newRow("padded") << "  41  " << true;
    QTest::newRow("word") << "hello" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("blanks only") << "   " << false;
    // The decision is stricter than the conversion: a prefix or comma makes the entry text here,
    // while HexTextToBytes skips both.
    QTest::newRow("0x prefix") << "0x41" << false;
    QTest::newRow("comma") << "41,42" << false;
    QTest::newRow("tab inside") << "41\t42" << false;
    // This is U+FF11, a digit to Unicode-aware tests such as QChar::isDigit, so only ASCII digits
    // may count.
    QTest::newRow("fullwidth digit") << QString::fromUtf8("\xEF\xBC\x91") << false;
    QTest::newRow("1 MiB of digits") << QString(1 << 20, u'F') << true;
}

void TestSearchEntries::isHexText() {
    QFETCH(QString, text);
    QFETCH(bool, hex);
    QCOMPARE(IsHexText(text), hex);
}

void TestSearchEntries::hexTextToBytes_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("swap");
    QTest::addColumn<QByteArray>("bytes");
    // Only the x, comma and blanks are skipped. The 0 of the prefix stays a digit, so 0 1 2 3 4 5
    // pairs up as 01 23 45, not 12 34 5.
    QTest::newRow("prefix and separators") << "0x12, 3 4 5" << false << QByteArray("\x01\x23\x45");
    QTest::newRow("odd digit dropped") << "ABC" << false << QByteArray("\xAB");
    QTest::newRow("one digit") << "a" << false << QByteArray();
    QTest::newRow("no digit") << "xyz" << false << QByteArray();
    QTest::newRow("empty") << "" << false << QByteArray();
    // Swapping exchanges the two digits within each byte, not the order of the bytes: 12 becomes
    // 21 and AB becomes BA.
    QTest::newRow("swapped") << "12 AB" << true << QByteArray("\x21\xBA");
    // The literal is split because a hex escape takes every hex digit that follows; joined, the 1
    // would become part of \xA4.
    QTest::newRow("non-ascii skipped") << QString::fromUtf8("4\xC3\xA4"
                                                            "1")
                                       << false << QByteArray("\x41");
    // Built by count, since a QByteArray made from a plain string literal would end at the first
    // zero byte.
    QTest::newRow("zero bytes") << "00 00" << false << QByteArray(2, '\0');
}

void TestSearchEntries::hexTextToBytes() {
    QFETCH(QString, text);
    QFETCH(bool, swap);
    QFETCH(QByteArray, bytes);
    // Comparing as spaced hex keeps a failure readable when the bytes are unprintable, and loses
    // no difference in content or length.
    QCOMPARE(HexTextToBytes(text, swap).toHex(' '), bytes.toHex(' '));
}

void TestSearchEntries::textToAnsiBytes() {
    // Covers ASCII, a letter whose byte equals its code point (C4h), and the euro sign, U+20AC,
    // which Windows-1252 places at 80h.
    QCOMPARE(TextToAnsiBytes(QString::fromUtf8("A\xC3\x84\xE2\x82\xAC")), QByteArray("A\xC4\x80"));
    // No Windows byte: refused instead of being searched as "?".
    const QString refused = refusal([] { TextToAnsiBytes(QString::fromUtf8("ab\xD0\x96")); });
    QVERIFY2(refused.contains(QString::fromUtf8("\xD0\x96")), qPrintable(refused));
    // A character outside the 16-bit range takes two QChars in the string; it must be refused as
    // well.
    QVERIFY(!refusal([] { TextToAnsiBytes(QString::fromUtf8("\xF0\x9F\x98\x80")); }).isEmpty());
}

void TestSearchEntries::numberText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("value");
    QTest::newRow("decimal") << "100" << qint64(100);
    QTest::newRow("dollar") << "$FF" << qint64(255);
    QTest::newRow("h suffix") << "FFh" << qint64(255);
    QTest::newRow("0x") << "0xff" << qint64(255);
    QTest::newRow("0X upper") << "0XFF" << qint64(255);
    QTest::newRow("o suffix") << "17o" << qint64(15);
    QTest::newRow("o prefix") << "o17" << qint64(15);
    QTest::newRow("percent suffix") << "101%" << qint64(5);
    QTest::newRow("percent prefix") << "%101" << qint64(5);
    // A marker without digits counts as zero, although an empty entry or a lone sign is refused.
    QTest::newRow("h alone") << "h" << qint64(0);
    QTest::newRow("0x alone") << "0x" << qint64(0);
    QTest::newRow("negative") << "-5" << qint64(-5);
    QTest::newRow("leading blanks") << "  42" << qint64(42);
    QTest::newRow("standard hex after sign") << "-$10" << qint64(-16);
    QTest::newRow("standard x") << "x1F" << qint64(31);
    QTest::newRow("past 32 bits") << "0x100000000" << (qint64(1) << 32);
    QTest::newRow("largest") << "9223372036854775807" << std::numeric_limits<qint64>::max();
    // The magnitude 2^63 is one more than the largest qint64, so the sign has to be considered
    // before the range is judged.
    QTest::newRow("smallest") << "-9223372036854775808" << std::numeric_limits<qint64>::min();
    QTest::newRow("largest hex") << "0x7FFFFFFFFFFFFFFF" << std::numeric_limits<qint64>::max();
}

void TestSearchEntries::numberText() {
    QFETCH(QString, text);
    QFETCH(qint64, value);
    QCOMPARE(NumberTextToInteger(text), value);
}

void TestSearchEntries::numberTextRefused_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    // This message quotes the entry as typed, while the next one names a single bad digit and
    // gives the radix in hex: 10h for sixteen, 8h for octal, 2h for binary.
    const QString notInteger = QStringLiteral("'%1' ist kein gültiger Integerwert");
    const QString invalid = QStringLiteral("Invalid character %1, cannot convert using radix %2h");
    // Hex letters need a marker here, unlike in a search entry, where "cafe" alone is hex.
    QTest::newRow("no marker") << "FF" << notInteger.arg("FF");
    QTest::newRow("empty") << "" << notInteger.arg("");
    QTest::newRow("sign alone") << "-" << notInteger.arg("-");
    QTest::newRow("blanks only") << "   " << notInteger.arg("   ");
    // Blanks are accepted before a number but not after it.
    QTest::newRow("trailing blank") << "12 " << notInteger.arg("12 ");
    QTest::newRow("hex digit G") << "0x1G" << invalid.arg("G", "10");
    QTest::newRow("lower-case digit shown upper") << "$1g" << invalid.arg("G", "10");
    QTest::newRow("octal 8") << "18o" << invalid.arg("8", "8");
    QTest::newRow("binary 2") << "%102" << invalid.arg("2", "2");
    // Only the letters a-z are upper-cased.
    QTest::newRow("non-ascii") << QString::fromUtf8("$1\xC3\xA4")
                               << invalid.arg(QString::fromUtf8("\xC3\xA4"), "10");
    // The message must carry both halves of the surrogate pair; one half alone is not a valid
    // character.
    QTest::newRow("astral character") << QString::fromUtf8("0x\xF0\x9F\x98\x80")
                                      << invalid.arg(QString::fromUtf8("\xF0\x9F\x98\x80"), "10");
    // Past 64 bits the value is refused instead of wrapping to some other position.
    QTest::newRow("decimal overflow") << "9223372036854775808" << notInteger.arg("9223372036854775808");
    QTest::newRow("hex overflow") << "0x10000000000000000" << notInteger.arg("0x10000000000000000");
    // The 65-character entry is quoted as its first 64 characters plus an ellipsis, which also
    // keeps the message short for the huge entry below.
    QTest::newRow("binary overflow") << QString(64, u'1') + u'%'
                                     << notInteger.arg(QString(64, u'1') + QChar(0x2026));
    QTest::newRow("1 MiB of digits") << QString(1 << 20, u'7')
                                     << notInteger.arg(QString(64, u'7') + QChar(0x2026));
}

void TestSearchEntries::numberTextRefused() {
    QFETCH(QString, text);
    QFETCH(QString, message);
    QCOMPARE(refusal([&] { NumberTextToInteger(text); }), message);
}

void TestSearchEntries::gotoMove_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("offset");
    QTest::addColumn<int>("origin");
    // Origin 0 is an absolute position, 1 is relative to the current one and 2 counts back from
    // the last byte.
    QTest::newRow("absolute") << "100" << qint64(100) << 0;
    QTest::newRow("forward") << "+10" << qint64(10) << 1;
    QTest::newRow("back hex") << "-0x10" << qint64(-16) << 1;
    QTest::newRow("last byte") << "!0" << qint64(0) << 2;
    QTest::newRow("before last") << "!1" << qint64(-1) << 2;
    // The first sign picks the direction and the rest is parsed as a number with its own sign, so
    // +-5 moves back by 5.
    QTest::newRow("forward negative") << "+-5" << qint64(-5) << 1;
    // The second minus belongs to the number, -2^63. Its negation, 2^63, does not fit a qint64, so
    // the offset stops at 2^63 - 1.
    QTest::newRow("back of smallest saturates")
        << "--9223372036854775808" << std::numeric_limits<qint64>::max() << 1;
}

void TestSearchEntries::gotoMove() {
    QFETCH(QString, text);
    QFETCH(qint64, offset);
    QFETCH(int, origin);
    const GotoMove move = ParseGotoText(text);
    QCOMPARE(move.offset, offset);
    QCOMPARE(move.origin, origin);
}

void TestSearchEntries::replaceProgress_data() {
    QTest::addColumn<qint64>("index");
    QTest::addColumn<qint64>("length");
    QTest::addColumn<int>("percent");
    QTest::newRow("start") << qint64(0) << qint64(10) << 0;
    // 1 of 40 is 2.5 percent and gives 2, while 7 of 200 is 3.5 and gives 4; rounding halves
    // upward would give 3 for the first.
    QTest::newRow("half rounds to even down") << qint64(1) << qint64(40) << 2; // 2.5
    QTest::newRow("half rounds to even up") << qint64(7) << qint64(200) << 4;  // 3.5
    QTest::newRow("above half") << qint64(2) << qint64(3) << 67;
    // With a length of zero there is no ratio to compute, so -1 is returned instead of a
    // percentage.
    QTest::newRow("empty data") << qint64(0) << qint64(0) << -1;
    // Both values exceed 32 bits, so narrowing either one to int would spoil the result.
    QTest::newRow("huge") << (qint64(1) << 40) << (qint64(1) << 41) << 50;
}

void TestSearchEntries::replaceProgress() {
    QFETCH(qint64, index);
    QFETCH(qint64, length);
    QFETCH(int, percent);
    QCOMPARE(ReplaceProgressPercent(index, length), percent);
}

// Runs with a QCoreApplication only, so nothing tested here may create a widget.
QTEST_GUILESS_MAIN(TestSearchEntries)
#include "tst_searchentries.moc"
