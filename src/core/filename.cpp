/*
 * Converts file names between the system's bytes and QString so that decoding and then encoding
 * gives back the same bytes, even where they are not UTF-8. decodeName turns each byte outside a
 * valid sequence into an escape unit, and encodeName turns those units back and leaves the rest to
 * Qt's UTF-8 encoder. Both must agree on the escape range.
 */
#include "core/filename.h"

#include <sys/stat.h>

namespace files {

namespace {

constexpr char16_t EscapeBase = 0xDC00;

// The length of the valid UTF-8 sequence at `at` and its code point; 0 when none starts there.
int validSequence(QByteArrayView name, qsizetype at, char32_t& codePoint) {
    const uchar lead = uchar(name[at]);
    int length = 0;
    // The smallest code point that needs this length: C0 AF would decode to 0x2F, below 0x80, and
    // is refused as overlong.
    char32_t least = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        codePoint = lead & 0x1F;
        least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        codePoint = lead & 0x0F;
        least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        codePoint = lead & 0x07;
        least = 0x10000;
    } else {
        return 0;
    }
    if (at + length > name.size()) return 0;
    for (int k = 1; k < length; ++k) {
        const uchar next = uchar(name[at + k]);
        if ((next & 0xC0) != 0x80) return 0;
        // Each following byte adds six bits: C3 A9 starts with 3, and 3 << 6 with 0x29 gives
        // U+00E9.
        codePoint = (codePoint << 6) | (next & 0x3F);
    }
    // Overlong forms, UTF-16 surrogates and beyond U+10FFFF are not UTF-8.
    if (codePoint < least || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) return 0;
    return length;
}

// Escapes start at U+DC80 because bytes below 0x80 are decoded as plain ASCII and never escaped.
bool isEscape(char16_t unit) {
    return unit >= EscapeBase + 0x80 && unit <= EscapeBase + 0xFF;
}

} // namespace

QString decodeName(QByteArrayView name) {
    QString decoded;
    decoded.reserve(name.size());
    qsizetype at = 0;
    while (at < name.size()) {
        const uchar byte = uchar(name[at]);
        if (byte < 0x80) {
            decoded.append(QChar(byte));
            ++at;
            continue;
        }
        char32_t codePoint = 0;
        const int length = validSequence(name, at, codePoint);
        if (length == 0) {
            // Only this one byte is escaped, and decoding resumes at the next: E9 74 becomes
            // U+DCE9 and "t".
            decoded.append(QChar(char16_t(EscapeBase + byte)));
            ++at;
        } else if (QChar::requiresSurrogates(codePoint)) {
            decoded.append(QChar(QChar::highSurrogate(codePoint)));
            decoded.append(QChar(QChar::lowSurrogate(codePoint)));
            at += length;
        } else {
            decoded.append(QChar(char16_t(codePoint)));
            at += length;
        }
    }
    return decoded;
}

QByteArray encodeName(const QString& name) {
    QByteArray encoded;
    encoded.reserve(name.size());
    qsizetype run = 0; // start of the characters not yet encoded
    for (qsizetype at = 0; at < name.size(); ++at) {
        const char16_t unit = name.at(at).unicode();
        // U+1F480 is stored as D83D DC80; taken alone, its second half would pass for the escape
        // of byte 0x80.
        if (QChar::isHighSurrogate(unit) && at + 1 < name.size() && name.at(at + 1).isLowSurrogate()) {
            ++at; // a pair: a character beyond U+FFFF, not an escape
            continue;
        }
        if (!isEscape(unit)) continue;
        encoded.append(QStringView(name).mid(run, at - run).toUtf8());
        encoded.append(char(unit - EscapeBase));
        run = at + 1;
    }
    encoded.append(QStringView(name).mid(run).toUtf8());
    return encoded;
}

// Any failure of stat counts as absent, including a directory on the path that may not be
// searched.
bool exists(const QString& name) {
    struct stat status {};
    return !name.isEmpty() && ::stat(encodeName(name).constData(), &status) == 0;
}

QStringList commandLine(int argc, const char* const* argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(decodeName(QByteArrayView(argv[i])));
    return arguments;
}

} // namespace files
