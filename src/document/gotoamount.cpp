/*
 * Turns a typed Goto entry into an offset and an origin. ParseGotoText takes off the mode
 * character and hands the rest to NumberTextToInteger, which picks the base from the first marker
 * that fits and leaves the digits to markedDigits or, without a marker, to standardInteger. Both
 * gather the value unsigned and test the range before each multiplication, so an amount that is
 * too large ends in an exception.
 */
#include "document/gotoamount.h"

#include "core/exception.h"
#include "document/hextext.h"

#include <QList>
#include <limits>

namespace {

constexpr quint64 Largest = quint64(std::numeric_limits<qint64>::max());

[[noreturn]] void notAnInteger(const QString& text) {
    throw Exception(QStringLiteral("'%1' ist kein gültiger Integerwert").arg(ShownEntry(text)));
}

// Letters past F get values too, so "g" gives 16; the callers refuse a value that is not below
// their base.
int digitValue(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'z') return c - u'a' + 10;
    if (c >= u'A' && c <= u'Z') return c - u'A' + 10;
    return -1;
}

// Rules with a marker: every character must be a digit of the base; empty digits give 0.
qint64 markedDigits(const QString& whole, QStringView digits, int base) {
    quint64 value = 0;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        const int d = digitValue(digits[i].unicode());
        // A surrogate pair is taken as one character, so the message shows it whole and not half
        // of it.
        if (d < 0 || d >= base) {
            // The digits are compared upper-cased, and shown so.
            char32_t c = digits.mid(i, digits[i].isHighSurrogate() ? 2 : 1).toUcs4().value(0);
            if (c >= U'a' && c <= U'z') c -= 32;
            throw Exception(QStringLiteral("Invalid character %1, cannot convert using radix %2h")
                                .arg(QString::fromUcs4(&c, 1), QString::number(base, 16).toUpper()));
        }
        // Dividing the limit avoids a multiplication that could wrap. In base 16 with digit 15 the
        // value so far may be at most 2^59 - 1, so "0x7FFFFFFFFFFFFFFF" just fits.
        if (value > (Largest - quint64(d)) / quint64(base)) notAnInteger(whole);
        value = value * quint64(base) + quint64(d);
    }
    return qint64(value);
}

// The standard string-to-integer conversion: leading blanks, a sign, then decimal digits or
// hex digits after "$", "x" or "0x"; nothing may follow.
qint64 standardInteger(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && text[i] == u' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
    int base = 10;
    if (i < text.size() && text[i] == u'$') {
        base = 16;
        ++i;
    } else if (i < text.size() && (text[i] == u'x' || text[i] == u'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        base = 16;
        i += 2;
    }
    if (i == text.size()) notAnInteger(text);
    // A negative number may be one larger in magnitude, so that the smallest qint64 can be
    // entered.
    const quint64 limit = negative ? Largest + 1 : Largest;
    quint64 value = 0;
    for (; i < text.size(); ++i) {
        const int d = digitValue(text[i].unicode());
        if (d < 0 || d >= base || value > (limit - quint64(d)) / quint64(base)) notAnInteger(text);
        value = value * quint64(base) + quint64(d);
    }
    if (!negative) return qint64(value);
    // The magnitude 2^63 has no positive qint64 to negate, so it is returned directly.
    return value == Largest + 1 ? std::numeric_limits<qint64>::min() : -qint64(value);
}

bool startsWith(const QString& text, QLatin1StringView marker) {
    return text.startsWith(marker, Qt::CaseInsensitive);
}

bool endsWith(const QString& text, QLatin1StringView marker) {
    return text.endsWith(marker, Qt::CaseInsensitive);
}

// The smallest value has no positive counterpart and becomes the largest one instead of
// overflowing.
qint64 negated(qint64 value) {
    return value == std::numeric_limits<qint64>::min() ? std::numeric_limits<qint64>::max() : -value;
}

} // namespace

// The order of the tests decides: "$10h" is taken by its "$" and then refused for the "h". "10h"
// gives 16, "17o" 15 and "101%" 5. A sign is understood only by standardInteger, so "-$10" gives
// -16 here while "-10h" is refused.
qint64 NumberTextToInteger(const QString& text) {
    const QStringView all(text);
    if (startsWith(text, QLatin1StringView("0x"))) return markedDigits(text, all.mid(2), 16);
    if (startsWith(text, QLatin1StringView("$"))) return markedDigits(text, all.mid(1), 16);
    if (endsWith(text, QLatin1StringView("h"))) return markedDigits(text, all.chopped(1), 16);
    if (endsWith(text, QLatin1StringView("o"))) return markedDigits(text, all.chopped(1), 8);
    if (startsWith(text, QLatin1StringView("o"))) return markedDigits(text, all.mid(1), 8);
    if (endsWith(text, QLatin1StringView("%"))) return markedDigits(text, all.chopped(1), 2);
    if (startsWith(text, QLatin1StringView("%"))) return markedDigits(text, all.mid(1), 2);
    return standardInteger(text);
}

GotoMove ParseGotoText(const QString& text) {
    const QChar mode = text.isEmpty() ? QChar() : text.front();
    // The mode character is removed first, so "!10h" gives offset -16 from the last byte, and
    // "--5" gives +5 from the caret.
    if (mode == u'!') return {negated(NumberTextToInteger(text.mid(1))), 2};
    if (mode == u'+') return {NumberTextToInteger(text.mid(1)), 1};
    if (mode == u'-') return {negated(NumberTextToInteger(text.mid(1))), 1};
    return {NumberTextToInteger(text), 0};
}
