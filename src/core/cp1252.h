#pragma once
// Windows code page 1252 ("ANSI") and Unicode: the one table the program reads byte text
// through, for the hex view's characters and for INI files alike.

#include <array>
#include <cstdint>

namespace cp1252 {

// Every byte has a code point; the five undefined bytes are the C1 controls of the same
// value, as Windows has them, so the table is a bijection on its 256 code points.
extern const std::array<char16_t, 256> ToUnicode;

inline char16_t toUnicode(uint8_t byte) {
    return ToUnicode[byte];
}

// The byte of `unit`, or -1 when the code page has no such character.
int fromUnicode(char16_t unit);

} // namespace cp1252
