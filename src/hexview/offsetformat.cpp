/*
 * Turns a format text into a unit, width, radix, prefix and suffix, and writes byte positions with
 * them. Parsing runs strictly left to right: each stage cuts what it matched off the front, and
 * EHexEditor is thrown when a required piece is missing or a value is refused. After that the unit
 * can follow layout changes without a new parse, and writing divides the position by the unit
 * before producing digits. The ruler label at the end uses no format object.
 */
#include "hexview/offsetformat.h"

#include "core/hexdigits.h"
#include "hexview/hexerror.h"

namespace {

// The bounds test matters because a digit run may reach the end of the text, making pos equal to
// its size.
bool startsWithAt(QStringView text, qsizetype pos, QChar c) {
    return pos < text.size() && text[pos] == c;
}

[[noreturn]] void missingChar(const QString& what) {
    throw EHexEditor(QStringLiteral("Missing char in offset format: %1").arg(what));
}

void checkUnit(uint8_t unit) {
    if (unit != 1 && unit != 2 && unit != 4 && unit != 8)
        throw EHexEditor(QStringLiteral("Invalid bytes per unit value %1, allowed: 1,2,4,8").arg(unit));
}

} // namespace

OffsetFormat OffsetFormat::parse(const QString& text, int bytesPerRow, int bytesPerColumn, int rulerUnit) {
    OffsetFormat format;
    format.text = text;
    format.unit = static_cast<uint8_t>(rulerUnit);
    // Returns before the unit check, so an empty format accepts whatever ruler unit it is given;
    // write then yields an empty string.
    if (text.isEmpty()) return format;
    format.empty = false;

    QStringView rest(text);

    // Unit: "r%", "c%", "<hex>%", "%" or nothing.
    const QString head = rest.left(2).toString().toUpper();
    // Tested before the digit run because C is also a hex digit: "c%" would otherwise be read as a
    // fixed unit of 12.
    if (head == QLatin1String("R%") || head == QLatin1String("C%")) {
        format.unitSource = head[0] == u'R' ? UnitSource::Row : UnitSource::Column;
        format.unit = static_cast<uint8_t>(head[0] == u'R' ? bytesPerRow : bytesPerColumn);
        rest = rest.mid(2);
    } else {
        // Digits count as a unit only when % follows. Otherwise rest stays untouched, so the 10 of
        // "10:0x|" is still there for the radix stage.
        const hexdigits::Run run = hexdigits::leadingRun(rest);
        if (run.length > 0 && startsWithAt(rest, run.length, u'%')) {
            format.unitSource = UnitSource::Fixed;
            format.unit = static_cast<uint8_t>(run.value);
            rest = rest.mid(run.length + 1);
        } else if (startsWithAt(rest, 0, u'%')) {
            rest = rest.mid(1);
        }
    }
    // Covers units taken from the layout as well as typed ones.
    checkUnit(format.unit);

    // Width: "-!", "<hex>!", "!" or nothing.
    if (rest.startsWith(QLatin1String("-!"))) {
        format.autoWidth = true;
        rest = rest.mid(2);
    } else {
        const hexdigits::Run run = hexdigits::leadingRun(rest);
        // With no digits the run length is 0, so this looks at the first character and a bare "!"
        // gives width 1. An explicit "0!" gives width 0, which lets write leave position 0 without
        // digits.
        if (startsWithAt(rest, run.length, u'!')) {
            format.width = run.length > 0 ? static_cast<int>(run.value) : 1;
            rest = rest.mid(run.length + 1);
        }
    }

    // Radix: "<hex>:".
    const hexdigits::Run radix = hexdigits::leadingRun(rest);
    if (radix.length == 0) missingChar(QStringLiteral("number radix"));
    if (!startsWithAt(rest, radix.length, u':')) missingChar(QStringLiteral(":"));
    // The radix is itself hex: "a:" means ten. For "-!10:0x|" the text left here is "10:0x|",
    // giving radix 16, then prefix "0x" and an empty suffix.
    format.radix = static_cast<uint8_t>(radix.value);
    if (format.radix < 2 || format.radix > 16)
        throw EHexEditor(QStringLiteral("Invalid radix in offset format (%1h), allowed: 02h..10h")
                             .arg(QString::number(format.radix, 16).toUpper()));
    rest = rest.mid(radix.length + 1);

    // Prefix and suffix around the first "|".
    const qsizetype bar = rest.indexOf(u'|');
    if (bar < 0) missingChar(QStringLiteral("|"));
    format.prefix = rest.left(bar).toString();
    format.suffix = rest.mid(bar + 1).toString();
    return format;
}

uint64_t OffsetFormat::unitBytes() const {
    // The offset unit is 8 bits wide, so a layout value of 256 arrives here as 0.
    return unit == 0 ? 256 : unit;
}

void OffsetFormat::followLayout(int bytesPerRow, int bytesPerColumn, int rulerUnit) {
    switch (unitSource) {
    case UnitSource::Row:
        unit = static_cast<uint8_t>(bytesPerRow);
        break;
    case UnitSource::Column:
        unit = static_cast<uint8_t>(bytesPerColumn);
        break;
    case UnitSource::ViewUnit:
        unit = static_cast<uint8_t>(rulerUnit);
        break;
    case UnitSource::Fixed:
        break;
    }
}

int OffsetFormat::digitsFor(uint64_t units) const {
    // Dividing by a base of 0 is undefined and a base of 1 would loop forever, so a radix outside
    // 2 to 16 counts as 16. In base 16, 255 takes one division and gives 2 digits, 256 takes two
    // and gives 3.
    const uint64_t base = radix >= 2 && radix <= 16 ? radix : 16;
    int digits = 1;
    while (units >= base) {
        units /= base;
        ++digits;
    }
    return digits;
}

QString OffsetFormat::write(uint64_t pos, int effectiveWidth, bool lowerCase) const {
    if (empty) return {};
    static constexpr char upperDigits[] = "0123456789ABCDEF";
    static constexpr char lowerDigits[] = "0123456789abcdef";
    const char* digitSet = lowerCase ? lowerDigits : upperDigits;
    const uint64_t base = radix >= 2 && radix <= 16 ? radix : 16;
    // At most 255, so padding stays inside the buffer; a 64-bit value needs no more than 64 digits
    // even in base 2.
    const int width = effectiveWidth & 0xFF;

    uint64_t value = pos / unitBytes();
    char buffer[64 + 256];
    int length = 0;
    // Only position 0 itself goes without digits; a position inside the first unit writes 0.
    if (pos != 0 || width != 0) {
        // Digits come out lowest first and are read backwards below. Position 26 with unit 1,
        // radix 16 and width 4 stores A, 1, 0, 0 and is written as 001A.
        do {
            buffer[length++] = digitSet[value % base];
            value /= base;
        } while (value != 0);
        while (length < width)
            buffer[length++] = '0';
    }

    QString result;
    result.reserve(prefix.size() + length + suffix.size());
    result += prefix;
    for (int i = length - 1; i >= 0; --i)
        result += QLatin1Char(buffer[i]);
    result += suffix;
    return result;
}

QString rulerLabel(int index, int base, int cells, QChar pad, bool lowerCase) {
    if (cells <= 0) return {};
    if (base < 2 || base > 16) base = 16;
    QString label = QString::number(static_cast<unsigned>(index), base);
    label = lowerCase ? label.toLower() : label.toUpper();
    // Cutting keeps the low digits, the ones that change from cell to cell: index 31 in base 16
    // with one cell shows F.
    if (label.size() > cells) return label.right(cells);
    return QString(cells - label.size(), pad) + label;
}
