/*
 * Maps bytes between character sets by table lookup, with the Windows ANSI character as the common
 * middle form. Converting between two kinds therefore means decoding to ANSI and encoding from it,
 * and no table for a pair of kinds is needed. Lower-casing works on ANSI values too, so bytes of
 * another kind must be decoded first.
 */
#include "hexview/translation.h"

#include "core/cp1252.h"
#include "hexview/codepages.h"

#include <numeric>

// The order must match the enum values, since the kind is the index; the same holds for the short
// names.
const std::array<QString, TranslationKindCount> TranslationNames = {
    QStringLiteral("Windows"),   QStringLiteral("Dos 8 Bit"),          QStringLiteral("ASCII 7 Bit"),
    QStringLiteral("Macintosh"), QStringLiteral("EBCDIC Codepage 38"), QStringLiteral("Custom Translation"),
};

const std::array<QString, TranslationKindCount> TranslationShortNames = {
    QStringLiteral("WIN"), QStringLiteral("DOS"), QStringLiteral("ASC"),
    QStringLiteral("MAC"), QStringLiteral("BCD"), QStringLiteral("Cust"),
};

std::array<uint8_t, 256> CustomTranslationTables::identityTable() {
    std::array<uint8_t, 256> table{};
    std::iota(table.begin(), table.end(), uint8_t{0});
    return table;
}

std::shared_ptr<const CustomTranslationTables> CustomTranslationTables::identity() {
    // Built once, on the first call, and shared by all callers, which is sound because the pair is
    // const.
    static const auto tables = std::make_shared<const CustomTranslationTables>();
    return tables;
}

namespace translation {

uint8_t decode(THexTranslationKind kind, uint8_t byte, const CustomTranslationTables& custom) {
    switch (kind) {
    case tkAsIs:
        return byte;
    case tkDos8:
    case tkASCII:
        return codepages::OemToAnsi[byte];
    case tkMac:
        return codepages::MacToAnsi[byte];
    case tkBCD:
        return codepages::EbcdicToAnsi[byte];
    case tkCustom:
        return custom.CustomToAnsi[byte];
    }
    // Reached only by a value outside the enum, which passes through unchanged.
    return byte;
}

uint8_t encode(THexTranslationKind kind, uint8_t ansi, const CustomTranslationTables& custom) {
    switch (kind) {
    case tkAsIs:
        return ansi;
    case tkDos8:
    case tkASCII:
        return codepages::AnsiToOem[ansi];
    case tkMac:
        return codepages::AnsiToMac[ansi];
    case tkBCD:
        return codepages::AnsiToEbcdic[ansi];
    case tkCustom:
        return custom.CustomFromAnsi[ansi];
    }
    return ansi;
}

void convert(uint8_t* data, std::size_t count, THexTranslationKind from, THexTranslationKind to,
             const CustomTranslationTables& custom) {
    // One composed table keeps the per-byte cost at a single lookup for any pair of kinds.
    std::array<uint8_t, 256> table;
    // The counter is an int because a uint8_t would wrap before reaching 256. From tkDos8 to
    // tkMac, entry b becomes AnsiToMac[OemToAnsi[b]].
    for (int i = 0; i < 256; ++i)
        table[i] = encode(to, decode(from, static_cast<uint8_t>(i), custom), custom);
    for (std::size_t i = 0; i < count; ++i)
        data[i] = table[data[i]];
}

char16_t ansiToUnicode(uint8_t ansi) {
    return cp1252::toUnicode(ansi);
}

int unicodeToAnsi(char16_t ch) {
    return cp1252::fromUnicode(ch);
}

uint8_t ansiLower(uint8_t ansi) {
    // Upper and lower case lie 0x20 apart here, so 0xC4 becomes 0xE4. 0xD7 is the multiplication
    // sign and has no lower case.
    if ((ansi >= 'A' && ansi <= 'Z') || (ansi >= 0xC0 && ansi <= 0xDE && ansi != 0xD7)) return ansi + 0x20;
    switch (ansi) {
    case 0x8A: // S caron
    case 0x8C: // OE
    case 0x8E: // Z caron
        return ansi + 0x10;
    // Its lower case lies outside the 0x80 to 0x9F block, so no shared offset fits.
    case 0x9F: // Y diaeresis
        return 0xFF;
    default:
        return ansi;
    }
}

} // namespace translation
