#pragma once
// Where the cell loop of the hex painter sends its characters: laid out as text runs, or
// placed as cached glyphs. Both take rows one at a time and keep each row's text in its row.

#include "hexview/widget/hexglyphcache.h"

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>
#include <array>
#include <vector>

class QPainter;

// The colour roles of drawn text.
enum class HexInk : uint8_t { Odd, Even, Changed, Selected, Text, Caret, Offset, CurrentOffset };
constexpr int HexInkCount = 8;
using HexInks = std::array<QColor, HexInkCount>;

// Fills `rect` (in the painter's coordinates) with `color`, inside the painter's clip. An
// opaque colour on a window's backing store (a 32-bit raster image) is written straight into
// it: the paint engine's way there (its clip, spans and blend functions) costs more than the
// fill for the view's many thin and tall rectangles. Anything else goes through the painter.
void hexFillRect(QPainter& painter, const QRect& rect, const QColor& color);

// The fonts and colours both sinks draw with.
struct HexCellFonts {
    QFont normal;
    QFont bold;
    HexGlyphCache* normalGlyphs = nullptr;
    HexGlyphCache* boldGlyphs = nullptr; // nullptr: nothing is bold
    HexInks inks;
    // What lies under the cells of each ink when the glyph is drawn; cells of an ink with an
    // invalid colour here are always blended glyph by glyph.
    HexInks backgrounds;
};

// Neighbouring cells of one colour and font become one string, so a row costs a few
// drawText calls instead of one per byte. A character the font lacks is drawn on its own,
// where font fallback can find it, at its grid position.
class HexTextRunSink {
public:
    HexTextRunSink(QPainter& painter, const HexCellFonts& fonts, int charWidth);

    void beginRow(const QRect& clip, int baseline);
    // The cell `cell` (in character widths) from `originX`.
    void add(int originX, int cell, QChar ch, HexInk ink, bool bold);
    void endRow();
    void finish() {}
    // Text runs cover no cell whole: the panes are filled under them.
    bool coversCells() const { return false; }
    bool covers(QChar, HexInk, bool, int, int) const { return false; }
    void beginFills() {}
    void fill(const QRect& rect, const QColor& color);

private:
    void flush();
    void setFont(bool bold);

    QPainter& m_painter;
    const HexCellFonts& m_fonts;
    int m_charWidth;
    QString m_text;
    int m_x = 0;
    int m_startCell = 0;
    int m_originX = 0;
    int m_baseline = 0;
    HexInk m_ink = HexInk::Text;
    bool m_isBold = false;
    int m_fontState = -1; // -1: unknown, else whether the painter's font is the bold one
};

// Cells drawn as glyphs at their grid positions, gathered per colour and font and drawn
// with one call each, so no text is shaped. Glyphs that would reach out of their row, and
// characters the font lacks, are drawn one by one, clipped to their row.
class HexGlyphSink {
public:
    HexGlyphSink(QPainter& painter, const HexCellFonts& fonts, int charWidth);

    void beginRow(const QRect& clip, int baseline);
    void add(int originX, int cell, QChar ch, HexInk ink, bool bold);
    void endRow() {}
    // Draws everything gathered so far.
    void finish();

    // Whether any cell is an opaque copy, and whether add() copies this one whole into a
    // cell whose row has `roomAbove` and `roomBelow` pixels around the baseline: what the
    // copy covers needs no background first.
    bool coversCells() const { return m_copiesCells; }
    bool covers(QChar ch, HexInk ink, bool bold, int roomAbove, int roomBelow) {
        if (ch == QLatin1Char(' ') || !m_inkPixels[size_t(ink)].copies) return false;
        HexGlyphCache& cache = bold && m_fonts.boldGlyphs ? *m_fonts.boldGlyphs : *m_fonts.normalGlyphs;
        const HexGlyphCache::Glyph& glyph = cache.glyphOf(ch);
        return glyph.index != 0 && glyph.above <= roomAbove && glyph.below <= roomBelow && glyph.left >= 0 &&
               glyph.right <= m_charWidth;
    }
    // Fills inside the painter's clip as it is now, written straight into the image when
    // cells are.
    void beginFills();
    void fill(const QRect& rect, const QColor& color);

private:
    // Copies `cell` to `at` (logical) straight into the raster image being painted, inside
    // the clip.
    void copyToImage(const HexGlyphCache::CellBits& cell, QPoint at);

    struct Batch {
        std::vector<quint32> glyphs;
        std::vector<QPointF> positions;
    };
    struct Alone {
        QChar ch;
        quint32 glyph; // 0: drawn as text
        QPoint at;
        QRect clip;
        HexInk ink;
        bool bold;
    };

    QPainter& m_painter;
    const HexCellFonts& m_fonts;
    int m_charWidth;
    // Whole cells can be copied from the glyph cache: the painter only moves by whole pixels.
    bool m_copiesCells = false;
    // The raster image under the painter, when cells can be written into it directly, with
    // the painter's offset on it and the clip in its pixels (taken at each row).
    QImage* m_image = nullptr;
    uchar* m_imageBits = nullptr;
    qsizetype m_imageStride = 0;
    QPoint m_offset;
    std::vector<QRect> m_imageClip;
    std::vector<QRect> m_fillClip;
    QSize m_cellSize;
    // Per ink: whether its cells are copies, and the colours they are made of.
    struct InkPixels {
        bool copies = false;
        QRgb ink = 0;
        QRgb background = 0;
    };
    std::array<InkPixels, HexInkCount> m_inkPixels;
    QRect m_clip;
    int m_baseline = 0;
    int m_roomAbove = 0;
    int m_roomBelow = 0;
    std::array<Batch, 2 * HexInkCount> m_batches; // by ink, normal then bold
    std::vector<Alone> m_alone;
};
