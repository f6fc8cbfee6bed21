#pragma once
// Character translation kinds: how a data byte is shown as a Windows (ANSI, code page 1252)
// character and how a typed ANSI character becomes a byte.

#include <QString>
#include <array>
#include <cstdint>

enum THexTranslationKind : uint8_t { tkAsIs = 0, tkDos8 = 1, tkASCII = 2, tkMac = 3, tkBCD = 4, tkCustom = 5 };
constexpr int TranslationKindCount = 6;

// Long names ("Windows", ...) and short names ("WIN", ...), indexed by kind.
extern const std::array<QString, TranslationKindCount> TranslationNames;
extern const std::array<QString, TranslationKindCount> TranslationShortNames;

// The custom pair: one for the whole process, identity at start.
extern std::array<uint8_t, 256> CustomFromAnsi; // encode: ANSI character -> byte
extern std::array<uint8_t, 256> CustomToAnsi;   // decode: byte -> ANSI character

namespace translation {

// Decode mapping (byte -> ANSI character). tkASCII decodes like tkDos8; the 7-bit
// masking is a display rule (see displayedChar).
uint8_t decode(THexTranslationKind kind, uint8_t byte);
// Encode mapping (ANSI character -> byte). tkASCII encodes like tkDos8.
uint8_t encode(THexTranslationKind kind, uint8_t ansi);

// In-place conversion of a run of bytes from one kind to another (decode with `from`,
// encode with `to`).
void convert(uint8_t* data, std::size_t count, THexTranslationKind from, THexTranslationKind to);

// Windows code page 1252 <-> Unicode. Every byte has a code point (the five undefined
// bytes map to the C1 controls of the same value, as Windows does), so this is a bijection
// on its 256 code points; other characters have no ANSI byte (returns -1).
char16_t ansiToUnicode(uint8_t ansi);
int unicodeToAnsi(char16_t ch);

// System ANSI lower-casing of one ANSI character.
uint8_t ansiLower(uint8_t ansi);

} // namespace translation
