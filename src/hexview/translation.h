#pragma once
// Character translation kinds: how a data byte is shown as a Windows (ANSI, code page 1252)
// character and how a typed ANSI character becomes a byte.

#include <QString>
#include <array>
#include <cstdint>
#include <memory>

enum THexTranslationKind : uint8_t {
    tkAsIs = 0,
    tkDos8 = 1,
    tkASCII = 2,
    tkMac = 3,
    tkBCD = 4,
    tkCustom = 5
};
constexpr int TranslationKindCount = 6;

// Long names ("Windows", ...) and short names ("WIN", ...), indexed by kind.
extern const std::array<QString, TranslationKindCount> TranslationNames;
extern const std::array<QString, TranslationKindCount> TranslationShortNames;

// The user-defined pair behind tkCustom. The tables need not be inverse to each other.
// The shell owns one pair and hands it to the documents of both views.
struct CustomTranslationTables {
    std::array<uint8_t, 256> CustomFromAnsi = identityTable(); // encode: ANSI character -> byte
    std::array<uint8_t, 256> CustomToAnsi = identityTable();   // decode: byte -> ANSI character

    static std::array<uint8_t, 256> identityTable();
    // An immutable identity pair for documents nobody gave a pair.
    static std::shared_ptr<const CustomTranslationTables> identity();
    bool operator==(const CustomTranslationTables&) const = default;
};

namespace translation {

// Decode mapping (byte -> ANSI character). tkASCII decodes like tkDos8; the 7-bit
// masking is a display rule (see displayedChar).
// `custom` supplies tkCustom.
uint8_t decode(THexTranslationKind kind, uint8_t byte, const CustomTranslationTables& custom);
// Encode mapping (ANSI character -> byte). tkASCII encodes like tkDos8.
uint8_t encode(THexTranslationKind kind, uint8_t ansi, const CustomTranslationTables& custom);

// In-place conversion of a run of bytes from one kind to another (decode with `from`,
// encode with `to`).
void convert(uint8_t* data, std::size_t count, THexTranslationKind from, THexTranslationKind to,
             const CustomTranslationTables& custom);

// Windows code page 1252 <-> Unicode. Every byte has a code point (the five undefined
// bytes map to the C1 controls of the same value, as Windows does), so this is a bijection
// on its 256 code points; other characters have no ANSI byte (returns -1).
char16_t ansiToUnicode(uint8_t ansi);
int unicodeToAnsi(char16_t ch);

// System ANSI lower-casing of one ANSI character.
uint8_t ansiLower(uint8_t ansi);

} // namespace translation
