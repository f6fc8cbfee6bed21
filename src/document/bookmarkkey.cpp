#include "document/bookmarkkey.h"

#include "core/filename.h"

#include <QFileInfo>

#include <sys/stat.h>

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

QString swappedCase(const QString& name) {
    QString swapped = name;
    for (QChar& c : swapped)
        c = c.isUpper() ? c.toLower() : c.toUpper();
    return swapped;
}

bool sameFile(const QString& a, const QString& b) {
    struct stat first {};
    struct stat second {};
    return ::stat(files::encodeName(a).constData(), &first) == 0 &&
           ::stat(files::encodeName(b).constData(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

} // namespace

Qt::CaseSensitivity bookmarkKeyCase(const QString& documentName) {
    // The deepest part of the path that has letters shows how its folder compares names.
    QFileInfo part(QFileInfo(documentName).absoluteFilePath());
    for (; !part.fileName().isEmpty(); part = QFileInfo(part.path())) {
        const QString name = part.fileName();
        const QString swapped = swappedCase(name);
        if (swapped == name) continue;
        return sameFile(part.filePath(), part.path() + QLatin1Char('/') + swapped) ? Qt::CaseInsensitive
                                                                                   : Qt::CaseSensitive;
    }
    return Qt::CaseSensitive;
}

QString bookmarkKey(const QString& documentName) {
    if (!needsEscape(documentName)) return documentName;
    // Percent-encoded UTF-8; "/" stays readable.
    return QChar(EscapeMark) + QString::fromLatin1(files::encodeName(documentName).toPercentEncoding("/"));
}
