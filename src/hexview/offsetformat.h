#pragma once
// The offset format: "[r|c|Units%][-|Width!]<Base>:[Prefix]|[Suffix]", every number in hex.

#include <QString>
#include <cstdint>

struct OffsetFormat {
    enum class UnitSource { Row, Column, ViewUnit, Fixed };

    // The formats the View menu offers; the hex one is where a view starts.
    static constexpr QStringView HexPreset = u"-!10:0x|";
    static constexpr QStringView DecimalPreset = u"a:|";
    static constexpr QStringView OctalPreset = u"0!8:o|";

    QString text;      // the format text as set
    bool empty = true; // empty text: no offsets at all
    UnitSource unitSource = UnitSource::ViewUnit;
    uint8_t unit = 1; // bytes per displayed offset step
    bool autoWidth = false;
    int width = 1; // minimum digits; low 8 bits used when writing
    uint8_t radix = 16;
    QString prefix;
    QString suffix;

    // Parses `text`; throws EHexEditor with the view's message on failure.
    // bytesPerRow, bytesPerColumn and rulerUnit feed the unit sources.
    static OffsetFormat parse(const QString& text, int bytesPerRow, int bytesPerColumn, int rulerUnit);

    // Re-derives `unit` for the row/column/view-unit sources after a layout change (no check).
    void followLayout(int bytesPerRow, int bytesPerColumn, int rulerUnit);

    // Bytes per displayed offset step (`unit`, with 0 standing for 256).
    uint64_t unitBytes() const;

    // Number of digits needed to write `units` in the radix (at least 1).
    int digitsFor(uint64_t units) const;

    // Writes the offset text of byte position `pos` with `digits` minimum width
    // (the effective width: automatic width or `width`).
    QString write(uint64_t pos, int effectiveWidth, bool lowerCase) const;
};

// Ruler label of unit `index` within a row: written in `base`, padded on the left with
// `pad` or cut to its last `cells` characters.
QString rulerLabel(int index, int base, int cells, QChar pad, bool lowerCase);
