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

private:
    HexGlyphCache(const QFont& font, int dpi, qreal devicePixelRatio);

    struct Entry {
        Glyph glyph;
        bool looked = false;
        signed char drawable = -1; // -1: not asked yet
    };
    using Page = std::array<Entry, 256>;
    Entry& lookUp(QChar ch);

    QFont m_font;
    int m_dpi;
    qreal m_devicePixelRatio;
    QRawFont m_rawFont;
    // Pages of 256 characters, made when a character of the page is first asked for.
    std::array<std::unique_ptr<Page>, 256> m_pages;
    // Cells of one size and baseline, by glyph and colours.
    QHash<quint64, QImage> m_cells;
    QSize m_cellSize;
    int m_cellBaseline = 0;
};
