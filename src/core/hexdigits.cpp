/*
 * Reads hex text in two ways: leadingRun stops at the first other character and drops overflowing
 * high bits, while parse refuses the whole text.
 */
#include "core/hexdigits.h"

namespace hexdigits {

Run leadingRun(QStringView text) {
    Run run;
    while (run.length < text.size()) {
        const int digit = value(text[run.length].unicode());
        if (digit < 0) break;
        run.value = (run.value << 4) | uint64_t(digit);
        ++run.length;
    }
    return run;
}

std::optional<uint64_t> parse(QStringView text, uint64_t limit) {
    if (text.isEmpty()) return std::nullopt;
    uint64_t result = 0;
    for (const QChar c : text) {
        // With limit 0xFF, "FF" passes since 15 is not above (255 - 15) / 16; a third digit fails.
        // Testing the digit first keeps the subtraction from wrapping.
        const int digit = value(c.unicode());
        // Checked before shifting, so a long run cannot wrap around below the limit.
        if (digit < 0 || uint64_t(digit) > limit || result > (limit - uint64_t(digit)) / 16)
            return std::nullopt;
        result = result * 16 + uint64_t(digit);
    }
    return result;
}

} // namespace hexdigits
