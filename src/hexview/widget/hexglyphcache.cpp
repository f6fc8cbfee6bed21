#include "hexview/widget/hexglyphcache.h"

#include <QCoreApplication>
#include <QGlyphRun>
#include <QPaintDevice>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <vector>

HexGlyphCache::HexGlyphCache(const QFont& font, int dpi, qreal devicePixelRatio)
    : m_font(font)
    , m_dpi(dpi)
    , m_devicePixelRatio(devicePixelRatio)
    , m_rawFont(QRawFont::fromFont(font)) {}

HexGlyphCache& HexGlyphCache::forPainter(const QPainter& painter) {
    // A view paints with its normal and bold font, paper with its own; a few entries cover
    // them, and the one used last moves to the front.
    static thread_local std::vector<std::unique_ptr<HexGlyphCache>> caches;
    constexpr size_t MaxCaches = 8;
    // The fonts must go while the application, which owns the font engines, still exists.
    static thread_local const bool cleared = [] {
        qAddPostRoutine([] { caches.clear(); });
        return true;
    }();
    Q_UNUSED(cleared);

    const QFont& font = painter.font();
    const QPaintDevice* device = painter.device();
    const int dpi = device ? device->logicalDpiY() : 0;
    const qreal ratio = device ? device->devicePixelRatio() : 1.0;
    const auto found = std::find_if(caches.begin(), caches.end(), [&](const auto& cache) {
        return cache->m_dpi == dpi && cache->m_devicePixelRatio == ratio && cache->m_font == font;
    });
    if (found != caches.end()) {
        std::rotate(caches.begin(), found, found + 1);
    } else {
        if (caches.size() == MaxCaches) caches.pop_back();
        caches.insert(caches.begin(), std::unique_ptr<HexGlyphCache>(new HexGlyphCache(font, dpi, ratio)));
    }
    return *caches.front();
}

HexGlyphCache::Entry& HexGlyphCache::lookUp(QChar ch) {
    auto& page = m_pages[ch.unicode() >> 8];
    if (!page) page = std::make_unique<Page>();
    Entry& entry = (*page)[ch.unicode() & 0xFF];
    entry.looked = true;
    quint32 index = 0;
    int count = 1;
    // A lone surrogate is no character; it gets no glyph.
    if (!ch.isSurrogate() && !m_rawFont.glyphIndexesForChars(&ch, 1, &index, &count)) index = 0;
    entry.glyph.index = index;
    if (index != 0) {
        const QRectF bounds = m_rawFont.boundingRect(index);
        entry.glyph.above = qint16(std::ceil(-bounds.top()));
        entry.glyph.below = qint16(std::ceil(bounds.bottom()));
        entry.glyph.left = qint16(std::floor(bounds.left()));
        entry.glyph.right = qint16(std::ceil(bounds.right()));
    }
    return entry;
}

bool HexGlyphCache::drawable(QChar ch) {
    if (ch.isSurrogate()) return false;
    if (glyph(ch) != 0) return true;
    Entry& entry = (*m_pages[ch.unicode() >> 8])[ch.unicode() & 0xFF];
    if (entry.drawable < 0) {
        // Shaping finds the fallback font drawText would use; glyph 0 means none has it.
        QTextLayout layout(QString(ch), m_font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        entry.drawable = 0;
        for (const QGlyphRun& run : layout.glyphRuns())
            for (const quint32 index : run.glyphIndexes())
                if (index != 0) entry.drawable = 1;
    }
    return entry.drawable == 1;
}

const QImage& HexGlyphCache::cell(quint32 glyph, QRgb ink, QRgb background, QSize size, int baseline) {
    if (size != m_cellSize || baseline != m_cellBaseline) {
        m_cells.clear();
        m_recentCells.fill({});
        m_cellSize = size;
        m_cellBaseline = baseline;
    }
    // A few hundred cells in practice (digits and characters in a handful of colours).
    if (m_cells.size() > 4096) {
        m_cells.clear();
        m_recentCells.fill({});
    }
    const quint64 key = cellKey(glyph, ink, background);
    auto found = m_cells.find(key);
    if (found != m_cells.end()) return *found;
    // Opaque, so that drawing it is a plain copy of its rows.
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor::fromRgb(background));
    {
        QPainter painter(&image);
        painter.setPen(QColor::fromRgb(ink));
        const QPointF position(0, baseline);
        QGlyphRun run;
        run.setRawFont(m_rawFont);
        run.setRawData(&glyph, &position, 1);
        painter.drawGlyphRun(QPointF(0, 0), run);
    }
    return *m_cells.insert(key, image);
}

const HexGlyphCache::CellBits& HexGlyphCache::lookUpCellBits(quint32 glyph, QRgb ink, QRgb background, QSize size,
                                                             int baseline) {
    // The pixels belong to the kept image, which stays until the cells are dropped; dropping
    // them empties this table too.
    const QImage& image = cell(glyph, ink, background, size, baseline);
    const quint64 key = cellKey(glyph, ink, background);
    CellBits& slot = m_recentCells[recentSlot(key)];
    slot = {key, image.constBits(), image.bytesPerLine()};
    return slot;
}
