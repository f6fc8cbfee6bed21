#pragma once
// Header and footer lines of a printed page: the "%" macros, the three-part split at "|",
// and the translation names the macros and the status bar show.

#include <QDateTime>
#include <QString>

class HexDocument;

// Short name of the view's translation ("WIN", ...); "UCLE" / "UCBE" in Unicode mode.
QString translationShortName(const HexDocument& document);
// Long name ("Windows", ...); "Unicode Little Endian" / "Unicode Big Endian" in Unicode mode.
QString translationLongName(const HexDocument& document);

struct HexMacroValues {
    QString fileName; // with its path, as the document holds it
    int pageCount = 0;
    int page = 0;
    QDateTime now;
    QString shortTranslation;
    QString longTranslation;
};

// "%t" is the long time format without its time zone ("t" outside quotes, with the blanks
// that set it apart): a page shows the time it was printed at, not where.
QString withoutTimeZone(const QString& timeFormat);

QString expandPrintMacros(const QString& text, const HexMacroValues& values);

struct HexHeaderParts {
    QString left;
    QString centre;
    QString right; // keeps any further "|"
};

HexHeaderParts splitHeaderParts(const QString& expanded);
