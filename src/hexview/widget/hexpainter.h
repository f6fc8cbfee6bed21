#pragma once
// Draws hex view rows and the ruler with a painter, for the screen and for paper alike:
// the caller gives the row range, the layout and the style, the source (a document or a
// page's copy) gives the bytes, marks, caret and selection.

#include "hexview/widget/hexcolors.h"
#include "hexview/widget/hexlayout.h"

#include <QPoint>
#include <QtGlobal>

class HexDisplaySettings;
class HexRowSource;
class QPainter;

struct HexPaintStyle {
    HexColors colors;
    QColor text{Qt::black}; // character pane
    QColor selectionBackground{0x00, 0x78, 0xD7};
    QColor selectionText{Qt::white};
    bool focused = true;
    bool drawGridLines = false;
    bool drawGutter3D = false;
    bool focusFrame = true;
    bool showCaret = true;
    bool highlightSelection = true;
    bool selectionBold = false;
    bool fillBackgrounds = true; // background colours of the panes, marks and selection
    // The caller has filled the panes with colors.Background already: only marks and
    // selection are filled, so a full repaint sets each pixel's background once.
    bool panesFilled = false;
    // Lay cells out as text instead of placing cached glyphs: slower, and what devices other
    // than raster images always get, so printed text stays text.
    bool shapeText = false;
};

// Rows [firstRow, endRow) with the first row's top-left at `topLeft`; the panes are shifted
// left by `scrollX` while the offset gutter stays put.
void paintHexRows(QPainter& painter, const HexRowSource& document, const HexLayout& layout,
                  const HexPaintStyle& style, qint64 firstRow, qint64 endRow, QPoint topLeft,
                  int scrollX = 0);

// The ruler row (layout.rulerHeight high) at `topLeft`.
void paintHexRuler(QPainter& painter, const HexDisplaySettings& display, const HexLayout& layout,
                   const HexPaintStyle& style, QPoint topLeft, int scrollX = 0);
