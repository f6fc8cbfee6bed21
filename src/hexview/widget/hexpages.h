#pragma once
// Page composition of a printed hex view: the print range, the printable rectangle, rows per
// page, header, ruler and footer, and one page kept as a picture that draws itself scaled
// onto a bitmap or a printer page. Rows are drawn by the screen's row painter.

#include "hexview/widget/hexlayout.h"
#include "hexview/widget/hexpainter.h"
#include "hexview/widget/hexprintmacros.h"

#include <QDateTime>
#include <QRect>
#include <QSize>
#include <QSizeF>
#include <QStringList>
#include <memory>

class HexByteCopy;
class QPaintDevice;
class QPainter;
class THexEditorEx;

// The point size a font prints at: a size in screen pixels counts at 96 pixels per inch.
qreal HexPrintPointSize(const QFont& font);

// The printable area of a device in device pixels, and its resolution.
struct HexPageGeometry {
    QSize pixels{4960, 7016};
    int dpiX = 600;
    int dpiY = 600;

    static HexPageGeometry of(const QPaintDevice& device);
    QSizeF millimetres() const;
};

// One laid-out page. It keeps a copy of the page's bytes, so redrawing it (at another zoom)
// neither reads the document again nor shows bytes that arrived after it was built.
class HexPagePicture {
public:
    ~HexPagePicture();

    int page() const { return m_page; }
    qint64 firstByte() const { return m_first; } // of the print range's bytes on this page
    qint64 byteCount() const { return m_count; }
    int rowCount() const { return m_rows; }
    QSize pixelSize() const { return m_geometry.pixels; }
    QSizeF physicalSize() const { return m_geometry.millimetres(); }
    // Draws the whole page stretched over `target`.
    void draw(QPainter& painter, const QRectF& target) const;

private:
    friend class HexPageComposer;
    HexPagePicture() = default;
    void drawLine(QPainter& painter, const HexHeaderParts& parts, int top) const;

    int m_page = 0;
    qint64 m_first = 0;
    qint64 m_count = 0;
    HexPageGeometry m_geometry;
    QRect m_rect;
    HexLayout m_layout;
    HexPaintStyle m_style;
    QColor m_lineColor;
    bool m_fillPage = false;
    int m_lineHeight = 0;
    int m_lineGap = 0;
    bool m_hasHeader = false;
    bool m_hasFooter = false;
    HexHeaderParts m_header;
    HexHeaderParts m_footer;
    bool m_ruler = false;
    int m_rows = 0;
    QStringList m_offsets;
    std::unique_ptr<HexByteCopy> m_bytes; // the page's bytes with the view's settings
};

class HexPageComposer {
public:
    HexPageComposer(const THexEditorEx& view, const HexPageGeometry& geometry);

    qint64 rangeStart() const { return m_rangeStart; }
    qint64 rangeLength() const { return m_rangeLength; }
    bool selectionOnly() const { return m_selectionOnly; }
    const QRect& printRect() const { return m_rect; }
    const HexLayout& layout() const { return m_layout; }
    const HexPaintStyle& style() const { return m_style; }
    int lineHeight() const { return m_lineHeight; }
    int rowsPerPage() const { return m_rowsPerPage; } // may be 0 or less: no row fits
    // Fails when the range is not empty and no row fits on a page.
    int pageCount() const;
    // Page 0 is a blank page (only the layout is done); fails with "Invalid Page Index" or
    // "Printing Failed".
    std::unique_ptr<HexPagePicture> picture(int page) const;

private:
    const THexEditorEx& m_view;
    HexPageGeometry m_geometry;
    QDateTime m_now;
    qint64 m_rangeStart = 0;
    qint64 m_rangeLength = 0;
    bool m_selectionOnly = false;
    QRect m_rect;
    HexLayout m_layout;
    HexPaintStyle m_style;
    bool m_fillPage = false;
    bool m_ruler = false;
    int m_lineHeight = 0;
    int m_lineGap = 0;
    int m_rowsPerPage = 0;
};

// The view operations behind the print window and the print job. Each first lets pending
// events run, so the receive path keeps going while pages are laid out.
int HexPageCount(const THexEditorEx& view, const QPaintDevice& printer);
std::unique_ptr<HexPagePicture> HexPagePreview(const THexEditorEx& view, const QPaintDevice& printer,
                                               int page);
// Draws page `page` over the whole printable area of the painter's current page.
void HexPrintPage(const THexEditorEx& view, QPainter& printerPainter, int page);
