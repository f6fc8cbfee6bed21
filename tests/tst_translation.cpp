// Translation kinds: names, code page tables and their invariants, conversion, lower-casing.
#include "hexview/translation.h"

#include <QTest>
#include <set>

// Test data columns store values by meta type, so the enum is declared as one here, ahead of the
// first addColumn and QFETCH that use it.
Q_DECLARE_METATYPE(THexTranslationKind)

namespace {

// Default-built tables map each byte to itself. decode and encode take a table argument for every
// kind, so tests that are not about custom tables pass this one, and with it tkCustom behaves as
// the identity.
const CustomTranslationTables identity;

// Runs decode over all byte values so that whole tables can be compared. The counter is an int
// because a uint8_t would wrap from 255 to 0 and the loop would not end.
std::array<uint8_t, 256> decodeTable(THexTranslationKind kind) {
    std::array<uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i)
        t[i] = translation::decode(kind, uint8_t(i), identity);
    return t;
}

// The opposite direction: the index is the ANSI byte and the entry is the byte of the given kind.
std::array<uint8_t, 256> encodeTable(THexTranslationKind kind) {
    std::array<uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i)
        t[i] = translation::encode(kind, uint8_t(i), identity);
    return t;
}

// 256 entries can fill a set of 256 only if no value repeats, and then no value is missing either.
// One duplicate already brings the size down to 255.
bool isPermutation(const std::array<uint8_t, 256>& t) {
    return std::set<uint8_t>(t.begin(), t.end()).size() == 256;
}

} // namespace

class TestTranslation : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs a slot with the one of the same name plus _data, and runs the test once for
    // each row, so both names must change together.
    void names_data();
    void names();
    void customTablesStartAsIdentity();
    void asciiHalfUnchanged_data();
    void asciiHalfUnchanged();
    void inversePermutations_data();
    void inversePermutations();
    void namedMappings_data();
    void namedMappings();
    void ebcdicLettersAndDigits();
    void oemRoundTripsWhereCharacterExists();
    void oemFallbacksAreVisible();
    void asciiKindTranslatesLikeDos();
    void customTablesAreUsed();
    void convert_data();
    void convert();
    void convertCustomToCustomComposes();
    void ansiUnicodeBijection();
    void ansiUnicode_data();
    void ansiUnicode();
    void ansiLower_data();
    void ansiLower();
    void ansiLowerLeavesOthers();
};

void TestTranslation::names_data() {
    QTest::addColumn<THexTranslationKind>("kind");
    QTest::addColumn<QString>("longName");
    QTest::addColumn<QString>("shortName");
    QTest::newRow("0") << tkAsIs << "Windows"
                       << "WIN";
    QTest::newRow("1") << tkDos8 << "Dos 8 Bit"
                       << "DOS";
    QTest::newRow("2") << tkASCII << "ASCII 7 Bit"
                       << "ASC";
    QTest::newRow("3") << tkMac << "Macintosh"
                       << "MAC";
    QTest::newRow("4") << tkBCD << "EBCDIC Codepage 38"
                       << "BCD";
    QTest::newRow("5") << tkCustom << "Custom Translation"
                       << "Cust";
}

// The name arrays are indexed by the enumerator itself, so the order of the names has to follow
// the order of the enum values. A kind inserted in the middle shifts the names after it.
void TestTranslation::names() {
    QFETCH(THexTranslationKind, kind);
    QTEST(TranslationNames[kind], "longName");
    QTEST(TranslationShortNames[kind], "shortName");
}

void TestTranslation::customTablesStartAsIdentity() {
    const CustomTranslationTables fresh;
    for (int i = 0; i < 256; ++i) {
        QCOMPARE(fresh.CustomFromAnsi[i], uint8_t(i));
        QCOMPARE(fresh.CustomToAnsi[i], uint8_t(i));
    }
    // The shared identity tables are compared by value, so a caller may use them in place of a
    // fresh object.
    QVERIFY(*CustomTranslationTables::identity() == fresh);
}

// EBCDIC has no row here because it moves the ASCII characters too: 'A' sits at C1h.
void TestTranslation::asciiHalfUnchanged_data() {
    QTest::addColumn<THexTranslationKind>("kind");
    QTest::newRow("Windows") << tkAsIs;
    QTest::newRow("Dos") << tkDos8;
    QTest::newRow("ASCII") << tkASCII;
    QTest::newRow("Macintosh") << tkMac;
}

void TestTranslation::asciiHalfUnchanged() {
    QFETCH(THexTranslationKind, kind);
    for (int i = 0; i < 128; ++i) {
        QCOMPARE(translation::decode(kind, uint8_t(i), identity), uint8_t(i));
        QCOMPARE(translation::encode(kind, uint8_t(i), identity), uint8_t(i));
    }
}

// The Dos and ASCII kinds cannot be listed. Their decoding is not one to one: box drawing byte C4h
// decodes to '-', and so does 2Dh.
void TestTranslation::inversePermutations_data() {
    QTest::addColumn<THexTranslationKind>("kind");
    QTest::newRow("Windows") << tkAsIs;
    QTest::newRow("Macintosh") << tkMac;
    QTest::newRow("EBCDIC") << tkBCD;
    QTest::newRow("Custom") << tkCustom;
}

void TestTranslation::inversePermutations() {
    QFETCH(THexTranslationKind, kind);
    const auto dec = decodeTable(kind);
    const auto enc = encodeTable(kind);
    QVERIFY(isPermutation(dec));
    QVERIFY(isPermutation(enc));
    // Both orders are checked entry by entry. For EBCDIC, dec[C1h] is 41h and enc[41h] must lead
    // back to C1h.
    for (int i = 0; i < 256; ++i) {
        QCOMPARE(enc[dec[i]], uint8_t(i));
        QCOMPARE(dec[enc[i]], uint8_t(i));
    }
}

void TestTranslation::namedMappings_data() {
    QTest::addColumn<THexTranslationKind>("kind");
    QTest::addColumn<int>("byte");
    QTest::addColumn<int>("ansi");

    QTest::newRow("Dos Ä") << tkDos8 << 0x8E << 0xC4;
    QTest::newRow("Dos ü") << tkDos8 << 0x81 << 0xFC;
    QTest::newRow("Dos é") << tkDos8 << 0x82 << 0xE9;
    QTest::newRow("Dos ß") << tkDos8 << 0xE1 << 0xDF;
    QTest::newRow("Dos no-break space") << tkDos8 << 0xFF << 0xA0;
    QTest::newRow("Mac Ä") << tkMac << 0x80 << 0xC4;
    QTest::newRow("Mac ä") << tkMac << 0x8A << 0xE4;
    QTest::newRow("Mac é") << tkMac << 0x8E << 0xE9;
    // The ansi column holds code page 1252 bytes, not Unicode values, so the euro is 80h here and
    // becomes 20ACh only in ansiToUnicode.
    QTest::newRow("Mac euro") << tkMac << 0xDB << 0x80;
    QTest::newRow("EBCDIC blank") << tkBCD << 0x40 << int(' ');
    QTest::newRow("EBCDIC A") << tkBCD << 0xC1 << int('A');
    QTest::newRow("EBCDIC i") << tkBCD << 0x89 << int('i');
    // EBCDIC letters come in separate runs. The rows for i, J and s sit at the edges of such runs,
    // so a table filled as one unbroken alphabet would fail here.
    QTest::newRow("EBCDIC J") << tkBCD << 0xD1 << int('J');
    QTest::newRow("EBCDIC s") << tkBCD << 0xA2 << int('s');
    QTest::newRow("EBCDIC Z") << tkBCD << 0xE9 << int('Z');
    QTest::newRow("EBCDIC 0") << tkBCD << 0xF0 << int('0');
    QTest::newRow("EBCDIC 9") << tkBCD << 0xF9 << int('9');
}

void TestTranslation::namedMappings() {
    QFETCH(THexTranslationKind, kind);
    QFETCH(int, byte);
    QFETCH(int, ansi);
    QCOMPARE(int(translation::decode(kind, uint8_t(byte), identity)), ansi);
    // The same row read backwards. This holds only for characters that exist in both code pages,
    // so a fallback such as box drawing must not be added to these rows.
    QCOMPARE(int(translation::encode(kind, uint8_t(ansi), identity)), byte);
}

void TestTranslation::ebcdicLettersAndDigits() {
    struct Range {
        char first;
        int count;
        int code;
    };
    // The three letter runs have 9, 9 and 8 letters with gaps between them. 'S' starts at E2h, so
    // 'Z', seven further on, is E9h.
    const Range ranges[] = {{'A', 9, 0xC1}, {'J', 9, 0xD1}, {'S', 8, 0xE2}, {'0', 10, 0xF0}};
    for (const Range& r : ranges) {
        for (int i = 0; i < r.count; ++i) {
            const uint8_t ansi = uint8_t(r.first + i);
            QCOMPARE(int(translation::encode(tkBCD, ansi, identity)), r.code + i);
            // Digits have no lower case and are skipped. A lower-case letter lies 40h below its
            // capital: 'A' is C1h and 'a' is 81h.
            if (r.first != '0')
                QCOMPARE(int(translation::encode(tkBCD, translation::ansiLower(ansi), identity)),
                         r.code + i - 0x40);
        }
    }
}

void TestTranslation::oemRoundTripsWhereCharacterExists() {
    // The characters code pages 437 and 1252 share above 7Fh: OEM byte, ANSI byte.
    static constexpr uint8_t shared[][2] = {
        {0x80, 0xC7}, {0x81, 0xFC}, {0x82, 0xE9}, {0x83, 0xE2}, {0x84, 0xE4}, {0x85, 0xE0}, {0x86, 0xE5},
        {0x87, 0xE7}, {0x88, 0xEA}, {0x89, 0xEB}, {0x8A, 0xE8}, {0x8B, 0xEF}, {0x8C, 0xEE}, {0x8D, 0xEC},
        {0x8E, 0xC4}, {0x8F, 0xC5}, {0x90, 0xC9}, {0x91, 0xE6}, {0x92, 0xC6}, {0x93, 0xF4}, {0x94, 0xF6},
        {0x95, 0xF2}, {0x96, 0xFB}, {0x97, 0xF9}, {0x98, 0xFF}, {0x99, 0xD6}, {0x9A, 0xDC}, {0x9B, 0xA2},
        {0x9C, 0xA3}, {0x9D, 0xA5}, {0x9F, 0x83}, {0xA0, 0xE1}, {0xA1, 0xED}, {0xA2, 0xF3}, {0xA3, 0xFA},
        {0xA4, 0xF1}, {0xA5, 0xD1}, {0xA6, 0xAA}, {0xA7, 0xBA}, {0xA8, 0xBF}, {0xAA, 0xAC}, {0xAB, 0xBD},
        {0xAC, 0xBC}, {0xAD, 0xA1}, {0xAE, 0xAB}, {0xAF, 0xBB}, {0xE1, 0xDF}, {0xE6, 0xB5}, {0xF1, 0xB1},
        {0xF6, 0xF7}, {0xF8, 0xB0}, {0xFA, 0xB7}, {0xFD, 0xB2}, {0xFF, 0xA0},
    };
    // Each pair must hold in both directions, so encoding has to prefer the exact character over a
    // look-alike. Bytes such as 9Eh and A9h are not in the list because 1252 has no character for
    // them.
    for (const auto& [oem, ansi] : shared) {
        QCOMPARE(translation::decode(tkDos8, oem, identity), ansi);
        QCOMPARE(translation::encode(tkDos8, ansi, identity), oem);
    }
}

// Fallbacks work one way only. C4h decodes to '-', but '-' encodes to 2Dh, so these bytes do not
// survive a round trip.
void TestTranslation::oemFallbacksAreVisible() {
    // Box drawing has no 1252 counterpart: it must decode to a printable look-alike.
    QCOMPARE(translation::decode(tkDos8, 0xC4, identity), uint8_t('-'));
    QCOMPARE(translation::decode(tkDos8, 0xB3, identity), uint8_t('|'));
    QCOMPARE(translation::decode(tkDos8, 0xC5, identity), uint8_t('+'));
    QCOMPARE(translation::encode(tkDos8, 0xC0, identity), uint8_t('A')); // À is not in 437
    // A result below 32 would be a control code, which shows nothing. On failure the message is
    // the offending byte in hex.
    for (int i = 128; i < 256; ++i) {
        QVERIFY2(translation::decode(tkDos8, uint8_t(i), identity) >= 32, qPrintable(QString::number(i, 16)));
        QVERIFY2(translation::encode(tkDos8, uint8_t(i), identity) >= 32, qPrintable(QString::number(i, 16)));
    }
}

// The 7-bit kind is not cut off at 7Fh by decode or encode: its upper half gives the Dos
// characters. Code that wants only 7-bit characters has to limit them itself.
void TestTranslation::asciiKindTranslatesLikeDos() {
    QVERIFY(decodeTable(tkASCII) == decodeTable(tkDos8));
    QVERIFY(encodeTable(tkASCII) == encodeTable(tkDos8));
}

// decode reads CustomToAnsi and encode reads CustomFromAnsi. Each table is changed at an index the
// other leaves alone, so mixing them up would return 41h or 62h unchanged and fail.
void TestTranslation::customTablesAreUsed() {
    CustomTranslationTables custom;
    custom.CustomToAnsi[0x41] = 0x61;
    custom.CustomFromAnsi[0x62] = 0x42;
    QCOMPARE(translation::decode(tkCustom, 0x41, custom), uint8_t(0x61));
    QCOMPARE(translation::encode(tkCustom, 0x62, custom), uint8_t(0x42));
}

void TestTranslation::convert_data() {
    QTest::addColumn<THexTranslationKind>("from");
    QTest::addColumn<THexTranslationKind>("to");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("Windows to EBCDIC")
        << tkAsIs << tkBCD << QByteArray("AZaz09 ") << QByteArray("\xC1\xE9\x81\xA9\xF0\xF9\x40");
    QTest::newRow("EBCDIC to Windows")
        << tkBCD << tkAsIs << QByteArray("\xC8\x85\x93\x93\x96") << QByteArray("Hello");
    // The second byte is written as \x41 because a plain A after \x8E would be read as one more
    // hex digit of the same escape.
    QTest::newRow("Dos to Windows") << tkDos8 << tkAsIs << QByteArray("\x8E\x41") << QByteArray("\xC4\x41");
    QTest::newRow("Windows to Mac") << tkAsIs << tkMac << QByteArray("\xC4\xE4x") << QByteArray("\x80\x8Ax");
    // Neither side is ANSI, so the byte goes through it: Mac 80h decodes to C4h, which encodes to
    // Dos 8Eh.
    QTest::newRow("Mac to Dos") << tkMac << tkDos8 << QByteArray("\x80") << QByteArray("\x8E");
    // The length is given because the data contains a zero byte, at which the plain string
    // constructor would stop.
    QTest::newRow("same kind") << tkMac << tkMac << QByteArray("\x80\xFF\x00", 3)
                               << QByteArray("\x80\xFF\x00", 3);
    QTest::newRow("empty") << tkAsIs << tkBCD << QByteArray() << QByteArray();
}

// The conversion works in place. data() detaches the fetched array first, so the bytes are changed
// in this copy and not in the row.
void TestTranslation::convert() {
    QFETCH(THexTranslationKind, from);
    QFETCH(THexTranslationKind, to);
    QFETCH(QByteArray, input);
    translation::convert(reinterpret_cast<uint8_t*>(input.data()), std::size_t(input.size()), from, to,
                         identity);
    QTEST(input, "expected");
}

void TestTranslation::convertCustomToCustomComposes() {
    // Custom tables need not be inverse, so even a custom-to-custom conversion changes bytes.
    CustomTranslationTables custom;
    custom.CustomToAnsi[1] = 2;
    custom.CustomFromAnsi[2] = 3;
    // Byte 1 decodes to 2, which encodes to 3, while 4 passes through identity entries. Skipping
    // the work because both kinds are equal would leave the 1 as it was.
    uint8_t data[] = {1, 4};
    translation::convert(data, 2, tkCustom, tkCustom, custom);
    QCOMPARE(data[0], uint8_t(3));
    QCOMPARE(data[1], uint8_t(4));
}

void TestTranslation::ansiUnicodeBijection() {
    std::set<char16_t> seen;
    for (int b = 0; b < 256; ++b) {
        const char16_t u = translation::ansiToUnicode(uint8_t(b));
        seen.insert(u);
        QCOMPARE(translation::unicodeToAnsi(u), b);
    }
    QCOMPARE(seen.size(), std::size_t(256));
    int mapped = 0;
    // Scans every 16-bit unit. As 256 distinct characters are already known to map back, a total
    // of 256 proves that no other character is accepted as a near match; those return a negative
    // value.
    for (int u = 0; u < 0x10000; ++u)
        if (translation::unicodeToAnsi(char16_t(u)) >= 0) ++mapped;
    QCOMPARE(mapped, 256);
}

void TestTranslation::ansiUnicode_data() {
    QTest::addColumn<int>("ansi");
    QTest::addColumn<int>("unicode");
    QTest::newRow("euro") << 0x80 << 0x20AC;
    // Code page 1252 leaves five bytes undefined. Each maps to the code point of the same number,
    // which keeps the mapping one to one over all 256 bytes.
    QTest::newRow("undefined 81h") << 0x81 << 0x81;
    QTest::newRow("undefined 8Dh") << 0x8D << 0x8D;
    QTest::newRow("undefined 8Fh") << 0x8F << 0x8F;
    QTest::newRow("undefined 90h") << 0x90 << 0x90;
    QTest::newRow("undefined 9Dh") << 0x9D << 0x9D;
    QTest::newRow("S caron") << 0x8A << 0x160;
    QTest::newRow("Y diaeresis") << 0x9F << 0x178;
    QTest::newRow("middle dot") << 0xB7 << 0xB7;
    QTest::newRow("A diaeresis") << 0xC4 << 0xC4;
}

void TestTranslation::ansiUnicode() {
    QFETCH(int, ansi);
    QFETCH(int, unicode);
    QCOMPARE(int(translation::ansiToUnicode(uint8_t(ansi))), unicode);
    QCOMPARE(translation::unicodeToAnsi(char16_t(unicode)), ansi);
}

void TestTranslation::ansiLower_data() {
    QTest::addColumn<int>("upper");
    QTest::addColumn<int>("lower");
    QTest::newRow("A") << int('A') << int('a');
    QTest::newRow("Z") << int('Z') << int('z');
    QTest::newRow("S caron") << 0x8A << 0x9A;
    QTest::newRow("OE") << 0x8C << 0x9C;
    QTest::newRow("Z caron") << 0x8E << 0x9E;
    // The distance to the lower-case letter is not constant: 20h for A, 10h for S caron and 60h
    // here, so no single offset will do.
    QTest::newRow("Y diaeresis") << 0x9F << 0xFF;
    QTest::newRow("A grave") << 0xC0 << 0xE0;
    QTest::newRow("O diaeresis") << 0xD6 << 0xF6;
    QTest::newRow("O stroke") << 0xD8 << 0xF8;
    QTest::newRow("Thorn") << 0xDE << 0xFE;
}

void TestTranslation::ansiLower() {
    QFETCH(int, upper);
    QFETCH(int, lower);
    QCOMPARE(int(translation::ansiLower(uint8_t(upper))), lower);
    // Lower-casing a lower-case letter must leave it alone, so applying the function twice does no
    // harm.
    QCOMPARE(int(translation::ansiLower(uint8_t(lower))), lower);
}

void TestTranslation::ansiLowerLeavesOthers() {
    // Everything that is not an upper-case letter stays; the multiplication sign and sharp s
    // have no case partner.
    const std::set<int> upper = {0x8A, 0x8C, 0x8E, 0x9F};
    for (int b = 0; b < 256; ++b) {
        // D7h, the multiplication sign, lies inside the range of accented capitals and is taken
        // out. Sharp s at DFh is just past its end.
        const bool isUpper =
            (b >= 'A' && b <= 'Z') || (b >= 0xC0 && b <= 0xDE && b != 0xD7) || upper.count(b);
        if (!isUpper) QCOMPARE(int(translation::ansiLower(uint8_t(b))), b);
    }
}

// These tests need no event loop, so no application object is made. The moc include has to stay
// because the Q_OBJECT class is defined in this source file.
QTEST_APPLESS_MAIN(TestTranslation)
#include "tst_translation.moc"
