#pragma once
// Glyph indexes of one font on one paint device, looked up once per character and kept
// across paints, so fixed-pitch cells can be drawn as positioned glyphs without shaping text.

#include <QFont>
#include <QHash>
#include <QImage>
#include <QRawFont>
#include <array>
#include <memory>

class QPainter;

class HexGlyphCache {
public:
    // A character's glyph in this font, and how far it reaches above and below the baseline
    // (whole pixels, rounded outwards).
    struct Glyph {
        quint32 index = 0; // 0: the font has no glyph for the character
        qint16 above = 0;
        qint16 below = 0;
        qint16 left = 0; // from the pen position, whole pixels rounded outwards
        qint16 right = 0;
    };

    // The cache for the painter's current font on its device.
    static HexGlyphCache& forPainter(const QPainter& painter);

    const QRawFont& rawFont() const { return m_rawFont; }
    const QFont& font() const { return m_font; }

    const Glyph& glyphOf(QChar ch) {
        const char16_t unit = ch.unicode();
        const auto& page = m_pages[unit >> 8];
        if (page) {
            const Entry& known = (*page)[unit & 0xFF];
            if (known.looked) return known.glyph;
        }
        return lookUp(ch).glyph;
    }
    // 0 when the font itself has no glyph for `ch` (other fonts may have one).
    quint32 glyph(QChar ch) { return glyphOf(ch).index; }

    // Whether this font or one that font fallback finds has a glyph for `ch`.
    bool drawable(QChar ch);

    // A cell of `size` in `background` with `glyph` drawn in `ink` at `baseline`: the pixels
    // the glyph drawn over a filled cell gives, kept so that a repaint copies them instead of
    // blending the glyph again. Opaque colours only.
    const QImage& cell(quint32 glyph, QRgb ink, QRgb background, QSize size, int baseline);
    // The same cell's pixels, for copying them at once; valid until the next call.
    struct CellBits {
        quint64 key = ~quint64(0);
        const uchar* bits = nullptr;
        qsizetype stride = 0;
    };
    const CellBits& cellBits(quint32 glyph, QRgb ink, QRgb background, QSize size, int baseline) {
        const quint64 key = cellKey(glyph, ink, background);
        const CellBits& known = m_recentCells[recentSlot(key)];
        if (known.key == key && size == m_cellSize && baseline == m_cellBaseline) return known;
        return lookUpCellBits(glyph, ink, background, size, baseline);
    }

private:
    HexGlyphCache(const QFont& font, int dpi, qreal devicePixelRatio);

    struct Entry {
        Glyph glyph;
        bool looked = false;
        signed char drawable = -1; // -1: not asked yet
    };
    using Page = std::array<Entry, 256>;
    Entry& lookUp(QChar ch);
    static quint64 cellKey(quint32 glyph, QRgb ink, QRgb background) {
        return (quint64(glyph & 0xFFFF) << 48) | (quint64(ink & 0xFFFFFF) << 24) | (background & 0xFFFFFF);
    }
    // Digits and colours differ in a few low bits each: mixed, they spread over the table.
    static size_t recentSlot(quint64 key) { return size_t((key * 0x9E3779B97F4A7C15ull) >> 52); }
    const CellBits& lookUpCellBits(quint32 glyph, QRgb ink, QRgb background, QSize size, int baseline);

    QFont m_font;
    int m_dpi;
    qreal m_devicePixelRatio;
    QRawFont m_rawFont;
    // Pages of 256 characters, made when a character of the page is first asked for.
    std::array<std::unique_ptr<Page>, 256> m_pages;
    // Cells of one size and baseline, by glyph and colours.
    QHash<quint64, QImage> m_cells;
    // The cells copied last, by a hash of their key: a row asks for the same few digits, and
    // a hash lookup per cell would cost more than copying it. A streaming view shows every
    // byte value in its characters and digits in several colours, some hundreds of cells:
    // four times as many slots keep them from pushing each other out.
    std::array<CellBits, 4096> m_recentCells;
    QSize m_cellSize;
    int m_cellBaseline = 0;
};
