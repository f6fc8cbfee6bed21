/*
 * Prepares what the user typed for a search or replacement: it decides between hex and text, makes
 * the bytes and words the refusals. HexTextToBytes skips what it can't read, while TextToAnsiBytes
 * throws at the first character without a byte. EntryLengthRefusal only returns its message, which
 * leaves the showing to the caller.
 */
#include "document/hextext.h"

#include "core/exception.h"
#include "hexview/translation.h"

#include <QList>

namespace {

int hexDigitValue(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

} // namespace

bool IsHexText(const QString& text) {
    bool any = false;
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c > 32) any = true;
        if (c != u' ' && hexDigitValue(c) < 0) return false;
    }
    // Blanks alone leave this false, so an entry of spaces counts as text.
    return any;
}

QByteArray HexTextToBytes(const QString& text, bool swapNibbles) {
    QByteArray bytes;
    bytes.reserve(text.size() / 2);
    int high = -1;
    for (const QChar ch : text) {
        const int digit = hexDigitValue(ch.unicode());
        if (digit < 0) continue;
        // The first digit of a pair waits here until the second arrives, across skipped
        // characters. "4 A" gives 4A, or A4 with swapNibbles.
        if (high < 0) {
            high = digit;
            continue;
        }
        bytes.append(char(swapNibbles ? (digit << 4 | high) : (high << 4 | digit)));
        high = -1;
    }
    return bytes;
}

QByteArray TextToAnsiBytes(const QString& text, EntryRole role) {
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const char32_t c : text.toUcs4()) {
        // A code above FFFF is refused before the cast, which would cut it down to a different
        // character.
        const int b = c > 0xFFFF ? -1 : translation::unicodeToAnsi(char16_t(c));
        if (b < 0)
            throw Exception(
                (role == EntryRole::Search
                     ? QStringLiteral("The character %1 cannot be searched for: it has no Windows character code")
                     : QStringLiteral(
                           "The character %1 cannot be used in the replacement: it has no Windows character code"))
                    .arg(QString::fromUcs4(&c, 1)));
        bytes.append(char(b));
    }
    return bytes;
}

QString EntryLengthRefusal(qsizetype length, EntryRole role) {
    if (length <= LongestSearchEntry) return {};
    return (role == EntryRole::Search
                ? QStringLiteral("The search entry has %1 characters; at most %2 can be searched for.")
                : QStringLiteral("The replacement has %1 characters; at most %2 can be used."))
        .arg(length)
        .arg(LongestSearchEntry);
}

QString ShownEntry(const QString& text) {
    constexpr int Longest = 64;
    // The length counts UTF-16 units, so the result has at most 65 with the ellipsis.
    return text.size() <= Longest ? text : text.left(Longest) + QChar(0x2026);
}
