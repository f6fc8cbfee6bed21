#include "hexview/widget/hexcellsink.h"

#include <QGlyphRun>
#include <QPaintEngine>
#include <QPainter>
#include <cmath>
#include <cstring>

namespace {

const QColor& inkColor(const HexCellFonts& fonts, HexInk ink) {
    return fonts.inks[size_t(ink)];
}

} // namespace

HexTextRunSink::HexTextRunSink(QPainter& painter, const HexCellFonts& fonts, int charWidth)
    : m_painter(painter)
    , m_fonts(fonts)
    , m_charWidth(charWidth) {
    m_text.reserve(1024);
}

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
    m_fontState = -1;
}

void HexTextRunSink::setFont(bool bold) {
    if (m_fontState == int(bold)) return;
    m_painter.setFont(bold ? m_fonts.bold : m_fonts.normal);
    m_fontState = int(bold);
}

void HexTextRunSink::flush() {
    if (m_text.isEmpty()) return;
    setFont(m_isBold);
    m_painter.setPen(inkColor(m_fonts, m_ink));
    m_painter.drawText(QPoint(m_originX + m_startCell * m_charWidth, m_baseline), m_text);
    m_text.clear();
}

HexGlyphSink::HexGlyphSink(QPainter& painter, const HexCellFonts& fonts, int charWidth)
    : m_painter(painter)
    , m_fonts(fonts)
    , m_charWidth(charWidth) {
    const QTransform& transform = painter.deviceTransform();
    const QPaintDevice* device = painter.device();
    m_copiesCells = transform.type() <= QTransform::TxTranslate && transform.dx() == std::round(transform.dx()) &&
                    transform.dy() == std::round(transform.dy()) && device && device->devicePixelRatio() == 1.0 &&
                    painter.opacity() == 1.0 && painter.compositionMode() == QPainter::CompositionMode_SourceOver;
    // A cell is an opaque copy of its pixels; into a 32-bit raster image (a window's backing
    // store is one) that copy needs no paint engine. A shared image would detach: not then.
    QPaintEngine* engine = painter.paintEngine();
    if (m_copiesCells && engine && engine->type() == QPaintEngine::Raster && engine->paintDevice() &&
        engine->paintDevice()->devType() == QInternal::Image) {
        auto* image = static_cast<QImage*>(engine->paintDevice());
        const QImage::Format format = image->format();
        if (image->isDetached() && image->depth() == 32 &&
            (format == QImage::Format_RGB32 || format == QImage::Format_ARGB32_Premultiplied ||
             format == QImage::Format_ARGB32)) {
            m_image = image;
            m_offset = QPoint(int(transform.dx()), int(transform.dy()));
        }
    }
}

void HexGlyphSink::beginRow(const QRect& clip, int baseline) {
    if (m_image) {
        // The system clip is the region being repainted, in image pixels; the painter's own
        // clip is in its coordinates.
        QRegion region(m_image->rect());
        const QRegion system = m_painter.paintEngine()->systemClip();
        if (!system.isEmpty()) region &= system;
        if (m_painter.hasClipping()) region &= m_painter.clipRegion().translated(m_offset);
        m_imageClip = region & clip.translated(m_offset);
    }
    m_clip = clip;
    m_baseline = baseline;
    m_roomAbove = baseline - clip.top();
    m_roomBelow = clip.bottom() + 1 - baseline;
}

void HexGlyphSink::add(int originX, int cell, QChar ch, HexInk ink, bool bold) {
    if (ch == QLatin1Char(' ')) return;
    HexGlyphCache& cache = bold && m_fonts.boldGlyphs ? *m_fonts.boldGlyphs : *m_fonts.normalGlyphs;
    const HexGlyphCache::Glyph& glyph = cache.glyphOf(ch);
    const QPoint at(originX + cell * m_charWidth, m_baseline);
    if (glyph.index == 0 || glyph.above > m_roomAbove || glyph.below > m_roomBelow) {
        m_alone.push_back(Alone{ch, glyph.index, at, m_clip, ink, bold});
        return;
    }
    // A glyph inside its cell, on a known background: the cell's pixels are copied. Glyphs
    // drawn later by the batches may still reach over it.
    const QColor& background = m_fonts.backgrounds[size_t(ink)];
    const QColor& color = m_fonts.inks[size_t(ink)];
    if (m_copiesCells && background.isValid() && background.alpha() == 255 && color.alpha() == 255 &&
        glyph.left >= 0 && glyph.right <= m_charWidth) {
        const QSize size(m_charWidth, m_clip.height());
        const QImage& pixels = cache.cell(glyph.index, color.rgb(), background.rgb(), size, m_roomAbove);
        const QPoint topLeft(at.x(), m_clip.top());
        if (!copyToImage(pixels, topLeft)) m_painter.drawImage(topLeft, pixels);
        return;
    }
    Batch& batch = m_batches[size_t(ink) * 2 + (bold && m_fonts.boldGlyphs ? 1 : 0)];
    batch.glyphs.push_back(glyph.index);
    batch.positions.emplace_back(at);
}

bool HexGlyphSink::copyToImage(const QImage& cell, QPoint at) {
    if (!m_image) return false;
    const QRect target(at + m_offset, cell.size());
    const qsizetype destStride = m_image->bytesPerLine();
    const qsizetype sourceStride = cell.bytesPerLine();
    uchar* dest = m_image->bits();
    const uchar* source = cell.constBits();
    for (const QRect& clip : m_imageClip) {
        const QRect part = target & clip;
        if (part.isEmpty()) continue;
        const qsizetype bytes = qsizetype(part.width()) * 4;
        const uchar* from = source + (part.top() - target.top()) * sourceStride + (part.left() - target.left()) * 4;
        uchar* to = dest + part.top() * destStride + part.left() * 4;
        for (int y = 0; y < part.height(); ++y, from += sourceStride, to += destStride)
            std::memcpy(to, from, size_t(bytes));
    }
    return true;
}

void HexGlyphSink::finish() {
    QGlyphRun run;
    for (size_t i = 0; i < m_batches.size(); ++i) {
        Batch& batch = m_batches[i];
        if (batch.glyphs.empty()) continue;
        run.setRawFont((i % 2 ? m_fonts.boldGlyphs : m_fonts.normalGlyphs)->rawFont());
        run.setRawData(batch.glyphs.data(), batch.positions.data(), int(batch.glyphs.size()));
        m_painter.setPen(m_fonts.inks[i / 2]);
        m_painter.drawGlyphRun(QPointF(0, 0), run);
        batch.glyphs.clear();
        batch.positions.clear();
    }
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
