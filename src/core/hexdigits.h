#pragma once
// Reading hexadecimal digits: one strict rule for every parser of the program. Digits are
// the ASCII 0-9, A-F and a-f; no blanks, signs or prefixes, and no other scripts' digits.

#include <QStringView>
#include <cstdint>
#include <limits>
#include <optional>

namespace hexdigits {

// The digit's value, or -1 for any other character.
constexpr int value(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    return -1;
}

// The digits at the start of a text: how many, and their value modulo 2^64 (for formats
// that keep only the low bits).
struct Run {
    qsizetype length = 0;
    uint64_t value = 0;
};
Run leadingRun(QStringView text);

// The whole text as one number: fails when it is empty, holds anything but digits, or its
// value exceeds `limit`.
std::optional<uint64_t> parse(QStringView text, uint64_t limit = std::numeric_limits<uint64_t>::max());

} // namespace hexdigits
