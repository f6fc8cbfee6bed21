#include "hexview/widget/hexpainter.h"

#include "hexview/hexdocument.h"
#include "hexview/offsetformat.h"
#include "hexview/translation.h"
#include "hexview/widget/hexglyphcache.h"

#include <QFontMetrics>
#include <QGlyphRun>
#include <QPaintEngine>
#include <QPainter>
#include <QPolygon>
#include <algorithm>
#include <array>
#include <vector>

namespace {

enum CellState : uint8_t { Normal, Changed, Selected };

// Collects neighbouring cells of one colour and font into one string, so a row costs a few
// drawText calls instead of one per byte. Gaps between cells become blanks.
class TextRun {
public:
    TextRun(QPainter& painter, const QFont& normal, const QFont& bold, int charWidth)
        : m_painter(painter)
        , m_normal(normal)
        , m_bold(bold)
        , m_charWidth(charWidth) {
        m_text.reserve(1024);
    }

    void setBaseline(int baseline) { m_baseline = baseline; }

    void add(int paneX, int cell, QStringView cells, const QColor& color, bool bold) {
        if (!m_text.isEmpty() && (color != m_color || bold != m_isBold || cell < m_startCell + m_text.size()))
            flush();
        if (m_text.isEmpty()) {
            m_x = paneX + cell * m_charWidth;
            m_startCell = cell;
            m_color = color;
            m_isBold = bold;
        } else {
            for (qsizetype have = m_startCell + m_text.size(); have < cell; ++have)
                m_text += QLatin1Char(' ');
        }
        m_text += cells;
    }

    void flush() {
        if (m_text.isEmpty()) return;
        if (m_fontIsBold != m_isBold || !m_fontSet) {
            m_painter.setFont(m_isBold ? m_bold : m_normal);
            m_fontIsBold = m_isBold;
            m_fontSet = true;
        }
        m_painter.setPen(m_color);
        m_painter.drawText(QPoint(m_x, m_baseline), m_text);
        m_text.clear();
    }

    // A single cell drawn on its own (a glyph whose width might not match the grid).
    void single(int x, QChar ch, const QColor& color, bool bold) {
        flush();
        m_isBold = bold;
        m_color = color;
        m_x = x;
        m_text = QString(ch);
        flush();
    }

    void resetFont() { m_fontSet = false; }

private:
    QPainter& m_painter;
    const QFont& m_normal;
    const QFont& m_bold;
    int m_charWidth;
    QString m_text;
    int m_x = 0;
    qsizetype m_startCell = 0;
    int m_baseline = 0;
    QColor m_color;
    bool m_isBold = false;
    bool m_fontIsBold = false;
    bool m_fontSet = false;
};

// Cells drawn as glyphs at their grid positions, gathered per colour and font over a whole
// paint and drawn with one call each, so no text is shaped. A character the font lacks is
// drawn as text on its own, where font fallback can find it.
class GlyphCells {
public:
    explicit GlyphCells(QPainter& painter)
        : m_painter(painter) {}

    // A batch for one colour in one font; returns its number.
    int batch(const QColor& color, HexGlyphCache& glyphs, const QFont& font) {
        m_batches.push_back(Batch{color, &glyphs, &font, {}, {}});
        return int(m_batches.size()) - 1;
    }

    HexGlyphCache& glyphs(int batch) { return *m_batches[size_t(batch)].glyphs; }

    void add(int batch, QChar ch, quint32 glyph, int x, int baseline) {
        if (glyph != 0) {
            Batch& b = m_batches[size_t(batch)];
            b.glyphIndexes.push_back(glyph);
            b.positions.emplace_back(x, baseline);
        } else {
            m_missing.push_back(Missing{ch, x, baseline, batch});
        }
    }

    void addText(int batch, QStringView text, int x, int baseline, int charWidth) {
        HexGlyphCache& cache = glyphs(batch);
        for (const QChar ch : text) {
            add(batch, ch, cache.glyph(ch), x, baseline);
            x += charWidth;
        }
    }

    // Draws everything gathered so far and empties the batches.
    void draw() {
        QGlyphRun run;
        for (Batch& b : m_batches) {
            if (b.glyphIndexes.empty()) continue;
            run.setRawFont(b.glyphs->rawFont());
            run.setRawData(b.glyphIndexes.data(), b.positions.data(), int(b.glyphIndexes.size()));
            m_painter.setPen(b.color);
            m_painter.drawGlyphRun(QPointF(0, 0), run);
            b.glyphIndexes.clear();
            b.positions.clear();
        }
        for (const Missing& m : m_missing) {
            const Batch& b = m_batches[size_t(m.batch)];
            m_painter.setFont(*b.font);
            m_painter.setPen(b.color);
            m_painter.drawText(QPoint(m.x, m.baseline), QString(m.ch));
        }
        m_missing.clear();
    }

private:
    struct Batch {
        QColor color;
        HexGlyphCache* glyphs;
        const QFont* font;
        std::vector<quint32> glyphIndexes;
        std::vector<QPointF> positions;
    };
    struct Missing {
        QChar ch;
        int x;
        int baseline;
        int batch;
    };
    QPainter& m_painter;
    std::vector<Batch> m_batches;
    std::vector<Missing> m_missing;
};

// Whether cells become placed glyphs: raster targets only, so paper and recordings keep
// real text.
bool placesGlyphs(const QPainter& painter, const HexPaintStyle& style) {
    const QPaintEngine* engine = painter.paintEngine();
    return !style.shapeText && engine && engine->type() == QPaintEngine::Raster;
}

HexGlyphCache& glyphCacheFor(QPainter& painter, const QFont& font) {
    painter.setFont(font);
    return HexGlyphCache::forPainter(painter);
}

// The characters of the 256 byte values for the current translation and mask. For laid-out
// text, whether each can go into a run (printable and in a font, so it keeps the grid); for
// placed glyphs, the glyph of each in the normal and the bold font.
struct CharTable {
    std::array<QChar, 256> glyph;
    std::array<bool, 256> inRun;
    std::array<bool, 256> printable;
    std::array<quint32, 256> normalGlyph;
    std::array<quint32, 256> boldGlyph;
};

void fillCharTable(CharTable& table, const HexDocument& document, const QFontMetrics* metrics,
                   HexGlyphCache* normal, HexGlyphCache* bold) {
    for (int b = 0; b < 256; ++b) {
        const QChar ch = document.displayedChar(uint8_t(b));
        table.glyph[b] = ch;
        table.printable[b] = ch.isPrint();
        if (metrics) table.inRun[b] = table.printable[b] && metrics->inFont(ch);
        if (normal) table.normalGlyph[b] = normal->glyph(ch);
        if (bold) table.boldGlyph[b] = bold->glyph(ch);
    }
}

void frameRect(QPainter& painter, const QRect& rect, const QColor& color) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::NoBrush);
    painter.fillRect(QRect(rect.left(), rect.top(), rect.width(), 1), color);
    painter.fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), color);
    painter.fillRect(QRect(rect.left(), rect.top(), 1, rect.height()), color);
    painter.fillRect(QRect(rect.right(), rect.top(), 1, rect.height()), color);
}

} // namespace

void paintHexRows(QPainter& painter, const HexDocument& document, const HexLayout& layout,
                  const HexPaintStyle& style, qint64 firstRow, qint64 endRow, QPoint topLeft, int scrollX) {
    endRow = std::min(endRow, document.rowCount());
    if (firstRow >= endRow) return;
    const HexColors& colors = style.colors;
    const int cw = layout.charWidth;
    const int rh = layout.rowHeight;
    const int bpr = layout.bytesPerRow;
    const int bytesPerChar = layout.bytesPerChar;
    const qint64 dataLength = document.dataLength();
    const bool unicode = bytesPerChar == 2;
    const int rowsToPaint = int(endRow - firstRow);
    const bool glyphMode = placesGlyphs(painter, style);
    const bool useBold = style.selectionBold && style.highlightSelection;

    // One read for every visible byte.
    const qint64 firstByte = firstRow * bpr;
    const qint64 endByte = std::min(endRow * bpr, dataLength);
    std::vector<uint8_t> bytes(size_t(std::max<qint64>(0, endByte - firstByte)));
    if (!bytes.empty()) document.readBytes(bytes.data(), firstByte, qint64(bytes.size()));

    const qint64 selectionLow =
        style.highlightSelection && document.hasSelection() ? document.selectionLow() : -1;
    const qint64 selectionEnd = selectionLow >= 0 ? selectionLow + document.selectionLength() : -1;
    const qint64 caretCell = document.caretCell();
    const qint64 caretRow = caretCell / bpr;
    const bool caretInChar = document.caretInCharPane();
    const bool caretLow = document.caretOnLowNibble();
    const bool insertMode = document.isInsertMode();

    QFont normalFont = layout.font;
    QFont boldFont = layout.font;
    boldFont.setBold(true);
    painter.save();

    const QString digits =
        document.hexLowerCase() ? QStringLiteral("0123456789abcdef") : QStringLiteral("0123456789ABCDEF");
    const bool swapNibbles = document.swapNibbles();
    const QColor selectionText = style.fillBackgrounds ? style.selectionText : style.text;

    // Glyphs of the normal and (when selections are bold) the bold font, with one batch per
    // colour role.
    HexGlyphCache* normalGlyphs = nullptr;
    HexGlyphCache* boldGlyphs = nullptr;
    GlyphCells cells(painter);
    std::array<quint32, 16> normalDigits{};
    std::array<quint32, 16> boldDigits{};
    int oddBatch = 0, evenBatch = 0, changedBatch = 0, selectedBatch = 0, textBatch = 0;
    if (glyphMode) {
        if (useBold) boldGlyphs = &glyphCacheFor(painter, boldFont);
        normalGlyphs = &glyphCacheFor(painter, normalFont);
        for (int d = 0; d < 16; ++d) {
            normalDigits[d] = normalGlyphs->glyph(digits[d]);
            if (boldGlyphs) boldDigits[d] = boldGlyphs->glyph(digits[d]);
        }
        oddBatch = cells.batch(colors.OddColumn, *normalGlyphs, normalFont);
        evenBatch = cells.batch(colors.EvenColumn, *normalGlyphs, normalFont);
        changedBatch = cells.batch(colors.ChangedText, *normalGlyphs, normalFont);
        selectedBatch = useBold ? cells.batch(selectionText, *boldGlyphs, boldFont)
                                : cells.batch(selectionText, *normalGlyphs, normalFont);
        textBatch = cells.batch(style.text, *normalGlyphs, normalFont);
    } else {
        painter.setFont(normalFont);
    }
    const QFontMetrics metrics = painter.fontMetrics();
    CharTable charTable;
    if (!unicode)
        fillCharTable(charTable, document, glyphMode ? nullptr : &metrics, normalGlyphs, boldGlyphs);

    const int paneClipLeft = topLeft.x() + layout.gutterWidth;
    const int rowsWidth = layout.totalWidth - scrollX;
    const int hexX = topLeft.x() - scrollX + layout.hexLeft;
    const int charX = topLeft.x() - scrollX + layout.charLeft;
    const QRect panesRect(paneClipLeft, topLeft.y(), std::max(0, rowsWidth - layout.gutterWidth),
                          rowsToPaint * rh);

    painter.setClipRect(panesRect, Qt::IntersectClip);
    if (style.fillBackgrounds) painter.fillRect(panesRect, colors.Background);

    TextRun run(painter, normalFont, boldFont, cw);
    std::array<uint8_t, 256> state{};

    auto rowTop = [&](qint64 row) { return topLeft.y() + int(row - firstRow) * rh; };
    auto baselineOf = [&](int y) { return y + layout.textTop + layout.ascent; };

    // One character drawn at once in a cell (the caret's), exactly as the grid has it.
    auto drawSingle = [&](int x, int baseline, QChar ch, const QColor& color) {
        if (glyphMode && ch.isPrint()) {
            const int batch = cells.batch(color, *normalGlyphs, normalFont);
            cells.add(batch, ch, normalGlyphs->glyph(ch), x, baseline);
            cells.draw();
        } else {
            run.setBaseline(baseline);
            run.single(x, ch, color, false);
        }
    };

    // What lies over the text of rows [fromRow, toRow): bookmarks, grid lines and the caret.
    auto paintOverlays = [&](qint64 fromRow, qint64 toRow) {
        const int top = rowTop(fromRow);
        const int height = int(toRow - fromRow) * rh;

        // Bookmarks: a corner mark on the byte in both panes.
        for (int slot = 0; slot < 10; ++slot) {
            const HexBookmark mark = document.bookmark(slot);
            if (!mark.isSet() || mark.position < fromRow * bpr || mark.position >= toRow * bpr) continue;
            const qint64 row = mark.position / bpr;
            const int y = rowTop(row);
            const int i = int(mark.position - row * bpr);
            const int size = std::max(3, rh / 3);
            for (int x : {hexX - layout.hexLeft + layout.hexByteX(i),
                          charX - layout.charLeft + layout.charX(i / bytesPerChar)}) {
                const QPolygon corner({QPoint(x, y), QPoint(x + size, y), QPoint(x, y + size)});
                painter.setPen(Qt::NoPen);
                painter.setBrush(colors.CursorFrame);
                painter.drawPolygon(corner);
            }
        }

        if (style.drawGridLines) {
            for (qint64 row = fromRow; row < toRow; ++row)
                painter.fillRect(QRect(paneClipLeft, rowTop(row) + rh - 1, rowsWidth - layout.gutterWidth, 1),
                                 colors.Grid);
            for (int i = 1; i < bpr; ++i) {
                if (layout.hexCell[i] - layout.hexCell[i - 1] > 2) {
                    const int gapLeft = hexX + (layout.hexCell[i - 1] + 2) * cw;
                    const int gapRight = hexX + layout.hexCell[i] * cw;
                    painter.fillRect(QRect((gapLeft + gapRight) / 2, top, 1, height), colors.Grid);
                }
            }
            painter.fillRect(QRect(topLeft.x() - scrollX + layout.paneSeparatorX(), top, 1, height),
                             colors.Grid);
        }

        // The caret: the active pane fills the cell (a bar in insert mode), the other pane
        // frames the byte; without focus both are frames.
        if (style.showCaret && caretRow >= fromRow && caretRow < toRow) {
            const int y = rowTop(caretRow);
            const qint64 rowStart = caretRow * bpr;
            const int count = int(std::clamp<qint64>(dataLength - rowStart, 0, bpr));
            const int i = int(caretCell - rowStart);
            const QColor& frameColor = style.focused ? colors.CursorFrame : colors.NonFocusCursorFrame;
            const int hexLeftX = hexX - layout.hexLeft + layout.hexByteX(i);
            const int charIndex = i / bytesPerChar;
            const int charLeftX = charX - layout.charLeft + layout.charX(charIndex);
            const QRect hexByteRect(hexLeftX, y, 2 * cw, rh);
            const int lastByteOfChar = std::min(bpr - 1, charIndex * bytesPerChar + bytesPerChar - 1);
            const QRect hexCharRect(
                hexX - layout.hexLeft + layout.hexByteX(charIndex * bytesPerChar), y,
                layout.hexByteX(lastByteOfChar) + 2 * cw - layout.hexByteX(charIndex * bytesPerChar), rh);
            const QRect nibbleRect(hexLeftX + (caretLow ? cw : 0), y, cw, rh);
            const QRect charRect(charLeftX, y, cw, rh);
            const QRect activeRect = caretInChar ? charRect : nibbleRect;
            const QRect otherRect = caretInChar ? (unicode ? hexCharRect : hexByteRect) : charRect;

            if (!style.focused) {
                frameRect(painter, activeRect, frameColor);
            } else if (insertMode) {
                painter.fillRect(QRect(activeRect.left(), y, std::max(2, cw / 4), rh), frameColor);
                frameRect(painter, activeRect, frameColor);
            } else {
                painter.fillRect(activeRect, frameColor);
                if (i < count) {
                    const uint8_t b = bytes[size_t(caretCell - firstByte)];
                    QChar ch;
                    if (caretInChar)
                        ch = unicode ? document.displayedUnicodeChar(rowStart + 2 * charIndex)
                                     : charTable.glyph[b];
                    else
                        ch = digits[(caretLow != swapNibbles) ? (b & 15) : (b >> 4)];
                    drawSingle(activeRect.left(), baselineOf(y), ch, colors.Background);
                }
            }
            if (style.focusFrame)
                frameRect(painter, otherRect, frameColor);
            else
                painter.fillRect(QRect(otherRect.left(), y + rh - 2, otherRect.width(), 2), frameColor);
        }
    };

    for (qint64 row = firstRow; row < endRow; ++row) {
        const int y = rowTop(row);
        const int baseline = baselineOf(y);
        const qint64 rowStart = row * bpr;
        const int count = int(std::clamp<qint64>(dataLength - rowStart, 0, bpr));
        const uint8_t* rowBytes = count > 0 ? bytes.data() + (rowStart - firstByte) : nullptr;
        run.setBaseline(baseline);

        for (int i = 0; i < count; ++i) {
            const qint64 index = rowStart + i;
            if (index >= selectionLow && index < selectionEnd)
                state[i] = Selected;
            else if (document.isByteChanged(index))
                state[i] = Changed;
            else
                state[i] = Normal;
        }

        // Backgrounds reach over the gap to the next cell when it shares the state, so a
        // selection reads as one band; a band is one fill.
        if (style.fillBackgrounds) {
            for (int i = 0; i < count; ++i) {
                if (state[i] == Normal) continue;
                const uint8_t s = state[i];
                const int first = i;
                while (i + 1 < count && state[i + 1] == s)
                    ++i;
                const QColor& fill = s == Selected ? style.selectionBackground : colors.ChangedBackground;
                const int left = layout.hexByteX(first);
                const int right = layout.hexByteX(i) + 2 * cw;
                painter.fillRect(QRect(hexX - layout.hexLeft + left, y, right - left, rh), fill);
            }
            const int chars = count / bytesPerChar;
            for (int j = 0; j < chars; ++j) {
                const uint8_t s = state[j * bytesPerChar];
                if (s == Normal) continue;
                const int first = j;
                while (j + 1 < chars && state[(j + 1) * bytesPerChar] == s)
                    ++j;
                const QColor& fill = s == Selected ? style.selectionBackground : colors.ChangedBackground;
                const int left = layout.charX(first);
                const int right = layout.charX(j) + cw;
                painter.fillRect(QRect(charX - layout.charLeft + left, y, right - left, rh), fill);
            }
        }

        const int chars = count / bytesPerChar;
        if (glyphMode) {
            for (int i = 0; i < count; ++i) {
                const uint8_t b = rowBytes[i];
                const uint8_t s = state[i];
                const int batch = s == Selected              ? selectedBatch
                                  : s == Changed             ? changedBatch
                                  : layout.columnGroupOdd[i] ? oddBatch
                                                             : evenBatch;
                const std::array<quint32, 16>& glyphs = useBold && s == Selected ? boldDigits : normalDigits;
                int high = b >> 4, low = b & 15;
                if (swapNibbles) std::swap(high, low);
                const int x = hexX + layout.hexCell[i] * cw;
                cells.add(batch, digits[high], glyphs[high], x, baseline);
                cells.add(batch, digits[low], glyphs[low], x + cw, baseline);
            }
            for (int j = 0; j < chars; ++j) {
                const uint8_t s = state[j * bytesPerChar];
                const int batch = s == Selected ? selectedBatch : s == Changed ? changedBatch : textBatch;
                const bool bold = useBold && s == Selected;
                QChar ch;
                quint32 glyph;
                if (unicode) {
                    ch = document.displayedUnicodeChar(rowStart + 2 * j);
                    if (!ch.isPrint()) continue;
                    glyph = cells.glyphs(batch).glyph(ch);
                } else {
                    const uint8_t b = rowBytes[j];
                    if (!charTable.printable[b]) continue;
                    ch = charTable.glyph[b];
                    glyph = bold ? charTable.boldGlyph[b] : charTable.normalGlyph[b];
                }
                if (ch != QLatin1Char(' '))
                    cells.add(batch, ch, glyph, charX + layout.charCell[j] * cw, baseline);
            }
            continue;
        }

        for (int i = 0; i < count; ++i) {
            const uint8_t b = rowBytes[i];
            const QColor& color = state[i] == Selected       ? selectionText
                                  : state[i] == Changed      ? colors.ChangedText
                                  : layout.columnGroupOdd[i] ? colors.OddColumn
                                                             : colors.EvenColumn;
            QChar pair[2] = {digits[b >> 4], digits[b & 15]};
            if (swapNibbles) std::swap(pair[0], pair[1]);
            run.add(hexX, layout.hexCell[i], QStringView(pair, 2), color, useBold && state[i] == Selected);
        }
        run.flush();

        for (int j = 0; j < chars; ++j) {
            const uint8_t s = state[j * bytesPerChar];
            const QColor& color = s == Selected  ? selectionText
                                  : s == Changed ? colors.ChangedText
                                                 : style.text;
            const bool bold = useBold && s == Selected;
            QChar ch;
            bool inRun;
            if (unicode) {
                ch = document.displayedUnicodeChar(rowStart + 2 * j);
                inRun = ch.isPrint() && metrics.inFont(ch);
            } else {
                ch = charTable.glyph[rowBytes[j]];
                inRun = charTable.inRun[rowBytes[j]];
            }
            if (inRun)
                run.add(charX, layout.charCell[j], QStringView(&ch, 1), color, bold);
            else if (ch.isPrint())
                run.single(charX + layout.charCell[j] * cw, ch, color, bold);
        }
        run.flush();
        paintOverlays(row, row + 1);
    }
    if (glyphMode) {
        // Text of one row never reaches into another, so the rows' text can go first.
        cells.draw();
        paintOverlays(firstRow, endRow);
    }

    // The gutter stays in place while the panes scroll.
    painter.setClipping(false);
    run.resetFont();
    painter.setFont(normalFont);
    const int gutterLeft = topLeft.x();
    const int gw = layout.gutterWidth;
    if (gw > 0) {
        const bool caretShown = style.showCaret && caretRow >= firstRow && caretRow < endRow;
        if (style.fillBackgrounds) {
            // Every pixel is filled once, as one fill per row would.
            const qint64 currentRow = caretShown ? caretRow : endRow;
            if (currentRow > firstRow)
                painter.fillRect(QRect(gutterLeft, topLeft.y(), gw, int(currentRow - firstRow) * rh),
                                 colors.OffsetBackGround);
            if (caretShown) {
                painter.fillRect(QRect(gutterLeft, rowTop(caretRow), gw, rh), colors.CurrentOffsetBackground);
                if (caretRow + 1 < endRow)
                    painter.fillRect(
                        QRect(gutterLeft, rowTop(caretRow + 1), gw, int(endRow - caretRow - 1) * rh),
                        colors.OffsetBackGround);
            }
        }
        GlyphCells offsets(painter);
        int offsetBatch = 0, currentBatch = 0;
        if (glyphMode) {
            offsetBatch = offsets.batch(colors.Offset, *normalGlyphs, normalFont);
            currentBatch = offsets.batch(colors.CurrentOffset, *normalGlyphs, normalFont);
        }
        for (qint64 row = firstRow; row < endRow; ++row) {
            const int y = rowTop(row);
            const bool current = style.showCaret && row == caretRow;
            const QString text = document.offsetText(row * bpr);
            if (text.isEmpty()) continue;
            const int x = gutterLeft + gw - cw / 2 - int(text.size()) * cw;
            if (glyphMode) {
                offsets.addText(current ? currentBatch : offsetBatch, text, x, baselineOf(y), cw);
            } else {
                painter.setPen(current ? colors.CurrentOffset : colors.Offset);
                painter.drawText(QPoint(x, baselineOf(y)), text);
            }
        }
        offsets.draw();
        const int top = topLeft.y();
        const int height = rowsToPaint * rh;
        if (style.drawGutter3D) {
            painter.fillRect(QRect(gutterLeft + gw - 2, top, 1, height), QColor(Qt::white));
            painter.fillRect(QRect(gutterLeft + gw - 1, top, 1, height), QColor(0x80, 0x80, 0x80));
        } else {
            painter.fillRect(QRect(gutterLeft + gw - 1, top, 1, height), colors.Grid);
        }
    }
    painter.restore();
}

void paintHexRuler(QPainter& painter, const HexDocument& document, const HexLayout& layout,
                   const HexPaintStyle& style, QPoint topLeft, int scrollX) {
    if (layout.rulerHeight <= 0) return;
    const HexColors& colors = style.colors;
    const int rh = layout.rulerHeight;
    const int width = layout.totalWidth - scrollX;
    const int cw = layout.charWidth;
    painter.save();
    const bool glyphMode = placesGlyphs(painter, style);
    HexGlyphCache* glyphs = glyphMode ? &glyphCacheFor(painter, layout.font) : nullptr;
    if (!glyphMode) painter.setFont(layout.font);
    if (style.fillBackgrounds)
        painter.fillRect(QRect(topLeft.x(), topLeft.y(), std::max(width, layout.gutterWidth), rh),
                         colors.OffsetBackGround);

    const int unit = std::max(1, document.effectiveRulerUnit());
    const int base = document.rulerNumberBase();
    const bool lower = document.hexLowerCase();
    const int labels = layout.bytesPerRow / unit;
    const int baseline = topLeft.y() + layout.textTop + layout.ascent;
    const int hexX = topLeft.x() - scrollX;
    painter.setClipRect(
        QRect(topLeft.x() + layout.gutterWidth, topLeft.y(), std::max(0, width - layout.gutterWidth), rh),
        Qt::IntersectClip);
    painter.setPen(colors.Offset);
    GlyphCells cells(painter);
    const int batch = glyphs ? cells.batch(colors.Offset, *glyphs, layout.font) : 0;
    auto label = [&](int x, const QString& text) {
        if (glyphs)
            cells.addText(batch, text, x, baseline, cw);
        else
            painter.drawText(QPoint(x, baseline), text);
    };
    const int charCells = std::max(1, unit / layout.bytesPerChar);
    for (int k = 0; k < labels; ++k) {
        const int firstByte = k * unit;
        label(hexX + layout.hexByteX(firstByte), rulerLabel(k, base, 2 * unit, QLatin1Char('0'), lower));
        const int firstChar = firstByte / layout.bytesPerChar;
        if (firstChar < layout.charsPerRow)
            label(hexX + layout.charX(firstChar), rulerLabel(k, base, charCells, QLatin1Char(' '), lower));
    }
    cells.draw();
    painter.setClipping(false);
    const int bottom = topLeft.y() + rh - 1;
    painter.fillRect(QRect(topLeft.x(), bottom, std::max(width, layout.gutterWidth), 1),
                     style.drawGutter3D ? QColor(0x80, 0x80, 0x80) : colors.Grid);
    if (layout.gutterWidth > 0)
        painter.fillRect(QRect(topLeft.x() + layout.gutterWidth - 1, topLeft.y(), 1, rh), colors.Grid);
    painter.restore();
}
