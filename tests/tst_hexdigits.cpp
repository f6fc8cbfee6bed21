// The one hex-digit reader every parser uses: what counts as a digit, whole-text parsing
// with its limit, and the leading run of formats that keep only low bits.

#include "core/hexdigits.h"

#include <QtTest>

using ParseResult = std::optional<uint64_t>;
// Lets the expected optional travel through the data table, where an empty ParseResult stands for
// refused text.
Q_DECLARE_METATYPE(ParseResult)

class TestHexDigits : public QObject {
    Q_OBJECT
private slots:
    void digitValues();
    void parse_data();
    void parse();
    void leadingRun_data();
    void leadingRun();
};

// Tries each 16-bit code unit, so a digit accepted by mistake shows up either in the comparison or
// in the final count.
void TestHexDigits::digitValues() {
    int digits = 0;
    // The counter is an int because a char16_t would wrap from 0xFFFF to 0 and the loop would not
    // end.
    for (int u = 0; u < 0x10000; ++u) {
        const int value = hexdigits::value(char16_t(u));
        if (value < 0) continue;
        ++digits;
        // Writing the value back in base 16 must give the same digit, so 'B' read as 11 is written
        // as "b" and matches its lower-case form.
        QCOMPARE(QString::number(value, 16), QString(QChar(u)).toLower());
    }
    QCOMPARE(digits, 22); // 0-9, A-F, a-f and nothing else: no fullwidth or other scripts' digits
}

void TestHexDigits::parse_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<quint64>("limit");
    QTest::addColumn<ParseResult>("expected");
    const quint64 any = std::numeric_limits<uint64_t>::max();

    QTest::newRow("mixed case") << "0aF9" << any << ParseResult(0xAF9);
    QTest::newRow("empty") << "" << any << ParseResult();
    QTest::newRow("blank before") << " 1" << any << ParseResult();
    QTest::newRow("blank after") << "1 " << any << ParseResult();
    QTest::newRow("sign") << "-1" << any << ParseResult();
    QTest::newRow("prefix") << "0x10" << any << ParseResult();
    QTest::newRow("fullwidth digit") << QString(QChar(0xFF11)) << any << ParseResult();
    QTest::newRow("sixteen digits") << "FFFFFFFFFFFFFFFF" << any << ParseResult(any);
    // This is 2 to the power of 64, one more than the type holds, and unchecked shifting would
    // return 0.
    QTest::newRow("seventeen digits do not wrap") << "10000000000000000" << any << ParseResult();
    // Twenty characters are accepted because the value decides about overflow, not the text
    // length.
    QTest::newRow("leading zeros do not count") << "00000000000000000001" << any << ParseResult(1);
    QTest::newRow("at the limit") << "FFFFFFFF" << quint64(0xFFFFFFFF) << ParseResult(0xFFFFFFFF);
    QTest::newRow("over the limit") << "100000000" << quint64(0xFFFFFFFF) << ParseResult();
    // The limit also has to be tested on the very first digit, since 9 already exceeds 5.
    QTest::newRow("one digit over a small limit") << "9" << quint64(5) << ParseResult();
}

void TestHexDigits::parse() {
    QFETCH(QString, text);
    QFETCH(quint64, limit);
    QFETCH(ParseResult, expected);
    QCOMPARE(hexdigits::parse(text, limit), expected);
}

// The run stops at the first character that is no digit, and its length counts all digits read
// even when the value has lost the upper ones. The 18-digit row drops its leading "12" and keeps
// the last 16 digits, which fill 64 bits.
void TestHexDigits::leadingRun_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("length");
    QTest::addColumn<quint64>("value");
    QTest::newRow("run before a colon") << "1f:|" << 2 << quint64(0x1F);
    QTest::newRow("no digits") << "-!10:" << 0 << quint64(0);
    QTest::newRow("whole text") << "abc" << 3 << quint64(0xABC);
    // Formats keep the low 8 bits: "110" still reads as 10h there.
    QTest::newRow("long run keeps its low bits")
        << "1234567890abcdef10:" << 18 << quint64(0x34567890abcdef10);
}

void TestHexDigits::leadingRun() {
    QFETCH(QString, text);
    QFETCH(int, length);
    QFETCH(quint64, value);
    const hexdigits::Run run = hexdigits::leadingRun(text);
    QCOMPARE(int(run.length), length);
    // The cast gives both sides one type, as QCOMPARE requires, because uint64_t and quint64 can
    // be distinct types of the same size.
    QCOMPARE(quint64(run.value), value);
}

QTEST_APPLESS_MAIN(TestHexDigits)
#include "tst_hexdigits.moc"
