/*
 * Draws the characters and fills of a hex view through two interchangeable sinks, either as
 * laid-out text runs or as cached glyphs. A caller opens a row with its clip and baseline, adds
 * cells by grid position, ends the row, and calls finish after the last one. The text sink has
 * drawn everything by the end of a row, while the glyph sink copies some cells at once and holds
 * the others until finish. Where the painter's target is a plain 32-bit raster image, fills and
 * cell copies write its pixels directly and apply the clip themselves; otherwise they go through
 * the painter.
 */
#include "hexview/widget/hexcellsink.h"

#include <QGlyphRun>
#include <QPaintEngine>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

const QColor& inkColor(const HexCellFonts& fonts, HexInk ink) {
    return fonts.inks[size_t(ink)];
}

// The raster image a painter paints, when pixels can be written into it directly: the painter
// moves by whole pixels only and replaces what it paints. A shared image would detach: not then.
struct DirectImage {
    QImage* image = nullptr;
    QPoint offset; // of the painter's coordinates on the image
};

// Returns a null image unless a direct write gives the same pixels as the painter would. Scaling,
// rotation, fractional offsets, opacity and other composition modes all rule it out.
DirectImage directImage(QPainter& painter) {
    const QTransform& transform = painter.deviceTransform();
    QPaintEngine* engine = painter.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster || !engine->paintDevice() ||
        engine->paintDevice()->devType() != QInternal::Image || transform.type() > QTransform::TxTranslate ||
        transform.dx() != std::round(transform.dx()) || transform.dy() != std::round(transform.dy()) ||
        painter.opacity() != 1.0 || painter.compositionMode() != QPainter::CompositionMode_SourceOver)
        return {};
    // The cast holds only because the device type was tested above.
    auto* image = static_cast<QImage*>(engine->paintDevice());
    const QImage::Format format = image->format();
    // Four bytes per pixel are assumed by the address arithmetic of the writers. An opaque QRgb
    // has the same bits in all three formats, so no conversion is needed.
    if (!image->isDetached() || image->depth() != 32 || image->devicePixelRatio() != 1.0 ||
        (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32_Premultiplied &&
         format != QImage::Format_ARGB32))
        return {};
    return {image, QPoint(int(transform.dx()), int(transform.dy()))};
}

// The system clip is the region being repainted, in image pixels; the painter's own clip is
// in its coordinates.
QRegion imageClip(QPainter& painter, const QImage& image, QPoint offset) {
    // Starting from the image's own rectangle keeps every later write inside the pixel buffer,
    // however far the other clips reach.
    QRegion region(image.rect());
    const QRegion system = painter.paintEngine()->systemClip();
    // An empty system clip means that none is set, not that nothing may be painted.
    if (!system.isEmpty()) region &= system;
    if (painter.hasClipping()) region &= painter.clipRegion().translated(offset);
    return region;
}

// `area` and `clip` in image pixels.
template <class Rects> void fillImage(QImage& image, const QRect& area, const Rects& clip, quint32 pixel) {
    uchar* bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    for (const QRect& rect : clip) {
        const QRect part = area & rect;
        if (part.isEmpty()) continue;
        // Four bytes per pixel: with a stride of 400, a part at left 3, top 2 starts at byte 2 *
        // 400 + 3 * 4 = 812.
        uchar* line = bits + part.top() * stride + part.left() * 4;
        for (int y = 0; y < part.height(); ++y, line += stride)
            std::fill_n(reinterpret_cast<quint32*>(line), part.width(), pixel);
    }
}

} // namespace

void hexFillRect(QPainter& painter, const QRect& rect, const QColor& color) {
    if (rect.isEmpty()) return;
    // A direct write replaces pixels, so a translucent colour must be blended by the painter.
    const DirectImage direct = color.alpha() == 255 ? directImage(painter) : DirectImage{};
    if (!direct.image) {
        painter.fillRect(rect, color);
        return;
    }
    const QRect area = rect.translated(direct.offset);
    fillImage(*direct.image, area, imageClip(painter, *direct.image, direct.offset) & area, color.rgb());
}

HexTextRunSink::HexTextRunSink(QPainter& painter, const HexCellFonts& fonts, int charWidth)
    : m_painter(painter)
    , m_fonts(fonts)
    , m_charWidth(charWidth) {
    m_text.reserve(1024);
}

// The save is paired with the restore in endRow, so each row must be ended before the next begins.
void HexTextRunSink::beginRow(const QRect& clip, int baseline) {
    m_painter.save();
    m_painter.setClipRect(clip, Qt::IntersectClip);
    m_baseline = baseline;
}

void HexTextRunSink::add(int originX, int cell, QChar ch, HexInk ink, bool bold) {
    if (m_fonts.normalGlyphs->glyph(ch) == 0) {
        // Alone, so a fallback glyph of another width cannot move the cells after it.
        flush();
        m_originX = originX;
        m_startCell = cell;
        m_ink = ink;
        m_isBold = bold;
        m_text = ch;
        flush();
        return;
    }
    // A run holds one character per cell, so a cell that lies before its end cannot be appended.
    // With a run of two characters from cell 10, cell 12 is appended, cell 13 gets one blank
    // before it, and cell 11 starts a new run.
    if (!m_text.isEmpty() &&
        (ink != m_ink || bold != m_isBold || originX != m_originX || cell < m_startCell + m_text.size()))
        flush();
    if (m_text.isEmpty()) {
        m_originX = originX;
        m_startCell = cell;
        m_ink = ink;
        m_isBold = bold;
    } else {
        // Gaps between cells become blanks.
        for (qsizetype have = m_startCell + m_text.size(); have < cell; ++have)
            m_text += QLatin1Char(' ');
    }
    m_text += ch;
}

void HexTextRunSink::endRow() {
    flush();
    m_painter.restore();
    // The restore also brought back the font from before the row, so the next flush must set its
    // own again.
    m_fontState = -1;
}

void HexTextRunSink::setFont(bool bold) {
    if (m_fontState == int(bold)) return;
    m_painter.setFont(bold ? m_fonts.bold : m_fonts.normal);
    m_fontState = int(bold);
}

void HexTextRunSink::fill(const QRect& rect, const QColor& color) {
    m_painter.fillRect(rect, color);
}

void HexTextRunSink::flush() {
    if (m_text.isEmpty()) return;
    setFont(m_isBold);
    m_painter.setPen(inkColor(m_fonts, m_ink));
    m_painter.drawText(QPoint(m_originX + m_startCell * m_charWidth, m_baseline), m_text);
    m_text.clear();
}

// The transform, opacity, composition mode and image address are read once here, so they must stay
// as they are while the sink is in use.
HexGlyphSink::HexGlyphSink(QPainter& painter, const HexCellFonts& fonts, int charWidth)
    : m_painter(painter)
    , m_fonts(fonts)
    , m_charWidth(charWidth) {
    const QTransform& transform = painter.deviceTransform();
    const QPaintDevice* device = painter.device();
    m_copiesCells =
        transform.type() <= QTransform::TxTranslate && transform.dx() == std::round(transform.dx()) &&
        transform.dy() == std::round(transform.dy()) && device && device->devicePixelRatio() == 1.0 &&
        painter.opacity() == 1.0 && painter.compositionMode() == QPainter::CompositionMode_SourceOver;
    for (int i = 0; i < HexInkCount; ++i) {
        const QColor& background = fonts.backgrounds[size_t(i)];
        const QColor& color = fonts.inks[size_t(i)];
        // A copied cell replaces what lies under it, so both colours must be opaque. Validity is
        // tested separately because a default QColor also reports alpha 255.
        m_inkPixels[size_t(i)] = {m_copiesCells && background.isValid() && background.alpha() == 255 &&
                                      color.alpha() == 255,
                                  color.rgb(), background.rgb()};
    }
    // A cell is an opaque copy of its pixels; into a 32-bit raster image (a window's backing
    // store is one) that copy needs no paint engine.
    if (m_copiesCells) {
        const DirectImage direct = directImage(painter);
        if (direct.image) {
            m_image = direct.image;
            m_imageBits = direct.image->bits();
            m_imageStride = direct.image->bytesPerLine();
            m_offset = direct.offset;
        }
    }
}

// Takes a snapshot of the clip for direct fills: call it before the first fill and again after the
// painter's clip changes. Before any call the list is empty and direct fills write nothing.
void HexGlyphSink::beginFills() {
    if (!m_image) return;
    const QRegion region = imageClip(m_painter, *m_image, m_offset);
    m_fillClip.assign(region.begin(), region.end());
}

void HexGlyphSink::fill(const QRect& rect, const QColor& color) {
    if (!m_image || color.alpha() != 255) {
        m_painter.fillRect(rect, color);
        return;
    }
    fillImage(*m_image, rect.translated(m_offset), m_fillClip, color.rgb());
}

// Leaves the painter's clip alone, unlike the text sink; the row's clip is applied to copied cells
// and to glyphs drawn alone.
void HexGlyphSink::beginRow(const QRect& clip, int baseline) {
    if (m_image) {
        const QRegion region = imageClip(m_painter, *m_image, m_offset) & clip.translated(m_offset);
        m_imageClip.assign(region.begin(), region.end());
    }
    m_clip = clip;
    m_baseline = baseline;
    m_roomAbove = baseline - clip.top();
    // QRect's bottom is inclusive, hence the 1. A clip with top 40 and height 16 has bottom 55; a
    // baseline of 52 leaves 12 pixels above and 4 below.
    m_roomBelow = clip.bottom() + 1 - baseline;
}

void HexGlyphSink::add(int originX, int cell, QChar ch, HexInk ink, bool bold) {
    if (ch == QLatin1Char(' ')) return;
    HexGlyphCache& cache = bold && m_fonts.boldGlyphs ? *m_fonts.boldGlyphs : *m_fonts.normalGlyphs;
    const HexGlyphCache::Glyph& glyph = cache.glyphOf(ch);
    const QPoint at(originX + cell * m_charWidth, m_baseline);
    // The row's clip is stored with the glyph, since m_clip will belong to a later row by the time
    // finish draws it.
    if (glyph.index == 0 || glyph.above > m_roomAbove || glyph.below > m_roomBelow) {
        m_alone.push_back(Alone{ch, glyph.index, at, m_clip, ink, bold});
        return;
    }
    // A glyph inside its cell, on a known background: the cell's pixels are copied. Glyphs
    // drawn later by the batches may still reach over it.
    const InkPixels& pixels = m_inkPixels[size_t(ink)];
    if (pixels.copies && glyph.left >= 0 && glyph.right <= m_charWidth) {
        const QSize size(m_charWidth, m_clip.height());
        const QPoint topLeft(at.x(), m_clip.top());
        if (!m_image) {
            m_painter.drawImage(topLeft,
                                cache.cell(glyph.index, pixels.ink, pixels.background, size, m_roomAbove));
            return;
        }
        // copyToImage takes the size of the source cell from here.
        m_cellSize = size;
        copyToImage(cache.cellBits(glyph.index, pixels.ink, pixels.background, size, m_roomAbove), topLeft);
        return;
    }
    // Two slots per ink: ink 3 in bold goes to slot 7, and finish gets back ink 7 / 2 = 3 and bold
    // 7 % 2 = 1. Odd slots fill only when a bold cache exists, so finish can use that cache
    // without a check.
    Batch& batch = m_batches[size_t(ink) * 2 + (bold && m_fonts.boldGlyphs ? 1 : 0)];
    batch.glyphs.push_back(glyph.index);
    batch.positions.emplace_back(at);
}

void HexGlyphSink::copyToImage(const HexGlyphCache::CellBits& cell, QPoint at) {
    const int left = at.x() + m_offset.x();
    const int top = at.y() + m_offset.y();
    const int right = left + m_cellSize.width();
    const int bottom = top + m_cellSize.height();
    for (const QRect& clip : m_imageClip) {
        const int x0 = std::max(left, clip.left());
        const int x1 = std::min(right, clip.right() + 1);
        const int y0 = std::max(top, clip.top());
        const int y1 = std::min(bottom, clip.bottom() + 1);
        if (x0 >= x1 || y0 >= y1) continue;
        const int words = x1 - x0;
        // Skips the rows and pixels of the cell that the clip cuts off at the top and left.
        const uchar* from = cell.bits + (y0 - top) * cell.stride + (x0 - left) * 4;
        uchar* to = m_imageBits + y0 * m_imageStride + x0 * 4;
        for (int y = y0; y < y1; ++y, from += cell.stride, to += m_imageStride) {
            // A cell is a few pixels wide: fixed-size copies the compiler inlines, not a call.
            int x = 0;
            // A width of 7 pixels is copied as 4 + 2 + 1, that is 16, 8 and 4 bytes.
            for (; x + 4 <= words; x += 4)
                std::memcpy(to + x * 4, from + x * 4, 16);
            if (x + 2 <= words) {
                std::memcpy(to + x * 4, from + x * 4, 8);
                x += 2;
            }
            if (x < words) std::memcpy(to + x * 4, from + x * 4, 4);
        }
    }
}

void HexGlyphSink::finish() {
    QGlyphRun run;
    for (size_t i = 0; i < m_batches.size(); ++i) {
        Batch& batch = m_batches[i];
        if (batch.glyphs.empty()) continue;
        run.setRawFont((i % 2 ? m_fonts.boldGlyphs : m_fonts.normalGlyphs)->rawFont());
        // setRawData does not copy the arrays, so the batch is cleared only after the run is
        // drawn.
        run.setRawData(batch.glyphs.data(), batch.positions.data(), int(batch.glyphs.size()));
        m_painter.setPen(m_fonts.inks[i / 2]);
        m_painter.drawGlyphRun(QPointF(0, 0), run);
        batch.glyphs.clear();
        batch.positions.clear();
    }
    // These come after the batches, each under its own row clip. A nonzero index is a glyph too
    // tall for its row; zero goes through drawText, where font fallback can supply the character.
    for (const Alone& cell : m_alone) {
        const bool bold = cell.bold && m_fonts.boldGlyphs;
        m_painter.save();
        m_painter.setClipRect(cell.clip, Qt::IntersectClip);
        m_painter.setPen(inkColor(m_fonts, cell.ink));
        if (cell.glyph != 0) {
            const QPointF position(cell.at);
            run.setRawFont((bold ? m_fonts.boldGlyphs : m_fonts.normalGlyphs)->rawFont());
            run.setRawData(&cell.glyph, &position, 1);
            m_painter.drawGlyphRun(QPointF(0, 0), run);
        } else {
            m_painter.setFont(bold ? m_fonts.bold : m_fonts.normal);
            m_painter.drawText(cell.at, QString(cell.ch));
        }
        m_painter.restore();
    }
    m_alone.clear();
}
