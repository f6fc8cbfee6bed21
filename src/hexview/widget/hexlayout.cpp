/*
 * Turns display settings and a font into the cell grid of one row, and turns an x coordinate back
 * into a byte of that grid. The measuring runs in order of dependence: font metrics first, then
 * the cell tables for digits and characters, then the pixel positions built on both. Hit testing
 * searches the same tables, so it needs a layout whose tables have been filled. Positions are in
 * unscrolled row coordinates.
 */
#include "hexview/widget/hexlayout.h"

#include "hexview/hexdisplaysettings.h"

#include <QFontMetrics>
#include <QPaintDevice>
#include <algorithm>

// A row count of 0 is measured like a single row, so the last row then starts at 0 as well.
int HexLayout::offsetCharsFor(const HexDisplaySettings& display, qint64 rowCount, int bytesPerRow) {
    const qint64 lastRowStart = (std::max<qint64>(rowCount, 1) - 1) * bytesPerRow;
    return std::max<int>(display.offsetText(0, rowCount).size(),
                         display.offsetText(lastRowStart, rowCount).size());
}

HexLayout HexLayout::measure(const HexDisplaySettings& display, qint64 rowCount, const QFont& font,
                             const QPaintDevice* device, const HexLayoutOptions& options) {
    HexLayout layout;
    layout.font = font;
    // The device matters for paper, where a point font has other pixel metrics.
    const QFontMetrics metrics =
        device ? QFontMetrics(font, const_cast<QPaintDevice*>(device)) : QFontMetrics(font);
    layout.charWidth = std::max(1, metrics.horizontalAdvance(QLatin1Char('0')));
    layout.ascent = metrics.ascent();
    const int textHeight = metrics.height();
    layout.rowHeight = textHeight + 2;
    layout.textTop = 1;

    layout.bytesPerRow = std::max(1, display.bytesPerRow());
    layout.bytesPerChar = display.unicodeChars() ? 2 : 1;
    layout.charsPerRow = std::max(1, layout.bytesPerRow / layout.bytesPerChar);
    const int bytesPerColumn = std::max(1, display.bytesPerColumn());
    const int bytesPerBlock = display.bytesPerBlock();
    const bool blocks = bytesPerBlock > 1;

    layout.hexCell.resize(layout.bytesPerRow);
    layout.columnGroupOdd.resize(layout.bytesPerRow);
    for (int i = 0; i < layout.bytesPerRow; ++i) {
        // Two digits per byte, one gap cell after each column and one more after each block. With
        // 2 bytes per column and 4 per block, bytes 0 to 4 start at cells 0, 2, 5, 7 and 11.
        layout.hexCell[i] = 2 * i + i / bytesPerColumn + (blocks ? i / bytesPerBlock : 0);
        layout.columnGroupOdd[i] = (i / bytesPerColumn) % 2 == 0;
    }
    const int hexCells = layout.hexCell.back() + 2;

    layout.charCell.resize(layout.charsPerRow);
    // 0 means no gaps between characters, and also keeps the loop below from dividing by it.
    const int charsPerBlock =
        blocks && options.separateBlocksInCharField ? bytesPerBlock / layout.bytesPerChar : 0;
    for (int j = 0; j < layout.charsPerRow; ++j)
        layout.charCell[j] = j + (charsPerBlock > 0 ? j / charsPerBlock : 0);
    const int charCells = layout.charCell.back() + 1;

    layout.offsetChars = offsetCharsFor(display, rowCount, layout.bytesPerRow);

    const int cw = layout.charWidth;
    // With 8 offset characters of 8 pixels the gutter is 72 wide and the digits start at 80. If
    // they take 47 cells (376 pixels), the characters start at 472 and the separator lies at 464.
    layout.gutterWidth = (layout.offsetChars + 1) * cw;
    layout.rulerHeight = options.showRuler ? layout.rowHeight : 0;
    layout.hexLeft = layout.gutterWidth + cw;
    layout.hexWidth = hexCells * cw;
    layout.charLeft = layout.hexLeft + layout.hexWidth + 2 * cw;
    layout.charWidthTotal = charCells * cw;
    layout.totalWidth = layout.charLeft + layout.charWidthTotal + cw;
    return layout;
}

HexLayout::Hit HexLayout::hitTest(int x) const {
    Hit hit;
    if (x < gutterWidth) {
        hit.pane = Pane::Gutter;
        return hit;
    }
    const int middle = paneSeparatorX();
    if (x < middle) {
        hit.pane = Pane::Hex;
        // An x between the gutter and the first digit gives a negative quotient, which the clamp
        // turns into cell 0.
        const int cell = std::max(0, (x - hexLeft) / charWidth);
        // Last byte whose first digit starts at or before the cell; a gap cell belongs to the
        // byte in front of it.
        const auto it = std::upper_bound(hexCell.begin(), hexCell.end(), cell);
        hit.byteInRow = std::max(0, int(it - hexCell.begin()) - 1);
        // The gap behind a byte counts as its low nibble: with bytes starting at cells 0, 2 and 5,
        // cell 4 belongs to byte 1 and lies 2 cells in.
        hit.lowNibble = cell - hexCell[hit.byteInRow] >= 1 && x >= hexLeft;
        return hit;
    }
    hit.pane = Pane::Char;
    const int cell = std::max(0, (x - charLeft) / charWidth);
    const auto it = std::upper_bound(charCell.begin(), charCell.end(), cell);
    const int charIndex = std::max(0, int(it - charCell.begin()) - 1);
    // In Unicode mode this is the first byte of the two-byte unit, so a hit here never lands in
    // the middle of one.
    hit.byteInRow = charIndex * bytesPerChar;
    return hit;
}
