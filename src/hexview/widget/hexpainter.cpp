/*
 * Paints rows of the hex view, with their overlays and offset gutter, and the ruler above them. A
 * paint first gathers the visible bytes and one state per byte into a frame, so the later passes
 * read the document's data and selection only once. The passes are templates over a sink, which
 * either places cached glyphs on raster targets or draws text elsewhere; both get the same cells
 * in the same order. The pass that fills gaps and the pass that draws cells must make the same
 * choices for each cell, so a change to one belongs in the other too.
 */
#include "hexview/widget/hexpainter.h"

#include "core/cp1252.h"
#include "hexview/hexrowsource.h"
#include "hexview/offsetformat.h"
#include "hexview/widget/hexcellsink.h"
#include "hexview/widget/hexglyphcache.h"

#include <QPaintEngine>
#include <QPainter>
#include <QPolygon>
#include <algorithm>
#include <array>
#include <vector>

// Rows are painted in one order on every device: backgrounds, then the text of each row
// clipped to its row, then the overlays (bookmarks, grid, caret), then the offset gutter.

namespace {

// A byte has one state, and a later write replaces an earlier one. Normal must differ from the
// rest because the background pass skips it.
enum CellState : uint8_t { Normal, Changed, Selected };

constexpr QChar ReplacementChar(0xFFFD);

// Whether cells become placed glyphs: raster targets only, so paper and recordings keep
// real text.
bool placesGlyphs(const QPainter& painter, const HexPaintStyle& style) {
    const QPaintEngine* engine = painter.paintEngine();
    return !style.shapeText && engine && engine->type() == QPaintEngine::Raster;
}

// The cache is found by the painter's current font, so the font has to be set first. It stays set
// on the painter after the call.
HexGlyphCache& glyphCacheFor(QPainter& painter, const QFont& font) {
    painter.setFont(font);
    return HexGlyphCache::forPainter(painter);
}

// What a cell shows for `ch`: a character no font can draw becomes the replacement glyph
// (or, failing that, the mask character), so it never looks like a blank.
class ShownChars {
public:
    // The replacement is chosen once per paint, in the order U+FFFD, mask character, question
    // mark. A mask of 0 counts as no mask.
    ShownChars(HexGlyphCache& glyphs, const HexDisplaySettings& display)
        : m_glyphs(glyphs) {
        if (glyphs.drawable(ReplacementChar)) {
            m_replacement = ReplacementChar;
        } else {
            const uint8_t mask = display.maskChar();
            const QChar masked(cp1252::toUnicode(mask));
            m_replacement = mask != 0 && glyphs.drawable(masked) ? masked : QChar(u'?');
        }
    }
    // Characters that are not printable pass through unchanged; the callers test for them and
    // leave their cells empty.
    QChar operator()(QChar ch) const { return ch.isPrint() && !m_glyphs.drawable(ch) ? m_replacement : ch; }

private:
    HexGlyphCache& m_glyphs;
    QChar m_replacement;
};

// Everything one paint of rows needs: the rows' bytes and cell states, and where things go.
struct RowFrame {
    // The frame only refers to these four objects, so it must not outlive the paint call that made
    // it.
    const HexRowSource& document;
    const HexDisplaySettings& display;
    const HexLayout& layout;
    const HexPaintStyle& style;
    qint64 firstRow;
    qint64 endRow;
    QPoint topLeft;
    int scrollX;

    // Both vectors below are indexed by a byte's position minus this one.
    qint64 firstByte = 0;
    std::vector<uint8_t> bytes{};  // every visible byte, read once
    std::vector<uint8_t> states{}; // CellState of each
    int hexX = 0;                  // where hex cell 0 of a row starts
    int charX = 0;                 // where character cell 0 starts
    int panesLeft = 0;
    int panesWidth = 0;
    QString digits{};
    bool unicode = false;
    bool useBold = false;
    qint64 selectionLow = -1;
    qint64 selectionEnd = -1;

    // The rows are subtracted in 64 bits before narrowing, so a row number far into a large
    // document does not overflow an int.
    int rowTop(qint64 row) const { return topLeft.y() + int(row - firstRow) * layout.rowHeight; }
    int baseline(qint64 row) const { return rowTop(row) + layout.textTop + layout.ascent; }
    qint64 rowStart(qint64 row) const { return row * layout.bytesPerRow; }
    // Bytes in `row`: a full row, the rest of the data, or none on the append row.
    int count(qint64 row) const {
        // With 35 bytes at 16 per row, rows 0 to 3 hold 16, 16, 3 and 0 bytes; the clamp turns the
        // negative remainder of row 3 into 0.
        return int(std::clamp<qint64>(document.dataLength() - rowStart(row), 0, layout.bytesPerRow));
    }
    // Meant for rows within the frame that hold data: callers check count first, since a row
    // without bytes has nothing behind this pointer.
    const uint8_t* rowBytes(qint64 row) const { return bytes.data() + (rowStart(row) - firstByte); }
    const uint8_t* rowStates(qint64 row) const { return states.data() + (rowStart(row) - firstByte); }
    QRect panesRow(qint64 row) const { return {panesLeft, rowTop(row), panesWidth, layout.rowHeight}; }
    // The layout's x already contains its hexLeft, while hexX contains the same offset after
    // scrolling, so one of them is taken out again.
    int hexByteX(int byteInRow) const { return hexX - layout.hexLeft + layout.hexByteX(byteInRow); }
    int charCellX(int charInRow) const { return charX - layout.charLeft + layout.charX(charInRow); }
};

RowFrame frameFor(const HexRowSource& document, const HexLayout& layout, const HexPaintStyle& style,
                  qint64 firstRow, qint64 endRow, QPoint topLeft, int scrollX) {
    RowFrame frame{document, document.display(), layout, style, firstRow, endRow, topLeft, scrollX};
    const int bpr = layout.bytesPerRow;
    frame.firstByte = firstRow * bpr;
    // The end is cut at the data's end, so the append row adds no bytes. A frame that starts at
    // the end gets empty vectors and no read.
    const qint64 endByte = std::min(endRow * bpr, document.dataLength());
    frame.bytes.resize(size_t(std::max<qint64>(0, endByte - frame.firstByte)));
    if (!frame.bytes.empty())
        document.readBytes(frame.bytes.data(), frame.firstByte, qint64(frame.bytes.size()));

    if (style.highlightSelection && document.caret().hasSelection()) {
        frame.selectionLow = document.caret().selectionLow();
        frame.selectionEnd = frame.selectionLow + document.caret().selectionLength();
    }
    frame.states.assign(frame.bytes.size(), Normal);
    // The spans' offsets count from the first byte asked for, which is why they index the states
    // directly.
    for (const HexChangeMarks::Span& span : document.marks(frame.firstByte, qint64(frame.bytes.size())))
        std::fill_n(frame.states.begin() + span.offset, span.length, uint8_t(Changed));
    // The selection's colours win over the marks'.
    const qint64 selectedFrom = std::max(frame.selectionLow, frame.firstByte);
    // Cuts the selection to the visible bytes. For visible bytes 160 to 319 and a selection of 300
    // to 399 this leaves 300 up to 320, states 140 to 159. Without a selection the end is -1 and
    // the range comes out empty.
    const qint64 selectedTo = std::min(frame.selectionEnd, frame.firstByte + qint64(frame.bytes.size()));
    if (selectedFrom < selectedTo)
        std::fill(frame.states.begin() + (selectedFrom - frame.firstByte),
                  frame.states.begin() + (selectedTo - frame.firstByte), uint8_t(Selected));

    frame.hexX = topLeft.x() - scrollX + layout.hexLeft;
    frame.charX = topLeft.x() - scrollX + layout.charLeft;
    frame.panesLeft = topLeft.x() + layout.gutterWidth;
    // Scrolling moves the right edge of the panes but not the gutter. A total width of 616 with a
    // gutter of 72, scrolled by 100, leaves 444 pixels; scrolled far enough it would turn
    // negative, hence the 0.
    frame.panesWidth = std::max(0, layout.totalWidth - scrollX - layout.gutterWidth);
    frame.digits = frame.display.hexLowerCase() ? QStringLiteral("0123456789abcdef")
                                                : QStringLiteral("0123456789ABCDEF");
    frame.unicode = layout.bytesPerChar == 2;
    // Bold needs the highlighted selection, since without it no byte gets the Selected state.
    frame.useBold = style.selectionBold && style.highlightSelection;
    return frame;
}

// The characters of the 256 byte values for the current translation and mask.
using CharTable = std::array<QChar, 256>;

// Translation and font lookup are done here once per byte value, so that drawing a cell costs only
// an array access.
CharTable charTableFor(const HexDisplaySettings& display, const ShownChars& shown) {
    CharTable table;
    for (int b = 0; b < 256; ++b)
        table[size_t(b)] = shown(display.displayedChar(uint8_t(b)));
    return table;
}

// The table is read only in single-byte mode; in Unicode mode it holds empty characters and the
// unit is translated on the spot.
QChar charAt(const RowFrame& frame, const CharTable& table, const ShownChars& shown, qint64 row,
             int charInRow) {
    if (frame.unicode) {
        // A unit that the data's end cuts in half reads its missing byte as 0.
        const int count = frame.count(row);
        // The row loops ask for whole units only, so the half unit comes up when the caret stands
        // on it.
        const uint8_t* bytes = frame.rowBytes(row);
        const int i = 2 * charInRow;
        return shown(
            frame.display.displayedUnicodeChar(i < count ? bytes[i] : 0, i + 1 < count ? bytes[i + 1] : 0));
    }
    return table[frame.rowBytes(row)[charInRow]];
}

// State colours win over the caller's normal ink, which is the column colour for digits and the
// text colour for characters.
HexInk inkOf(uint8_t state, HexInk normal) {
    return state == Selected ? HexInk::Selected : state == Changed ? HexInk::Changed : normal;
}

// Backgrounds reach over the gap to the next cell when it shares the state, so a selection
// reads as one band; a band is one fill.
template <class Sink> void paintRowBackgrounds(Sink& sink, const RowFrame& frame, qint64 row) {
    const HexLayout& layout = frame.layout;
    const int cw = layout.charWidth;
    const int y = frame.rowTop(row);
    const int count = frame.count(row);
    const uint8_t* state = count > 0 ? frame.rowStates(row) : nullptr;
    auto fillOf = [&](uint8_t s) -> const QColor& {
        return s == Selected ? frame.style.selectionBackground : frame.style.colors.ChangedBackground;
    };
    for (int i = 0; i < count; ++i) {
        const uint8_t s = state[i];
        if (s == Normal) continue;
        const int first = i;
        // The inner loop moves the outer index to the band's last byte, so the outer loop goes on
        // behind the band. With 8-pixel cells, bytes 1 and 2 at cells 2 and 5 make one fill from
        // 16 to 56, including the gap at cell 4.
        while (i + 1 < count && state[i + 1] == s)
            ++i;
        const int left = frame.hexByteX(first);
        sink.fill(QRect(left, y, frame.hexByteX(i) + 2 * cw - left, layout.rowHeight), fillOf(s));
    }
    const int bytesPerChar = layout.bytesPerChar;
    const int chars = count / bytesPerChar;
    for (int j = 0; j < chars; ++j) {
        // In Unicode mode the first byte of a unit decides the colour of its character cell, the
        // same byte the drawing pass looks at.
        const uint8_t s = state[j * bytesPerChar];
        if (s == Normal) continue;
        const int first = j;
        while (j + 1 < chars && state[(j + 1) * bytesPerChar] == s)
            ++j;
        const int left = frame.charCellX(first);
        sink.fill(QRect(left, y, frame.charCellX(j) + cw - left, layout.rowHeight), fillOf(s));
    }
}

// Fills a row's panes where no cell copy will cover them, so each pixel is written once:
// the gaps between cells, blanks, and cells drawn as blended glyphs. Follows paintCells.
template <class Sink>
void fillUncoveredCells(Sink& sink, const RowFrame& frame, const CharTable& table, const ShownChars& shown,
                        qint64 row) {
    const HexLayout& layout = frame.layout;
    const int cw = layout.charWidth;
    const QRect rowRect = frame.panesRow(row);
    // The baseline divides the row into the room for a glyph above and below it. A row height of
    // 16 with the text top at 1 and an ascent of 12 gives 13 and 3.
    const int roomAbove = frame.baseline(row) - rowRect.top();
    const int roomBelow = rowRect.bottom() + 1 - frame.baseline(row);
    const int count = frame.count(row);
    const uint8_t* bytes = count > 0 ? frame.rowBytes(row) : nullptr;
    const uint8_t* state = count > 0 ? frame.rowStates(row) : nullptr;
    const bool swapNibbles = frame.display.swapNibbles();
    const QColor& background = frame.style.colors.Background;
    // From here on, x is the leftmost pixel that is neither filled nor promised to a cell copy.
    int x = rowRect.left();
    const int right = rowRect.right() + 1;
    // Cells come left to right; what lies between the covered ones is filled.
    auto covered = [&](int left) {
        // With x at 72 and a cell of width 8 at 80, pixels 72 to 79 are filled and x moves to 88;
        // a neighbour at 88 then needs no fill. Cells scrolled out on the left cannot pull x back,
        // and cells beyond the right edge fill only up to it.
        if (std::min(left, right) > x)
            sink.fill(QRect(x, rowRect.top(), std::min(left, right) - x, rowRect.height()), background);
        x = std::max(x, left + cw);
    };
    for (int i = 0; i < count; ++i) {
        // Ink, bold and digit order must come out exactly as in paintCells. If the answer were for
        // another glyph, a cell could be left without background.
        const HexInk ink = inkOf(state[i], layout.columnGroupOdd[size_t(i)] ? HexInk::Odd : HexInk::Even);
        const bool bold = frame.useBold && state[i] == Selected;
        int high = bytes[i] >> 4, low = bytes[i] & 15;
        if (swapNibbles) std::swap(high, low);
        const int left = frame.hexX + layout.hexCell[size_t(i)] * cw;
        if (sink.covers(frame.digits[high], ink, bold, roomAbove, roomBelow)) covered(left);
        if (sink.covers(frame.digits[low], ink, bold, roomAbove, roomBelow)) covered(left + cw);
    }
    const int chars = count / layout.bytesPerChar;
    for (int j = 0; j < chars; ++j) {
        const QChar ch = charAt(frame, table, shown, row, j);
        // A blank is never drawn, so it is not reported as covered and becomes part of the next
        // gap.
        if (!ch.isPrint()) continue;
        const uint8_t s = state[j * layout.bytesPerChar];
        if (sink.covers(ch, inkOf(s, HexInk::Text), frame.useBold && s == Selected, roomAbove, roomBelow))
            covered(frame.charX + layout.charCell[size_t(j)] * cw);
    }
    // The rest behind the last covered cell. For a row without data this is the whole width.
    if (x < right) sink.fill(QRect(x, rowRect.top(), right - x, rowRect.height()), background);
}

// The one loop over cells: each row's hex digits and characters go to the sink.
template <class Sink>
void paintCells(Sink& sink, const RowFrame& frame, const CharTable& table, const ShownChars& shown) {
    const HexLayout& layout = frame.layout;
    const bool swapNibbles = frame.display.swapNibbles();
    for (qint64 row = frame.firstRow; row < frame.endRow; ++row) {
        const int count = frame.count(row);
        // The append row has no cells, so the sink does not see it.
        if (count == 0) continue;
        const uint8_t* bytes = frame.rowBytes(row);
        const uint8_t* state = frame.rowStates(row);
        sink.beginRow(frame.panesRow(row), frame.baseline(row));
        for (int i = 0; i < count; ++i) {
            const HexInk ink = inkOf(state[i], layout.columnGroupOdd[size_t(i)] ? HexInk::Odd : HexInk::Even);
            const bool bold = frame.useBold && state[i] == Selected;
            // Byte 0x4A reads as 4A, or as A4 with swapped nibbles.
            int high = bytes[i] >> 4, low = bytes[i] & 15;
            if (swapNibbles) std::swap(high, low);
            const int cell = layout.hexCell[size_t(i)];
            // The sink gets the pane's origin and a cell number rather than a pixel position, so
            // the digits of a row stay on one grid.
            sink.add(frame.hexX, cell, frame.digits[high], ink, bold);
            sink.add(frame.hexX, cell + 1, frame.digits[low], ink, bold);
        }
        const int chars = count / layout.bytesPerChar;
        for (int j = 0; j < chars; ++j) {
            const QChar ch = charAt(frame, table, shown, row, j);
            if (!ch.isPrint()) continue;
            const uint8_t s = state[j * layout.bytesPerChar];
            sink.add(frame.charX, layout.charCell[size_t(j)], ch, inkOf(s, HexInk::Text),
                     frame.useBold && s == Selected);
        }
        sink.endRow();
    }
    // Whatever the sink still holds has to be drawn here, before the overlays go on top of the
    // cells.
    sink.finish();
}

// QRect's right and bottom are the last pixels inside the rectangle, so the frame stays within it
// and does not touch neighbouring cells.
void frameRect(QPainter& painter, const QRect& rect, const QColor& color) {
    painter.fillRect(QRect(rect.left(), rect.top(), rect.width(), 1), color);
    painter.fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), color);
    painter.fillRect(QRect(rect.left(), rect.top(), 1, rect.height()), color);
    painter.fillRect(QRect(rect.right(), rect.top(), 1, rect.height()), color);
}

// A corner mark on a bookmarked byte in both panes.
void paintBookmarks(QPainter& painter, const RowFrame& frame) {
    const HexLayout& layout = frame.layout;
    const int bpr = layout.bytesPerRow;
    // A third of the row height, 6 pixels for a row of 18, but never under 3 so that the mark
    // stays visible with tiny fonts.
    const int size = std::max(3, layout.rowHeight / 3);
    painter.setPen(Qt::NoPen);
    painter.setBrush(frame.style.colors.CursorFrame);
    for (int slot = 0; slot < 10; ++slot) {
        const HexBookmark mark = frame.document.bookmark(slot);
        // Compared by byte position before anything is narrowed to int, so a mark outside the
        // painted rows never reaches the coordinate functions.
        if (!mark.isSet() || mark.position < frame.firstRow * bpr || mark.position >= frame.endRow * bpr)
            continue;
        const qint64 row = mark.position / bpr;
        const int y = frame.rowTop(row);
        const int i = int(mark.position - row * bpr);
        // In Unicode mode both bytes of a unit share one character cell, so a mark on either of
        // them shows at the same character.
        for (const int x : {frame.hexByteX(i), frame.charCellX(i / layout.bytesPerChar)})
            painter.drawPolygon(QPolygon({QPoint(x, y), QPoint(x + size, y), QPoint(x, y + size)}));
    }
}

template <class Sink> void paintGridLines(Sink& sink, const RowFrame& frame) {
    const HexLayout& layout = frame.layout;
    const QColor& grid = frame.style.colors.Grid;
    const int top = frame.rowTop(frame.firstRow);
    const int height = int(frame.endRow - frame.firstRow) * layout.rowHeight;
    for (qint64 row = frame.firstRow; row < frame.endRow; ++row)
        sink.fill(QRect(frame.panesLeft, frame.rowTop(row) + layout.rowHeight - 1, frame.panesWidth, 1),
                  grid);
    const int cw = layout.charWidth;
    for (int i = 1; i < layout.bytesPerRow; ++i) {
        // Starts more than 2 cells apart have a gap between them. For starts at cells 2 and 5 with
        // 8-pixel cells the gap runs from 32 to 40, and the line goes to 36.
        if (layout.hexCell[size_t(i)] - layout.hexCell[size_t(i - 1)] > 2) {
            const int gapLeft = frame.hexX + (layout.hexCell[size_t(i - 1)] + 2) * cw;
            const int gapRight = frame.hexX + layout.hexCell[size_t(i)] * cw;
            sink.fill(QRect((gapLeft + gapRight) / 2, top, 1, height), grid);
        }
    }
    sink.fill(QRect(frame.topLeft.x() - frame.scrollX + layout.paneSeparatorX(), top, 1, height), grid);
}

// The caret: the active pane fills the cell (a bar in insert mode), the other pane frames
// the byte; without focus both are frames. A filled cell shows its character inverted.
template <class Sink>
void paintCaret(QPainter& painter, Sink& sink, const RowFrame& frame, const CharTable& table,
                const ShownChars& shown) {
    const HexRowSource& document = frame.document;
    const HexLayout& layout = frame.layout;
    const HexPaintStyle& style = frame.style;
    // The caret may stand behind the last byte, so its cell is not proof that there is a byte to
    // show.
    const qint64 caretCell = document.caret().cell();
    const qint64 row = caretCell / layout.bytesPerRow;
    if (!style.showCaret || row < frame.firstRow || row >= frame.endRow) return;

    const int cw = layout.charWidth;
    const int rh = layout.rowHeight;
    const int bytesPerChar = layout.bytesPerChar;
    const int y = frame.rowTop(row);
    const int i = int(caretCell - frame.rowStart(row));
    const bool inCharPane = document.caret().inCharPane();
    const bool lowNibble = document.caret().onLowNibble();
    const QColor& frameColor = style.focused ? style.colors.CursorFrame : style.colors.NonFocusCursorFrame;

    const int hexLeftX = frame.hexByteX(i);
    const int charIndex = i / bytesPerChar;
    const QRect hexByteRect(hexLeftX, y, 2 * cw, rh);
    const int firstByteOfChar = charIndex * bytesPerChar;
    // In Unicode mode the frame in the hex pane spans both bytes of the character and any gap
    // between them. The limit keeps a row of a single byte from reaching past its end.
    const int lastByteOfChar = std::min(layout.bytesPerRow - 1, firstByteOfChar + bytesPerChar - 1);
    const QRect hexCharRect(frame.hexByteX(firstByteOfChar), y,
                            frame.hexByteX(lastByteOfChar) + 2 * cw - frame.hexByteX(firstByteOfChar), rh);
    const QRect nibbleRect(hexLeftX + (lowNibble ? cw : 0), y, cw, rh);
    const QRect charRect(frame.charCellX(charIndex), y, cw, rh);
    const QRect activeRect = inCharPane ? charRect : nibbleRect;
    const QRect otherRect = inCharPane ? (frame.unicode ? hexCharRect : hexByteRect) : charRect;

    if (!style.focused) {
        frameRect(painter, activeRect, frameColor);
    } else if (document.isInsertMode()) {
        // A quarter of a cell, at least 2 pixels: 2 for cells of 8, 4 for cells of 16.
        painter.fillRect(QRect(activeRect.left(), y, std::max(2, cw / 4), rh), frameColor);
        frameRect(painter, activeRect, frameColor);
    } else {
        // This fill hides the character that paintCells drew, so it has to be drawn again in the
        // caret's ink.
        painter.fillRect(activeRect, frameColor);
        // Behind the data the block stays plain, since there is no byte to read.
        if (i < frame.count(row)) {
            const uint8_t b = frame.rowBytes(row)[i];
            QChar ch;
            if (inCharPane)
                ch = charAt(frame, table, shown, row, charIndex);
            else
                ch = frame.digits[(lowNibble != frame.display.swapNibbles()) ? (b & 15) : (b >> 4)];
            if (ch.isPrint()) {
                sink.beginRow(frame.panesRow(row), frame.baseline(row));
                // Cell 0 of an origin at the active cell itself, which works for both panes alike.
                sink.add(activeRect.left(), 0, ch, HexInk::Caret, false);
                sink.endRow();
                sink.finish();
            }
        }
    }
    // The other pane gets either a full frame or a 2-pixel line along the bottom of the cell.
    if (style.focusFrame)
        frameRect(painter, otherRect, frameColor);
    else
        painter.fillRect(QRect(otherRect.left(), y + rh - 2, otherRect.width(), 2), frameColor);
}

// The offset gutter stays in place while the panes scroll; the caret's row has its own
// colours.
template <class Sink> void paintGutter(Sink& sink, const RowFrame& frame) {
    const HexLayout& layout = frame.layout;
    const HexColors& colors = frame.style.colors;
    const int gw = layout.gutterWidth;
    if (gw <= 0) return;
    const int left = frame.topLeft.x();
    const int top = frame.topLeft.y();
    const int rh = layout.rowHeight;
    const qint64 caretRow = frame.document.caret().cell() / layout.bytesPerRow;
    // A caret outside the painted rows must not colour a row, nor split the fills below.
    const bool caretShown = frame.style.showCaret && caretRow >= frame.firstRow && caretRow < frame.endRow;
    sink.beginFills();
    if (frame.style.fillBackgrounds) {
        // Every pixel is filled once, as one fill per row would.
        const qint64 currentRow = caretShown ? caretRow : frame.endRow;
        if (currentRow > frame.firstRow)
            sink.fill(QRect(left, top, gw, int(currentRow - frame.firstRow) * rh), colors.OffsetBackGround);
        if (caretShown) {
            sink.fill(QRect(left, frame.rowTop(caretRow), gw, rh), colors.CurrentOffsetBackground);
            if (caretRow + 1 < frame.endRow)
                sink.fill(QRect(left, frame.rowTop(caretRow + 1), gw, int(frame.endRow - caretRow - 1) * rh),
                          colors.OffsetBackGround);
        }
    }
    const int cw = layout.charWidth;
    for (qint64 row = frame.firstRow; row < frame.endRow; ++row) {
        const QString text = frame.document.offsetText(frame.rowStart(row));
        if (text.isEmpty()) continue;
        const HexInk ink = caretShown && row == caretRow ? HexInk::CurrentOffset : HexInk::Offset;
        // Offsets are aligned right, half a cell before the gutter's edge. With a gutter of 72 and
        // 8 characters of 8 pixels the text starts at 4.
        const int x = left + gw - cw / 2 - int(text.size()) * cw;
        sink.beginRow(QRect(left, frame.rowTop(row), gw, rh), frame.baseline(row));
        for (int k = 0; k < int(text.size()); ++k)
            sink.add(x, k, text[k], ink, false);
        sink.endRow();
    }
    sink.finish();
    // The edge lines come after the text is finished, so they lie on top of it.
    const int height = int(frame.endRow - frame.firstRow) * rh;
    if (frame.style.drawGutter3D) {
        sink.fill(QRect(left + gw - 2, top, 1, height), QColor(Qt::white));
        sink.fill(QRect(left + gw - 1, top, 1, height), QColor(0x80, 0x80, 0x80));
    } else {
        sink.fill(QRect(left + gw - 1, top, 1, height), colors.Grid);
    }
}

template <class Sink>
void paintRows(QPainter& painter, Sink& sink, const RowFrame& frame, const ShownChars& shown) {
    // In Unicode mode the table would go unread, so building it is skipped.
    const CharTable table = frame.unicode ? CharTable{} : charTableFor(frame.display, shown);
    const QRect panes(frame.panesLeft, frame.topLeft.y(), frame.panesWidth,
                      int(frame.endRow - frame.firstRow) * frame.layout.rowHeight);
    painter.save();
    // Intersecting keeps the clip the caller has set, such as the region being repainted.
    painter.setClipRect(panes, Qt::IntersectClip);
    sink.beginFills();
    if (frame.style.fillBackgrounds) {
        // Three cases: the caller has already filled the panes, the sink copies opaque cells and
        // only the gaps need filling, or the whole area is filled at once.
        const bool fillGaps = !frame.style.panesFilled && sink.coversCells();
        if (!fillGaps && !frame.style.panesFilled) sink.fill(panes, frame.style.colors.Background);
        for (qint64 row = frame.firstRow; row < frame.endRow; ++row) {
            // The plain gaps go first, because a selected or changed band then covers the gaps
            // inside it.
            if (fillGaps) fillUncoveredCells(sink, frame, table, shown, row);
            paintRowBackgrounds(sink, frame, row);
        }
    }
    paintCells(sink, frame, table, shown);
    paintBookmarks(painter, frame);
    if (frame.style.drawGridLines) paintGridLines(sink, frame);
    paintCaret(painter, sink, frame, table, shown);
    // The clip to the panes ends here; the gutter lies outside it and would otherwise be cut away.
    painter.restore();
    paintGutter(sink, frame);
}

// The bold cache is fetched before the normal one because each fetch changes the painter's font,
// and the painter should be left with the normal font.
HexCellFonts cellFontsFor(QPainter& painter, const QFont& font, bool withBold) {
    HexCellFonts fonts;
    fonts.normal = font;
    fonts.bold = font;
    fonts.bold.setBold(true);
    if (withBold) fonts.boldGlyphs = &glyphCacheFor(painter, fonts.bold);
    fonts.normalGlyphs = &glyphCacheFor(painter, fonts.normal);
    return fonts;
}

} // namespace

void paintHexRows(QPainter& painter, const HexRowSource& document, const HexLayout& layout,
                  const HexPaintStyle& style, qint64 firstRow, qint64 endRow, QPoint topLeft, int scrollX) {
    // Callers may ask for more rows than exist, for instance for a tall window; an empty range
    // draws nothing, not even a gutter.
    endRow = std::min(endRow, document.rowCount());
    if (firstRow >= endRow) return;
    painter.save();
    const RowFrame frame = frameFor(document, layout, style, firstRow, endRow, topLeft, scrollX);
    HexCellFonts fonts = cellFontsFor(painter, layout.font, frame.useBold);
    const HexColors& colors = style.colors;
    // The colours count by their place in this list. When no backgrounds are filled, selected text
    // takes the plain text colour, as the selection colour would have no selection background
    // under it. The caret's ink is the pane background, which inverts the character on the filled
    // cell.
    fonts.inks = {colors.OddColumn,   colors.EvenColumn,
                  colors.ChangedText, style.fillBackgrounds ? style.selectionText : style.text,
                  style.text,         colors.Background,
                  colors.Offset,      colors.CurrentOffset};
    if (style.fillBackgrounds) {
        // What paintRows fills under each ink; the caret's cell is left to the glyphs.
        fonts.backgrounds[size_t(HexInk::Odd)] = colors.Background;
        fonts.backgrounds[size_t(HexInk::Even)] = colors.Background;
        fonts.backgrounds[size_t(HexInk::Text)] = colors.Background;
        fonts.backgrounds[size_t(HexInk::Changed)] = colors.ChangedBackground;
        fonts.backgrounds[size_t(HexInk::Selected)] = style.selectionBackground;
        fonts.backgrounds[size_t(HexInk::Offset)] = colors.OffsetBackGround;
        fonts.backgrounds[size_t(HexInk::CurrentOffset)] = colors.CurrentOffsetBackground;
    }
    // Whether a character can be drawn is judged by the normal font, also for cells shown in bold,
    // so a character does not change when it is selected.
    const ShownChars shown(*fonts.normalGlyphs, document.display());
    // The sink's type is fixed at compile time, so the choice is made once here and not for each
    // cell.
    if (placesGlyphs(painter, style)) {
        HexGlyphSink sink(painter, fonts, layout.charWidth);
        paintRows(painter, sink, frame, shown);
    } else {
        HexTextRunSink sink(painter, fonts, layout.charWidth);
        paintRows(painter, sink, frame, shown);
    }
    painter.restore();
}

void paintHexRuler(QPainter& painter, const HexDisplaySettings& display, const HexLayout& layout,
                   const HexPaintStyle& style, QPoint topLeft, int scrollX) {
    if (layout.rulerHeight <= 0) return;
    const HexColors& colors = style.colors;
    const int rh = layout.rulerHeight;
    const int width = layout.totalWidth - scrollX;
    painter.save();
    HexCellFonts fonts = cellFontsFor(painter, layout.font, false);
    // The ruler has one text colour, so every ink gets it.
    fonts.inks.fill(colors.Offset);
    if (style.fillBackgrounds)
        hexFillRect(painter, QRect(topLeft.x(), topLeft.y(), std::max(width, layout.gutterWidth), rh),
                    colors.OffsetBackGround);

    const QRect labelsClip(topLeft.x() + layout.gutterWidth, topLeft.y(),
                           std::max(0, width - layout.gutterWidth), rh);
    // The unit divides and multiplies below, so it must not be 0.
    const int unit = std::max(1, display.effectiveRulerUnit());
    const int base = display.rulerNumberBase();
    const bool lower = display.hexLowerCase();
    const int baseline = topLeft.y() + layout.textTop + layout.ascent;
    const int x0 = topLeft.x() - scrollX;
    // The width of a unit in the character pane: 4 bytes take 4 cells, or 2 in Unicode mode, and a
    // unit of a single byte still gets one cell.
    const int charCells = std::max(1, unit / layout.bytesPerChar);
    auto labels = [&](auto& sink) {
        sink.beginRow(labelsClip, baseline);
        auto label = [&](int x, const QString& text) {
            for (int k = 0; k < int(text.size()); ++k)
                sink.add(x, k, text[k], HexInk::Offset, false);
        };
        // Only whole units are labelled: 16 bytes with a unit of 5 give labels at bytes 0, 5 and
        // 10. A unit longer than the row gives none.
        for (int k = 0; k < layout.bytesPerRow / unit; ++k) {
            const int firstByte = k * unit;
            label(x0 + layout.hexByteX(firstByte), rulerLabel(k, base, 2 * unit, QLatin1Char('0'), lower));
            const int firstChar = firstByte / layout.bytesPerChar;
            if (firstChar < layout.charsPerRow)
                label(x0 + layout.charX(firstChar), rulerLabel(k, base, charCells, QLatin1Char(' '), lower));
        }
        sink.endRow();
        sink.finish();
    };
    // Labels scrolled to the left pass under the gutter.
    painter.save();
    painter.setClipRect(labelsClip, Qt::IntersectClip);
    if (placesGlyphs(painter, style)) {
        HexGlyphSink sink(painter, fonts, layout.charWidth);
        labels(sink);
    } else {
        HexTextRunSink sink(painter, fonts, layout.charWidth);
        labels(sink);
    }
    painter.restore();
    // The lines are drawn after the label clip is gone, since they also run across the gutter.
    // Taking the larger width keeps the gutter part complete when the panes are scrolled far to
    // the left.
    const int bottom = topLeft.y() + rh - 1;
    hexFillRect(painter, QRect(topLeft.x(), bottom, std::max(width, layout.gutterWidth), 1),
                style.drawGutter3D ? QColor(0x80, 0x80, 0x80) : colors.Grid);
    if (layout.gutterWidth > 0)
        hexFillRect(painter, QRect(topLeft.x() + layout.gutterWidth - 1, topLeft.y(), 1, rh), colors.Grid);
    painter.restore();
}
