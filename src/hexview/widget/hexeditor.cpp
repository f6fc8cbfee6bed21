/*
 * Draws a document as scrollable rows and turns key, wheel, scroll and focus events into changes
 * of one view state: layout, top row and horizontal offset. Changes that affect geometry go
 * through remeasure(), which renews the layout before the bars and the painting use it; changes of
 * look only repaint the viewport. The position asked for (m_topRow, m_scrollX) is kept apart from
 * the one on screen (m_paintedTopRow, m_paintedScrollX), and paintEvent() draws the latter. Key
 * and mouse input ends with a flush of what is pending. The derived class adds print options and a
 * choice of print font.
 */
#include "hexview/widget/hexeditor.h"

#include "core/widget/quietscrollbar.h"
#include "hexview/widget/hexcellsink.h"
#include "hexview/widget/hexkeys.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <algorithm>
#include <climits>

namespace {

// Scroll bars count in int. Half the range leaves room for sums such as maximum plus page step.
constexpr qint64 ScrollBarLimit = INT_MAX / 2;

// The view's bars are its own (set first in the constructor).
QuietScrollBar& ownBar(QScrollBar* bar) {
    // The cast is unchecked: installing a bar of another class on this view would make it
    // undefined behaviour.
    return *static_cast<QuietScrollBar*>(bar);
}

} // namespace

QFont hexViewFont(int pixelSize) {
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setPixelSize(pixelSize);
    return font;
}

THexEditor::THexEditor(QWidget* parent)
    : QAbstractScrollArea(parent)
    , m_document(std::make_unique<HexDocument>()) {
    // First: setting the font measures the layout and sets the bars.
    setVerticalScrollBar(new QuietScrollBar(Qt::Vertical, this));
    setHorizontalScrollBar(new QuietScrollBar(Qt::Horizontal, this));
    horizontalScrollBar()->setSingleStep(8);
    setFocusPolicy(Qt::StrongFocus);
    setFont(hexViewFont(15));
    viewport()->setCursor(Qt::IBeamCursor);
    // Qt no longer clears the viewport before a paint event, so paintArea() has to cover every
    // pixel of the area it is given.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);

    HexDocument* document = m_document.get();
    connect(document, &HexDocument::dataChanged, this, &THexEditor::onDataChanged);
    connect(document, &HexDocument::layoutChanged, this, &THexEditor::onLayoutChanged);
    connect(document, &HexDocument::caretChanged, this, &THexEditor::onCaretChanged);
    connect(document, &HexDocument::stateChanged, this, &THexEditor::onStateChanged);
    // Override cursors form a stack in Qt, so each busy(true) needs exactly one busy(false) to
    // bring the old cursor back.
    connect(document, &HexDocument::busyChanged, this, [](bool busy) {
        if (busy)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QGuiApplication::restoreOverrideCursor();
    });
    // Measures whether or not setFont() above raised a FontChange event.
    remeasure();
}

THexEditor::~THexEditor() = default;

HexDocument& THexEditor::document() {
    return *m_document;
}

const HexDocument& THexEditor::document() const {
    return *m_document;
}

HexColors THexEditor::colors() const {
    return m_colors;
}

void THexEditor::setColors(const HexColors& colors) {
    m_colors = colors;
    viewport()->update();
}

bool THexEditor::showRuler() const {
    return m_showRuler;
}

// The ruler takes height from the rows, so a change needs a new layout and not just a repaint.
void THexEditor::setShowRuler(bool on) {
    if (m_showRuler == on) return;
    m_showRuler = on;
    remeasure();
}

bool THexEditor::drawGridLines() const {
    return m_drawGridLines;
}

void THexEditor::setDrawGridLines(bool on) {
    m_drawGridLines = on;
    viewport()->update();
}

bool THexEditor::drawGutter3D() const {
    return m_drawGutter3D;
}

void THexEditor::setDrawGutter3D(bool on) {
    m_drawGutter3D = on;
    viewport()->update();
}

bool THexEditor::focusFrame() const {
    return m_focusFrame;
}

void THexEditor::setFocusFrame(bool on) {
    m_focusFrame = on;
    viewport()->update();
}

bool THexEditor::graySelectionIfNotFocused() const {
    return m_graySelectionIfNotFocused;
}

void THexEditor::setGraySelectionIfNotFocused(bool on) {
    m_graySelectionIfNotFocused = on;
    viewport()->update();
}

bool THexEditor::separateBlocksInCharField() const {
    return m_separateBlocksInCharField;
}

void THexEditor::setSeparateBlocksInCharField(bool on) {
    if (m_separateBlocksInCharField == on) return;
    m_separateBlocksInCharField = on;
    remeasure();
}

bool THexEditor::oleDragDrop() const {
    return m_oleDragDrop;
}

void THexEditor::setOleDragDrop(bool on) {
    m_oleDragDrop = on;
}

QColor THexEditor::fontColor() const {
    return palette().color(QPalette::Text);
}

// Needs no update() of its own: the palette change arrives in changeEvent(), which repaints.
void THexEditor::setFontColor(const QColor& color) {
    QPalette colours = palette();
    colours.setColor(QPalette::Text, color);
    setPalette(colours);
}

// The menu stays owned by the caller; the QPointer turns null when it is deleted, and the gutter
// then has no menu of its own.
void THexEditor::setOffsetMenu(QMenu* menu) {
    m_offsetMenu = menu;
}

const HexLayout& THexEditor::layout() const {
    return m_layout;
}

// Focus is read at call time, which is why both focus events repaint. Without the grey option an
// unfocused view still takes the Active palette group, so its selection keeps the focused colours.
HexPaintStyle THexEditor::paintStyle() const {
    HexPaintStyle style;
    style.colors = m_colors;
    style.text = fontColor();
    style.focused = hasFocus();
    style.drawGridLines = m_drawGridLines;
    style.drawGutter3D = m_drawGutter3D;
    style.focusFrame = m_focusFrame;
    if (!style.focused && m_graySelectionIfNotFocused) {
        style.selectionBackground = QColor(0xC0, 0xC0, 0xC0);
        style.selectionText = QColor(Qt::black);
    } else {
        style.selectionBackground = palette().color(QPalette::Active, QPalette::Highlight);
        style.selectionText = palette().color(QPalette::Active, QPalette::HighlightedText);
    }
    return style;
}

qint64 THexEditor::topRow() const {
    return m_topRow;
}

// Counts whole rows only: 400 pixels with a 20 pixel ruler and 18 pixel rows give 380 / 18 = 21.
// The lower bound of 1 holds for a viewport smaller than one row.
int THexEditor::visibleRowCount() const {
    const int height = viewport()->height() - m_layout.rulerHeight;
    return std::max(1, height / m_layout.rowHeight);
}

qint64 THexEditor::maxTopRow() const {
    return std::max<qint64>(0, m_document->rowCount() - visibleRowCount());
}

// Does not tell the follow state; callers acting for the user call noteViewMoved() themselves, as
// wheelEvent() does.
void THexEditor::setTopRow(qint64 row) {
    row = std::clamp<qint64>(row, 0, maxTopRow());
    if (row == m_topRow) return;
    m_topRow = row;
    updateScrollBars();
}

void THexEditor::scrollToCaret() {
    const HexDocument& document = *m_document;
    const int bytesPerRow = m_layout.bytesPerRow;
    const qint64 cell = document.caret().cell();
    const qint64 row = cell / bytesPerRow;
    const int rows = visibleRowCount();
    // Moves by the least that shows the caret. With 21 visible rows and the caret on row 50, the
    // top row becomes 30, so that rows 30 to 50 show.
    if (row < m_topRow)
        setTopRow(row);
    else if (row >= m_topRow + rows)
        setTopRow(row - rows + 1);

    const int inRow = int(cell % bytesPerRow);
    const int cw = m_layout.charWidth;
    const int left = document.caret().inCharPane() ? m_layout.charX(inRow / m_layout.bytesPerChar)
                                                   : m_layout.hexByteX(inRow);
    const int right = left + 2 * cw;
    const int paneWidth = viewport()->width() - m_layout.gutterWidth;
    QScrollBar* bar = horizontalScrollBar();
    // The gutter does not scroll, so its width is taken off before comparing with m_scrollX. One
    // character of margin is kept on the left. Setting the bar reaches scrollContentsBy() with dy
    // 0, which leaves the top row alone.
    if (left - m_layout.gutterWidth - cw < m_scrollX)
        bar->setValue(std::max(0, left - m_layout.gutterWidth - cw));
    else if (right - m_layout.gutterWidth > m_scrollX + paneWidth)
        bar->setValue(right - m_layout.gutterWidth - paneWidth);
}

bool THexEditor::measureLayout() {
    HexLayoutOptions options;
    options.showRuler = m_showRuler;
    options.separateBlocksInCharField = m_separateBlocksInCharField;
    HexLayout layout =
        HexLayout::measure(m_document->display(), m_document->rowCount(), font(), nullptr, options);
    // Compared before the assignment below, which overwrites the old geometry and empties the new
    // local.
    const bool moved = layout.gutterWidth != m_layout.gutterWidth ||
                       layout.totalWidth != m_layout.totalWidth || layout.rowHeight != m_layout.rowHeight ||
                       layout.rulerHeight != m_layout.rulerHeight || layout.hexCell != m_layout.hexCell ||
                       layout.charCell != m_layout.charCell;
    // Must precede updateScrollBars(), which works out its ranges from m_layout.
    m_layout = std::move(layout);
    updateScrollBars();
    return moved;
}

void THexEditor::remeasure() {
    measureLayout();
    m_knownRowCount = m_document->rowCount();
    markAllDirty();
}

void THexEditor::updateScrollBars() {
    if (m_inDocumentChange) {
        // Clamped at once although the bars wait, so that nothing reads a top row past the end of
        // a document that has shrunk.
        m_topRow = std::min(m_topRow, maxTopRow());
        m_scrollBarsStale = true;
        scheduleRepaint();
        return;
    }
    applyScrollBars();
}

void THexEditor::applyScrollBars() {
    m_scrollBarsStale = false;
    m_scrollBarFrames.ran();
    // Makes scrollContentsBy() return at once while the bars are set. Otherwise the top row would
    // be read back from the bar and lose the rows that the scale rounds away.
    m_updatingScrollBars = true;
    const int rows = visibleRowCount();
    const qint64 maxTop = maxTopRow();
    m_topRow = std::min(m_topRow, maxTop);
    // Rounded up so that the scaled maximum stays within the limit: a top row of at most
    // 3,000,000,000 gives a scale of 3 and a bar maximum of 1,000,000,000. Smaller documents keep
    // one row per step.
    m_scrollScale = maxTop > ScrollBarLimit ? (maxTop + ScrollBarLimit - 1) / ScrollBarLimit : 1;
    // A remainder adds one step to the maximum, so the last rows can be reached: 3,000,000,001 at
    // scale 3 gives 1,000,000,001. scrollContentsBy() maps that last step to the highest top row.
    ownBar(verticalScrollBar())
        .setAll(int(maxTop / m_scrollScale) + (maxTop % m_scrollScale ? 1 : 0),
                std::max<int>(1, int(rows / m_scrollScale)), 1, int(m_topRow / m_scrollScale));
    QuietScrollBar& horizontal = ownBar(horizontalScrollBar());
    horizontal.setAll(std::max(0, m_layout.totalWidth - viewport()->width()),
                      std::max(1, viewport()->width() - m_layout.gutterWidth), horizontal.singleStep(),
                      horizontal.value());
    // Read back from the bar, since the new range may not admit the old value.
    m_scrollX = horizontal.value();
    m_updatingScrollBars = false;
    if (m_topRow != m_paintedTopRow || m_scrollX != m_paintedScrollX) scheduleRepaint();
}

void THexEditor::scrollContentsBy(int, int dy) {
    if (m_updatingScrollBars) return;
    // Only the bar that moved counts: the other may still wait for its frame, and a caret
    // brought into view sideways must not take the rows back to where that bar stands.
    if (dy != 0) {
        QScrollBar* vertical = verticalScrollBar();
        const qint64 maxTop = maxTopRow();
        const qint64 before = m_topRow;
        // The bar's end stands for the last row exactly, whatever the scale; elsewhere value 10 at
        // scale 3 means row 30. The product is 64 bits wide because the scale is.
        m_topRow = vertical->value() == vertical->maximum()
                       ? maxTop
                       : std::min(maxTop, vertical->value() * m_scrollScale);
        if (m_topRow != before) noteViewMoved();
    }
    m_scrollX = horizontalScrollBar()->value();
    scheduleRepaint();
}

void THexEditor::noteViewMoved() {
    m_document->follow().viewMoved(m_topRow, visibleRowCount(), m_document->dataLength(),
                                   m_layout.bytesPerRow);
}

// Draws the position asked for, even if the screen has yet to follow, whereas paintEvent() draws
// the painted one.
void THexEditor::renderViewport(QPainter& painter, const QRect& rect) {
    paintArea(painter, rect.topLeft(), rect, paintStyle(), m_topRow, m_scrollX);
}

void THexEditor::paintArea(QPainter& painter, QPoint origin, const QRect& area, const HexPaintStyle& style,
                           qint64 topRow, int scrollX) {
    const int rowsTop = origin.y() + m_layout.rulerHeight;
    // QRect::bottom() is the last pixel inside, so one more makes an exclusive end.
    const int bottom = area.bottom() + 1;
    const int top = std::max(area.top(), rowsTop);
    // Only the rows the area touches.
    const qint64 first = topRow + (top - rowsTop) / m_layout.rowHeight;
    // Rounded up to include a row that is cut off: 100 pixels of 18 pixel rows need (100 + 17) /
    // 18 = 6 rows. It may lie past the last row, hence the minimum with rowCount() below.
    const qint64 end = topRow + (bottom - rowsTop + m_layout.rowHeight - 1) / m_layout.rowHeight;
    // Ruler, gutter and rows fill their own backgrounds: only what lies beside or below them
    // is filled here, so each pixel is written once. Colours that blend get the old order.
    const bool rowsFill = style.fillBackgrounds && m_colors.Background.alpha() == 255 &&
                          m_colors.OffsetBackGround.alpha() == 255 &&
                          style.colors.Background.alpha() == 255 &&
                          style.colors.OffsetBackGround.alpha() == 255;
    const int gutterRight = origin.x() + m_layout.gutterWidth;
    const int panesRight = gutterRight + std::max(0, m_layout.totalWidth - scrollX - m_layout.gutterWidth);
    const int rowsBottom =
        bottom <= rowsTop
            ? rowsTop
            : rowsTop + int(std::max<qint64>(0, std::min(end, m_document->rowCount()) - topRow)) *
                            m_layout.rowHeight;
    if (!rowsFill) {
        hexFillRect(painter, area, m_colors.Background);
    } else {
        // Held between top and bottom, so that the fills beside and below the rows stay inside the
        // area.
        const int rowsEnd = std::min(bottom, std::max(top, rowsBottom));
        if (rowsEnd > top && area.right() >= panesRight)
            hexFillRect(
                painter,
                QRect(QPoint(std::max(area.left(), panesRight), top), QPoint(area.right(), rowsEnd - 1)),
                m_colors.Background);
        if (bottom > rowsEnd && rowsEnd >= top) {
            // Leaves out the gutter strip, which gets its own colour further down.
            const int left = m_layout.gutterWidth > 0 ? std::max(area.left(), gutterRight) : area.left();
            if (area.right() >= left)
                hexFillRect(painter, QRect(QPoint(left, rowsEnd), QPoint(area.right(), bottom - 1)),
                            m_colors.Background);
        }
    }
    if (m_layout.rulerHeight > 0 && area.top() < rowsTop) {
        if (!rowsFill) {
            hexFillRect(painter, QRect(area.left(), origin.y(), area.width(), m_layout.rulerHeight),
                        m_colors.OffsetBackGround);
        } else {
            // The ruler fills as far as the panes reach, or the gutter.
            const int rulerRight = origin.x() + std::max(m_layout.totalWidth - scrollX, m_layout.gutterWidth);
            if (area.right() >= rulerRight)
                hexFillRect(painter,
                            QRect(std::max(area.left(), rulerRight), origin.y(),
                                  area.right() + 1 - std::max(area.left(), rulerRight), m_layout.rulerHeight),
                            m_colors.OffsetBackGround);
        }
        paintHexRuler(painter, m_document->display(), m_layout, style, origin, scrollX);
    }
    // The area lies wholly within the ruler, and the row range worked out above does not apply.
    if (bottom <= rowsTop) return;
    // The gutter runs down to the bottom even below the last row.
    if (m_layout.gutterWidth > 0 && area.left() < gutterRight) {
        // Rows that fill themselves cover their part of the gutter, so only the stretch below the
        // last row is left.
        const int gutterTop = rowsFill ? std::max(top, rowsBottom) : top;
        if (bottom > gutterTop)
            hexFillRect(painter, QRect(origin.x(), gutterTop, m_layout.gutterWidth, bottom - gutterTop),
                        m_colors.OffsetBackGround);
    }
    // May lie above the area when that starts in the middle of a row, because rows are drawn from
    // their own top edge.
    const QPoint firstTopLeft(origin.x(), rowsTop + int(first - topRow) * m_layout.rowHeight);
    HexPaintStyle rowStyle = style;
    // Lets the row painter count on the background only if the whole area was filled above, and
    // with the very colour the style asks for.
    rowStyle.panesFilled = !rowsFill && style.colors.Background == m_colors.Background;
    paintHexRows(painter, *m_document, m_layout, rowStyle, first, end, firstTopLeft, scrollX);
}

void THexEditor::paintEvent(QPaintEvent* event) {
    // The screen shows the rows as of the last flush: a scroll still waiting for its frame
    // moves these pixels later.
    QPainter painter(viewport());
    const HexPaintStyle style = paintStyle();
    const QRegion& region = event->region();
    // A region in many pieces is painted once as its bounding rectangle instead of walking the
    // rows for each piece. Qt still clips the painter to the event's region.
    if (region.rectCount() > 4) {
        paintArea(painter, QPoint(), region.boundingRect(), style, m_paintedTopRow, m_paintedScrollX);
        return;
    }
    for (const QRect& area : region) {
        // Rows are drawn whole, so the clip keeps them from writing outside this piece. Each call
        // replaces the clip before it.
        painter.setClipRect(area);
        paintArea(painter, QPoint(), area, style, m_paintedTopRow, m_paintedScrollX);
    }
}

void THexEditor::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // The height decides how many rows fit: a taller viewport lowers the highest top row and can
    // pull the current one up.
    updateScrollBars();
    markAllDirty(); // Qt repaints all of it anyway
}

void THexEditor::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange)
        remeasure();
    else if (event->type() == QEvent::PaletteChange)
        viewport()->update();
    QAbstractScrollArea::changeEvent(event);
}

bool THexEditor::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // Plain keys and navigation belong to the view; Ctrl+letter stays with the window's
        // actions.
        if (hexEditorTakesShortcut(static_cast<QKeyEvent*>(event))) {
            // Accepting the override makes Qt deliver the key as an ordinary KeyPress instead of
            // triggering a shortcut.
            event->accept();
            return true;
        }
        break;
    case QEvent::KeyPress: {
        // Tab switches panes instead of moving the focus.
        auto* key = static_cast<QKeyEvent*>(event);
        // Caught here because QWidget::event() would use these keys for focus before
        // keyPressEvent() saw them. Shift+Tab arrives as Backtab. With Ctrl or Alt held they go on
        // to the base class.
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
            !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            keyPressEvent(key);
            return true;
        }
        break;
    }
    case QEvent::ToolTipChange:
        // The tool tip names the view for assistive tools unless a name of its own was set.
        if (accessibleName().isEmpty() || accessibleName() == m_toolTipAsName) {
            // Remembers the copied text, so that a name still equal to it counts as ours and
            // follows the next tool tip, while a name set by someone else stays.
            m_toolTipAsName = toolTip();
            setAccessibleName(m_toolTipAsName);
        }
        break;
    default:
        break;
    }
    return QAbstractScrollArea::event(event);
}

bool THexEditor::viewportEvent(QEvent* event) {
    // Tested before the base class sees the event, so the gutter's menu takes precedence over the
    // widget's context menu policy.
    if (event->type() == QEvent::ContextMenu && m_offsetMenu) {
        auto* menuEvent = static_cast<QContextMenuEvent*>(event);
        if (cellAt(menuEvent->pos()).pane == HexLayout::Pane::Gutter) {
            m_offsetMenu->popup(menuEvent->globalPos());
            return true;
        }
    }
    if (event->type() == QEvent::ToolTip && showBurstToolTip(*static_cast<QHelpEvent*>(event))) return true;
    // The base class runs the mouse and wheel handlers in here, so the flush below already
    // includes what they changed.
    const bool handled = QAbstractScrollArea::viewportEvent(event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
        flushPending();
        break;
    default:
        break;
    }
    return handled;
}

void THexEditor::keyPressEvent(QKeyEvent* event) {
    if (runHexKeyChain(*this, event))
        event->accept();
    else
        QAbstractScrollArea::keyPressEvent(event);
    flushPending();
}

void THexEditor::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
}

void THexEditor::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

void THexEditor::wheelEvent(QWheelEvent* event) {
    // A usual notch of 120 gives 3, and a positive delta moves towards the start. Deltas smaller
    // than 40 give 0 and leave the rows alone.
    const int steps = event->angleDelta().y() / 40; // three rows a notch
    const qint64 before = m_topRow;
    if (steps != 0) setTopRow(m_topRow - steps);
    // Compared after clamping, so turning the wheel at either end of the document is not reported
    // as a move.
    if (m_topRow != before) noteViewMoved();
    const int sideways = event->angleDelta().x();
    if (sideways != 0) horizontalScrollBar()->setValue(horizontalScrollBar()->value() - sideways / 4);
    event->accept();
}

// The base constructor has already set the view font, so the print font starts as a copy of it.
THexEditorEx::THexEditorEx(QWidget* parent)
    : THexEditor(parent)
    , m_printFont(font()) {}

THexPrintOptions& THexEditorEx::printOptions() {
    return m_printOptions;
}

const THexPrintOptions& THexEditorEx::printOptions() const {
    return m_printOptions;
}

QFont THexEditorEx::printFont() const {
    return m_printFont;
}

// Asks for the view's font at each call, so later changes to it reach the printout while the flag
// is on.
QFont THexEditorEx::printFontInUse() const {
    return m_useEditorFontForPrinting ? font() : m_printFont;
}

void THexEditorEx::setPrintFont(const QFont& font) {
    m_printFont = font;
    m_useEditorFontForPrinting = false;
}

bool THexEditorEx::useEditorFontForPrinting() const {
    return m_useEditorFontForPrinting;
}

// Leaves the stored print font untouched, so switching the flag off brings it back.
void THexEditorEx::setUseEditorFontForPrinting(bool on) {
    m_useEditorFontForPrinting = on;
}
