/*
 * Builds the text of a page's header or footer. expandPrintMacros fills in the "%" codes from
 * values the caller has collected, cleaning the locale's time format with withoutTimeZone, and
 * splitHeaderParts cuts expanded text into its three positions. The two translation-name functions
 * read a document's display settings. Nothing here keeps state between calls.
 */
#include "hexview/widget/hexprintmacros.h"

#include "hexview/hexdocument.h"
#include "hexview/translation.h"

#include <QFileInfo>
#include <QLocale>

QString translationShortName(const HexDocument& document) {
    // Unicode mode takes precedence: the single-byte translation is looked up only when it is off.
    if (document.display().unicodeChars())
        return document.display().unicodeBigEndian() ? QStringLiteral("UCBE") : QStringLiteral("UCLE");
    return TranslationShortNames[document.display().translation()];
}

QString translationLongName(const HexDocument& document) {
    if (document.display().unicodeChars())
        return document.display().unicodeBigEndian() ? QStringLiteral("Unicode Big Endian")
                                                     : QStringLiteral("Unicode Little Endian");
    return TranslationNames[document.display().translation()];
}

// Copies the format and drops each unquoted run of "t": "HH:mm:ss t" becomes "HH:mm:ss", while the
// "t" in "HH 't'" stays.
QString withoutTimeZone(const QString& timeFormat) {
    QString out;
    out.reserve(timeFormat.size());
    bool quoted = false;
    for (qsizetype i = 0; i < timeFormat.size(); ++i) {
        const QChar ch = timeFormat.at(i);
        if (ch == QLatin1Char('\'')) quoted = !quoted; // a doubled quote toggles twice
        if (quoted || ch != QLatin1Char('t')) {
            out += ch;
            continue;
        }
        // The zone with the blanks that set it apart from the time.
        while (i + 1 < timeFormat.size() && timeFormat.at(i + 1) == QLatin1Char('t'))
            ++i;
        while (!out.isEmpty() && out.back().isSpace())
            out.chop(1);
        // Blanks after the zone go only when nothing precedes it, so "t HH:mm" gives "HH:mm" but
        // "HH t mm" keeps one separator and gives "HH mm".
        if (out.isEmpty())
            while (i + 1 < timeFormat.size() && timeFormat.at(i + 1).isSpace())
                ++i;
    }
    return out;
}

QString expandPrintMacros(const QString& text, const HexMacroValues& values) {
    QString out;
    out.reserve(text.size() + 32);
    const QLocale locale = QLocale::system();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        // A "%" that ends the text has no code after it and is kept as it is.
        if (ch != QLatin1Char('%') || i + 1 >= text.size()) {
            out += ch;
            continue;
        }
        // Values go straight to the output and are not scanned again: a file named "a%p" keeps its
        // "%p".
        const QChar macro = text.at(++i);
        switch (macro.unicode()) {
        case 'F':
            out += values.fileName;
            break;
        case 'f':
            out += QFileInfo(values.fileName).fileName();
            break;
        case 'P':
            out += QString::number(values.pageCount);
            break;
        case 'p':
            out += QString::number(values.page);
            break;
        case 'd':
            out += locale.toString(values.now.date(), QLocale::ShortFormat);
            break;
        case 't':
            out += locale.toString(values.now.time(), withoutTimeZone(locale.timeFormat(QLocale::LongFormat)));
            break;
        case '<':
            out += values.shortTranslation;
            break;
        case '>':
            out += values.longTranslation;
            break;
        // Unknown codes stay visible, both characters used up together: "%%p" comes out as "%%p",
        // not as a page number.
        default:
            out += ch;
            out += macro;
        }
    }
    return out;
}

// Without a "|" everything is left; "a|b" fills left and centre; "a|b|c|d" gives "a", "b" and
// "c|d".
HexHeaderParts splitHeaderParts(const QString& expanded) {
    HexHeaderParts parts;
    const qsizetype first = expanded.indexOf(QLatin1Char('|'));
    if (first < 0) {
        parts.left = expanded;
        return parts;
    }
    parts.left = expanded.left(first);
    const QString rest = expanded.mid(first + 1);
    const qsizetype second = rest.indexOf(QLatin1Char('|'));
    if (second < 0) {
        parts.centre = rest;
        return parts;
    }
    parts.centre = rest.left(second);
    parts.right = rest.mid(second + 1);
    return parts;
}
