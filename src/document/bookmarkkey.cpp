#include "document/bookmarkkey.h"

#include <QUrl>

namespace {

// Escaped keys start with this; a name starting with it is always escaped, so a plain key
// and an escaped one never meet.
constexpr char16_t EscapeMark = u'%';

// Windows-1252 holds Latin-1 and 27 more characters in 80h..9Fh.
bool inIniCodePage(char16_t c) {
    static constexpr char16_t Row80[] = {0x20AC, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                         0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x017D, 0x2018,
                                         0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC,
                                         0x2122, 0x0161, 0x203A, 0x0153, 0x017E, 0x0178};
    if (c >= 0x20 && c < 0x7F) return true;
    if (c >= 0xA0 && c <= 0xFF) return true;
    for (char16_t r : Row80)
        if (r == c) return true;
    return false;
}

bool needsEscape(const QString& name) {
    if (name.isEmpty()) return false;
    const char16_t first = name.front().unicode();
    if (first == u'[' || first == u';' || first == EscapeMark) return true;
    if (name.front().isSpace() || name.back().isSpace()) return true;
    for (QChar c : name)
        if (c == u'=' || !inIniCodePage(c.unicode())) return true;
    return false;
}

} // namespace

QString bookmarkKey(const QString& documentName) {
    if (!needsEscape(documentName)) return documentName;
    // Percent-encoded UTF-8; "/" stays readable.
    return QChar(EscapeMark) + QString::fromLatin1(QUrl::toPercentEncoding(documentName, "/"));
}
