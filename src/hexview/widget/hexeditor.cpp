#include "hexview/widget/hexeditor.h"

#include "hexview/widget/hexkeys.h"

#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <algorithm>
#include <climits>

namespace {

QFont defaultHexFont() {
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setPixelSize(15);
    return font;
}

constexpr qint64 ScrollBarLimit = INT_MAX / 2;
// A fast line changes the document thousands of times a second; nobody reads faster than
// the display refreshes.
constexpr int FrameMilliseconds = 16;

} // namespace

THexEditor::THexEditor(QWidget* parent)
    : QAbstractScrollArea(parent)
    , m_document(std::make_unique<HexDocument>()) {
    setFocusPolicy(Qt::StrongFocus);
    setFont(defaultHexFont());
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    horizontalScrollBar()->setSingleStep(8);

    HexDocument* document = m_document.get();
    m_frameTimer.setSingleShot(true);
    connect(&m_frameTimer, &QTimer::timeout, viewport(), qOverload<>(&QWidget::update));
    connect(document, &HexDocument::dataChanged, this, &THexEditor::onDataChanged);
    connect(document, &HexDocument::layoutChanged, this, &THexEditor::onLayoutChanged);
    connect(document, &HexDocument::caretChanged, this, &THexEditor::onCaretChanged);
    connect(document, &HexDocument::stateChanged, viewport(), qOverload<>(&QWidget::update));
    connect(document, &HexDocument::busyChanged, this, [](bool busy) {
        if (busy)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QGuiApplication::restoreOverrideCursor();
    });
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

void THexEditor::setFontColor(const QColor& color) {
    QPalette colours = palette();
    colours.setColor(QPalette::Text, color);
    setPalette(colours);
}

void THexEditor::setOffsetMenu(QMenu* menu) {
    m_offsetMenu = menu;
}

const HexLayout& THexEditor::layout() const {
    return m_layout;
}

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

int THexEditor::visibleRowCount() const {
    const int height = viewport()->height() - m_layout.rulerHeight;
    return std::max(1, height / m_layout.rowHeight);
}

qint64 THexEditor::lastCaretCell() const {
    const qint64 length = m_document->dataLength();
    return m_document->isInsertMode() ? length : std::max<qint64>(0, length - 1);
}

void THexEditor::setTopRow(qint64 row) {
    const qint64 maxTop = std::max<qint64>(0, m_document->rowCount() - visibleRowCount());
    row = std::clamp<qint64>(row, 0, maxTop);
    if (row == m_topRow) return;
    m_topRow = row;
    updateScrollBars();
    repaintForChange(viewport()->rect());
}

void THexEditor::scrollToCaret() {
    const HexDocument& document = *m_document;
    const int bytesPerRow = m_layout.bytesPerRow;
    const qint64 cell = document.caretCell();
    const qint64 row = cell / bytesPerRow;
    const int rows = visibleRowCount();
    if (row < m_topRow)
        setTopRow(row);
    else if (row >= m_topRow + rows)
        setTopRow(row - rows + 1);

    const int inRow = int(cell % bytesPerRow);
    const int cw = m_layout.charWidth;
    const int left =
        document.caretInCharPane() ? m_layout.charX(inRow / m_layout.bytesPerChar) : m_layout.hexByteX(inRow);
    const int right = left + 2 * cw;
    const int paneWidth = viewport()->width() - m_layout.gutterWidth;
    QScrollBar* bar = horizontalScrollBar();
    if (left - m_layout.gutterWidth - cw < m_scrollX)
        bar->setValue(std::max(0, left - m_layout.gutterWidth - cw));
    else if (right - m_layout.gutterWidth > m_scrollX + paneWidth)
        bar->setValue(right - m_layout.gutterWidth - paneWidth);
}

bool THexEditor::measureLayout() {
    HexLayoutOptions options;
    options.showRuler = m_showRuler;
    options.separateBlocksInCharField = m_separateBlocksInCharField;
    HexLayout layout = HexLayout::measure(*m_document, font(), nullptr, options);
    const bool moved = layout.gutterWidth != m_layout.gutterWidth ||
                       layout.totalWidth != m_layout.totalWidth || layout.rowHeight != m_layout.rowHeight ||
                       layout.rulerHeight != m_layout.rulerHeight || layout.hexCell != m_layout.hexCell ||
                       layout.charCell != m_layout.charCell;
    m_layout = std::move(layout);
    updateScrollBars();
    return moved;
}

void THexEditor::remeasure() {
    measureLayout();
    viewport()->update();
}

void THexEditor::updateScrollBars() {
    m_updatingScrollBars = true;
    const int rows = visibleRowCount();
    const qint64 maxTop = std::max<qint64>(0, m_document->rowCount() - rows);
    m_topRow = std::min(m_topRow, maxTop);
    m_scrollScale = maxTop > ScrollBarLimit ? (maxTop + ScrollBarLimit - 1) / ScrollBarLimit : 1;
    QScrollBar* vertical = verticalScrollBar();
    vertical->setRange(0, int(maxTop / m_scrollScale) + (maxTop % m_scrollScale ? 1 : 0));
    vertical->setPageStep(std::max<int>(1, int(rows / m_scrollScale)));
    vertical->setSingleStep(1);
    vertical->setValue(int(m_topRow / m_scrollScale));

    QScrollBar* horizontal = horizontalScrollBar();
    horizontal->setRange(0, std::max(0, m_layout.totalWidth - viewport()->width()));
    horizontal->setPageStep(std::max(1, viewport()->width() - m_layout.gutterWidth));
    m_scrollX = horizontal->value();
    m_updatingScrollBars = false;
}

void THexEditor::scrollContentsBy(int, int) {
    if (m_updatingScrollBars) return;
    QScrollBar* vertical = verticalScrollBar();
    const qint64 maxTop = std::max<qint64>(0, m_document->rowCount() - visibleRowCount());
    m_topRow = vertical->value() == vertical->maximum() ? maxTop
                                                        : std::min(maxTop, vertical->value() * m_scrollScale);
    m_scrollX = horizontalScrollBar()->value();
    repaintForChange(viewport()->rect());
}

void THexEditor::onDataChanged(qint64 first) {
    const QScopedValueRollback inChange(m_inDocumentChange, true);
    // Appends arrive often: repaint only the visible rows from the first changed one unless
    // the columns moved (the gutter grew a digit, for example).
    const qint64 oldTop = m_topRow;
    if (measureLayout() || m_topRow != oldTop) {
        repaintForChange(viewport()->rect());
        return;
    }
    const qint64 row = first / m_layout.bytesPerRow;
    const qint64 endVisible = m_topRow + visibleRowCount() + 1;
    if (row >= endVisible) return;
    const int y = m_layout.rulerHeight + int(std::max<qint64>(0, row - m_topRow)) * m_layout.rowHeight;
    repaintForChange(QRect(0, y, viewport()->width(), viewport()->height() - y));
}

void THexEditor::repaintForChange(const QRect& area) {
    // Only a document change waits for the frame; the user's own scrolling shows at once.
    if (!m_inDocumentChange) {
        viewport()->update(area);
        return;
    }
    if (m_frameTimer.isActive()) return; // the whole viewport is repainted when it fires
    const qint64 since = m_sinceLastPaint.isValid() ? m_sinceLastPaint.elapsed() : FrameMilliseconds;
    if (since >= FrameMilliseconds)
        viewport()->update(area);
    else
        m_frameTimer.start(int(FrameMilliseconds - since));
}

void THexEditor::onLayoutChanged() {
    remeasure();
}

void THexEditor::onCaretChanged(bool scroll) {
    const QScopedValueRollback inChange(m_inDocumentChange, true);
    if (scroll) scrollToCaret();
    repaintForChange(viewport()->rect());
}

void THexEditor::renderViewport(QPainter& painter, const QRect& rect) {
    const HexPaintStyle style = paintStyle();
    painter.fillRect(rect, m_colors.Background);
    QPoint topLeft = rect.topLeft();
    if (m_layout.rulerHeight > 0) {
        painter.fillRect(QRect(rect.left(), rect.top(), rect.width(), m_layout.rulerHeight),
                         m_colors.OffsetBackGround);
        paintHexRuler(painter, *m_document, m_layout, style, topLeft, m_scrollX);
        topLeft.ry() += m_layout.rulerHeight;
    }
    // The gutter runs down to the bottom even below the last row.
    if (m_layout.gutterWidth > 0)
        painter.fillRect(
            QRect(rect.left(), topLeft.y(), m_layout.gutterWidth, rect.bottom() - topLeft.y() + 1),
            m_colors.OffsetBackGround);
    const int rowsHeight = rect.bottom() + 1 - topLeft.y();
    const qint64 rows = (rowsHeight + m_layout.rowHeight - 1) / m_layout.rowHeight;
    paintHexRows(painter, *m_document, m_layout, style, m_topRow, m_topRow + rows, topLeft, m_scrollX);
}

void THexEditor::paintEvent(QPaintEvent* event) {
    m_sinceLastPaint.start();
    QPainter painter(viewport());
    painter.setClipRegion(event->region());
    renderViewport(painter, viewport()->rect());
}

void THexEditor::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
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
            event->accept();
            return true;
        }
        break;
    case QEvent::KeyPress: {
        // Tab switches panes instead of moving the focus.
        auto* key = static_cast<QKeyEvent*>(event);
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
    if (event->type() == QEvent::ContextMenu && m_offsetMenu) {
        auto* menuEvent = static_cast<QContextMenuEvent*>(event);
        if (cellAt(menuEvent->pos()).pane == HexLayout::Pane::Gutter) {
            m_offsetMenu->popup(menuEvent->globalPos());
            return true;
        }
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void THexEditor::keyPressEvent(QKeyEvent* event) {
    if (runHexKeyChain(*this, event))
        event->accept();
    else
        QAbstractScrollArea::keyPressEvent(event);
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
    const int steps = event->angleDelta().y() / 40; // three rows a notch
    if (steps != 0) setTopRow(m_topRow - steps);
    const int sideways = event->angleDelta().x();
    if (sideways != 0) horizontalScrollBar()->setValue(horizontalScrollBar()->value() - sideways / 4);
    event->accept();
}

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

void THexEditorEx::setUseEditorFontForPrinting(bool on) {
    m_useEditorFontForPrinting = on;
}
