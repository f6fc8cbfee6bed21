/*
 * Lays out the hex view for paper and paints its pages. The HexPageComposer constructor settles
 * range, margins, font size, rows per page and style, and pageCount and picture work from those
 * values. picture gathers one page's bytes, offsets and header texts into a HexPagePicture, which
 * draw can paint at any scale. Printing takes its picture from HexPagePreview, so paper and
 * preview share one layout. Content pages count from 1, and page 0 is a blank sheet.
 */
#include "hexview/widget/hexpages.h"

#include "hexview/hexbytecopy.h"
#include "hexview/hexdocument.h"
#include "hexview/hexerror.h"
#include "hexview/widget/hexeditor.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QPaintDevice>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// In 64 bits: a margin of two billion millimetres must not wrap into a small one. Capped
// far beyond any paper, where the rectangle's int arithmetic stays exact.
int mmToPixels(int millimetres, int dpi) {
    constexpr qint64 Cap = qint64(1) << 26;
    // For example, 25 mm at 600 dpi is 590.55 and rounds to 591 pixels.
    return int(std::clamp<qint64>(std::llround(millimetres / 25.4 * dpi), -Cap, Cap));
}

// Fixes the size in pixels for the page's resolution, so the font can be measured without the
// device: 10 points at 600 dpi become 83 pixels. Qt takes no pixel size of 0, hence the minimum of
// 1.
QFont atPoints(QFont font, qreal points, int dpi) {
    font.setPixelSize(std::max(1, int(std::lround(points * dpi / 72.0))));
    return font;
}

} // namespace

// QFont reports -1 for whichever of the two sizes was not used to set it. Pixel sizes are read at
// 96 dpi, so 16 pixels are 12 points; 11 is the fallback when neither is known.
qreal HexPrintPointSize(const QFont& font) {
    if (font.pixelSize() > 0) return font.pixelSize() * 72.0 / 96.0;
    return font.pointSizeF() > 0 ? font.pointSizeF() : 11.0;
}

HexPageGeometry HexPageGeometry::of(const QPaintDevice& device) {
    HexPageGeometry g;
    g.pixels = QSize(device.width(), device.height());
    // At least 1, because millimetres divides by both resolutions.
    g.dpiX = std::max(1, device.logicalDpiX());
    g.dpiY = std::max(1, device.logicalDpiY());
    return g;
}

QSizeF HexPageGeometry::millimetres() const {
    return QSizeF(pixels.width() * 25.4 / dpiX, pixels.height() * 25.4 / dpiY);
}

HexPagePicture::~HexPagePicture() = default;

// Draws the three parts independently into one line box, without clipping, so long parts can run
// past the margins or into each other.
void HexPagePicture::drawLine(QPainter& painter, const HexHeaderParts& parts, int top) const {
    painter.setPen(m_lineColor);
    const QRect line(m_rect.left(), top, m_rect.width(), m_lineHeight);
    const int flags = Qt::AlignVCenter | Qt::TextDontClip | Qt::TextSingleLine;
    if (!parts.left.isEmpty()) painter.drawText(line, flags | Qt::AlignLeft, parts.left);
    if (!parts.centre.isEmpty()) {
        const int centre = (m_rect.left() + m_rect.right()) / 2;
        // A box much wider than the line, with equal halves around the centre, keeps long text
        // centred. The width can be negative when the margins exceed the page, hence the absolute
        // value.
        const int half = m_geometry.pixels.width() + std::abs(m_rect.width());
        painter.drawText(QRect(centre - half, top, 2 * half, m_lineHeight), flags | Qt::AlignHCenter,
                         parts.centre);
    }
    if (!parts.right.isEmpty()) painter.drawText(line, flags | Qt::AlignRight, parts.right);
}

// Everything is drawn in page pixels and the painter's transform fits it to the target, so a small
// preview has the same line and column positions as paper. Only the picture's own members are
// read, not the view.
void HexPagePicture::draw(QPainter& painter, const QRectF& target) const {
    const QSize size = m_geometry.pixels;
    if (size.isEmpty()) return;
    painter.save();
    painter.translate(target.topLeft());
    painter.scale(target.width() / size.width(), target.height() / size.height());
    painter.setClipRect(QRect(QPoint(0, 0), size));
    painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
    // A blank sheet ends here, and the painter state saved above must be restored first.
    if (m_page == 0 || !m_bytes) {
        painter.restore();
        return;
    }
    // Only the area inside the margins takes the background colour; the margins stay white.
    if (m_fillPage) painter.fillRect(m_rect, m_style.colors.Background);
    painter.setBackgroundMode(Qt::TransparentMode);
    painter.setFont(m_layout.font);
    // About 1/150 inch: 4 pixels at 600 dpi, and never less than one.
    const int ruleHeight = std::max(1, m_geometry.dpiY / 150);

    int y = m_rect.top();
    if (m_hasHeader) {
        drawLine(painter, m_header, y);
        // Centres the rule in the gap between header and rows.
        painter.fillRect(QRect(m_rect.left(), y + m_lineHeight + m_lineGap / 2 - ruleHeight / 2,
                               m_rect.width(), ruleHeight),
                         m_lineColor);
        y += m_lineHeight + m_lineGap;
    }
    if (m_ruler) {
        paintHexRuler(painter, m_bytes->display(), m_layout, m_style, QPoint(m_rect.left(), y));
        y += m_layout.rulerHeight;
    }

    // The row painter draws the panes; the gutter shows the offsets of the view's document,
    // which the page's own copy of the bytes cannot know.
    HexLayout panes = m_layout;
    // Only the width is cleared. hexLeft and charLeft keep their values, so the panes stay in
    // place beside the gutter painted below.
    panes.gutterWidth = 0;
    paintHexRows(painter, *m_bytes, panes, m_style, 0, m_rows, QPoint(m_rect.left(), y));
    const int gw = m_layout.gutterWidth;
    if (gw > 0) {
        const int rh = m_layout.rowHeight;
        const int cw = m_layout.charWidth;
        const QRect gutter(m_rect.left(), y, gw, m_rows * rh);
        if (m_style.fillBackgrounds) painter.fillRect(gutter, m_style.colors.OffsetBackGround);
        painter.setFont(m_layout.font);
        painter.setPen(m_style.colors.Offset);
        for (int row = 0; row < m_rows && row < m_offsets.size(); ++row) {
            const QString& text = m_offsets.at(row);
            // Right-aligns the offset half a character before the gutter's edge. With 8 characters
            // in a gutter of 9, the text starts half a character in.
            const int x = gutter.left() + gw - cw / 2 - int(text.size()) * cw;
            // drawText with a point expects the baseline, hence the ascent.
            painter.drawText(QPoint(x, y + row * rh + m_layout.textTop + m_layout.ascent), text);
        }
        painter.fillRect(QRect(gutter.right(), y, 1, gutter.height()), m_style.colors.Grid);
    }

    if (m_hasFooter) {
        // QRect::bottom() is the last row of pixels inside, so 1 is added to make the footer end
        // exactly at the margin. It stays there on a page with few rows.
        const int top = m_rect.bottom() + 1 - m_lineHeight;
        painter.setFont(m_layout.font);
        painter.fillRect(
            QRect(m_rect.left(), top - m_lineGap / 2 - ruleHeight / 2, m_rect.width(), ruleHeight),
            m_lineColor);
        drawLine(painter, m_footer, top);
    }
    painter.restore();
}

// The steps build on each other: the printable area limits the font size, the font gives the line
// height, and both decide the rows per page. The time is taken once, so pages from one composer
// carry the same date.
HexPageComposer::HexPageComposer(const THexEditorEx& view, const HexPageGeometry& geometry)
    : m_view(view)
    , m_geometry(geometry)
    , m_now(QDateTime::currentDateTime()) {
    const HexDocument& doc = view.document();
    const THexPrintOptions& options = view.printOptions();
    const int flags = options.Flags;
    const qint64 length = doc.dataLength();
    const int bpr = std::max(1, doc.display().bytesPerRow());

    // Without a selection this option has no effect, and the current view or the whole document is
    // printed.
    if ((flags & pfSelectionOnly) && doc.caret().hasSelection()) {
        m_selectionOnly = true;
        m_rangeStart = doc.caret().selectionLow();
        m_rangeLength = doc.caret().selectionLength();
    } else if (flags & pfCurrentViewOnly) {
        m_rangeStart = std::min(length, view.topRow() * bpr);
        // With top row 10, 20 visible rows of 16 bytes and 400 bytes of data, the range starts at
        // 160 and ends at 400 instead of 480.
        const qint64 end = std::min(length, (view.topRow() + view.visibleRowCount()) * bpr);
        m_rangeLength = std::max<qint64>(0, end - m_rangeStart);
    } else {
        m_rangeLength = length;
    }

    const int left = mmToPixels(options.MarginLeft, geometry.dpiX);
    const int right = mmToPixels(options.MarginRight, geometry.dpiX);
    const int top = mmToPixels(options.MarginTop, geometry.dpiY);
    const int bottom = mmToPixels(options.MarginBottom, geometry.dpiY);
    // Large margins can make this rectangle negative; the rows per page then come out as 0.
    m_rect =
        QRect(left, top, geometry.pixels.width() - left - right, geometry.pixels.height() - top - bottom);

    m_ruler = (flags & pfIncludeRuler) && view.showRuler();
    HexLayoutOptions layoutOptions;
    layoutOptions.showRuler = m_ruler;
    layoutOptions.separateBlocksInCharField = view.separateBlocksInCharField();
    // Print at the font's point size; a size smaller at a time while a row is too wide.
    const QFont base = view.printFontInUse();
    qreal points = HexPrintPointSize(base);
    for (;;) {
        // No device is passed, since atPoints has already turned points into page pixels. The row
        // count is the whole document's, so the gutter is equally wide on every page.
        m_layout = HexLayout::measure(doc.display(), doc.rowCount(), atPoints(base, points, geometry.dpiY),
                                      nullptr, layoutOptions);
        // At 1 point the loop ends even if the row is still too wide.
        if (m_layout.totalWidth <= m_rect.width() || points <= 1) break;
        points = std::max<qreal>(1, points - 1);
    }

    const QFontMetrics metrics(m_layout.font);
    m_lineHeight = metrics.height();
    m_lineGap = std::max(2, m_lineHeight / 2);
    const int lineBlock = m_lineHeight + m_lineGap;
    int rowsHeight = m_rect.height() - m_layout.rulerHeight;
    // picture uses the same test on the unexpanded text, so space is reserved exactly when a
    // header or footer is drawn.
    if (!options.PageHeader.isEmpty()) rowsHeight -= lineBlock;
    if (!options.PageFooter.isEmpty()) rowsHeight -= lineBlock;
    // Zero stands for no room, and pageCount turns it into an exception.
    m_rowsPerPage =
        rowsHeight >= m_layout.rowHeight && m_rect.width() > 0 ? rowsHeight / m_layout.rowHeight : 0;

    m_style = view.paintStyle();
    m_style.focused = true;
    m_style.showCaret = false;
    m_style.focusFrame = false;
    m_style.drawGutter3D = false;
    m_style.shapeText = true; // paper and its preview lay out the same text
    // When only the selection is printed, highlighting it would mark every byte.
    m_style.highlightSelection = (flags & pfSelectionBold) && !m_selectionOnly;
    const bool monochrome = flags & pfMonochrome;
    // Monochrome wins over the background colour option.
    m_fillPage = !monochrome && (flags & pfUseBackgroundColor);
    if (monochrome) {
        const QColor black(Qt::black);
        HexColors& c = m_style.colors;
        c.Background = QColor(Qt::white);
        c.ChangedText = c.Offset = c.OddColumn = c.EvenColumn = c.CurrentOffset = c.Grid = black;
        m_style.text = black;
    }
    m_style.fillBackgrounds = m_fillPage;
    // On a filled page the selection swaps text and background colour; on bare paper it is set in
    // bold instead.
    if (m_fillPage) {
        m_style.selectionBold = false;
        m_style.selectionBackground = m_style.text;
        m_style.selectionText = m_style.colors.Background;
    } else {
        m_style.selectionBold = true;
    }
}

// An empty range gives 0 pages before the room check, so it never throws.
int HexPageComposer::pageCount() const {
    if (m_rangeLength == 0) return 0;
    if (m_rowsPerPage <= 0) throw EHexEditor(QStringLiteral("No room for a row on the page"));
    const qint64 bpr = m_layout.bytesPerRow;
    // Both divisions round up: 100 bytes in rows of 16 make 7 rows, and at 3 rows per page that is
    // 3 pages.
    const qint64 rows = (m_rangeLength + bpr - 1) / bpr;
    return int(std::min<qint64>((rows + m_rowsPerPage - 1) / m_rowsPerPage, std::numeric_limits<int>::max()));
}

// Page 0 gets just the geometry and margins, which draw shows as white paper. Page numbers outside
// 0..pageCount throw, and so does a layout without room for a row.
std::unique_ptr<HexPagePicture> HexPageComposer::picture(int page) const {
    const int pages = pageCount();
    if (page < 0 || page > pages) throw EHexEditor(QStringLiteral("Invalid Page Index"));
    std::unique_ptr<HexPagePicture> picture(new HexPagePicture);
    picture->m_page = page;
    picture->m_geometry = m_geometry;
    picture->m_rect = m_rect;
    if (page == 0) return picture;
    if (m_rowsPerPage <= 0) throw EHexEditor(QStringLiteral("Printing Failed"));

    const HexDocument& doc = m_view.document();
    const THexPrintOptions& options = m_view.printOptions();
    const qint64 bpr = m_layout.bytesPerRow;
    const qint64 perPage = qint64(m_rowsPerPage) * bpr;
    // With 800 bytes per page and a range from 0, page 3 starts at 1600. The last page takes what
    // remains.
    const qint64 first = m_rangeStart + (page - 1) * perPage;
    const qint64 count = std::min(perPage, m_rangeStart + m_rangeLength - first);
    if (count <= 0) throw EHexEditor(QStringLiteral("Printing Failed"));

    picture->m_first = first;
    picture->m_count = count;
    picture->m_layout = m_layout;
    picture->m_style = m_style;
    picture->m_fillPage = m_fillPage;
    picture->m_lineColor = m_style.text;
    picture->m_lineHeight = m_lineHeight;
    picture->m_lineGap = m_lineGap;
    picture->m_ruler = m_ruler;
    picture->m_rows = int((count + bpr - 1) / bpr);
    // Together with the offset texts this frees draw from going back to the document.
    picture->m_bytes = std::make_unique<HexByteCopy>(doc, first, count);
    if (m_layout.gutterWidth > 0)
        for (int row = 0; row < picture->m_rows; ++row)
            picture->m_offsets << doc.offsetText(first + row * bpr);

    HexMacroValues values;
    values.fileName = doc.documentName();
    values.pageCount = pages;
    // Numbers count within the printed range, not the whole document.
    values.page = page;
    values.now = m_now;
    values.shortTranslation = translationShortName(doc);
    values.longTranslation = translationLongName(doc);
    picture->m_hasHeader = !options.PageHeader.isEmpty();
    picture->m_hasFooter = !options.PageFooter.isEmpty();
    picture->m_header = splitHeaderParts(expandPrintMacros(options.PageHeader, values));
    picture->m_footer = splitHeaderParts(expandPrintMacros(options.PageFooter, values));
    return picture;
}

int HexPageCount(const THexEditorEx& view, const QPaintDevice& printer) {
    // Pending events run first, so the composer sees the view as they leave it. They can also run
    // other application code before this call returns.
    QCoreApplication::processEvents();
    return HexPageComposer(view, HexPageGeometry::of(printer)).pageCount();
}

std::unique_ptr<HexPagePicture> HexPagePreview(const THexEditorEx& view, const QPaintDevice& printer,
                                               int page) {
    QCoreApplication::processEvents();
    return HexPageComposer(view, HexPageGeometry::of(printer)).picture(page);
}

void HexPrintPage(const THexEditorEx& view, QPainter& printerPainter, int page) {
    // The blank page 0 is for previews only.
    if (page < 1) throw EHexEditor(QStringLiteral("Invalid Page Index"));
    QPaintDevice* device = printerPainter.device();
    if (!device) throw EHexEditor(QStringLiteral("Printing Failed"));
    const std::unique_ptr<HexPagePicture> picture = HexPagePreview(view, *device, page);
    // The target is the picture's own pixel size at the origin, so the page is drawn unscaled.
    picture->draw(printerPainter, QRectF(QPointF(0, 0), QSizeF(picture->pixelSize())));
}
