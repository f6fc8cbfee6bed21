// Mouse input of the hex view: click places the caret, drag and Shift+click select.

#include "hexview/widget/hexeditor.h"

#include <QMouseEvent>
#include <algorithm>

// Finds the row from y and the byte from HexLayout::hitTest, then limits the result to cells the
// caret may stand on. The result is valid for points outside the viewport too, which dragging
// relies on.
THexEditor::CellHit THexEditor::cellAt(QPoint viewportPos) const {
    CellHit hit;
    const int bytesPerRow = m_layout.bytesPerRow;
    const int y = viewportPos.y() - m_layout.rulerHeight;
    // Above the rows (ruler or outside while dragging) counts as the row before the top one.
    const qint64 row = m_topRow + (y < 0 ? -1 : y / m_layout.rowHeight);
    const qint64 rowStart = row * bytesPerRow;
    const qint64 last = m_document->maxCaretCell();
    const qint64 length = m_document->dataLength();

    // Tested without m_scrollX, so the gutter stays at the viewport's left edge while the panes
    // scroll sideways.
    if (viewportPos.x() < m_layout.gutterWidth) {
        hit.pane = HexLayout::Pane::Gutter;
        hit.cell = std::clamp<qint64>(rowStart, 0, last);
        return hit;
    }
    const HexLayout::Hit inRow = m_layout.hitTest(viewportPos.x() + m_scrollX);
    hit.pane = inRow.pane;
    hit.cell = rowStart + inRow.byteInRow;
    hit.lowNibble = inRow.lowNibble;
    // The row above row 0 gives negative cells: byte 5 of row -1 is -11 and becomes 0.
    if (hit.cell < 0) {
        hit.cell = 0;
        hit.lowNibble = false;
    } else if (hit.cell > last) {
        hit.cell = last;
        hit.lowNibble = false;
    }
    // The cell behind the data has no second digit.
    if (hit.cell >= length) hit.lowNibble = false;
    return hit;
}

void THexEditor::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    HexDocument& document = *m_document;
    const CellHit hit = cellAt(event->position().toPoint());
    // A gutter click goes to the row start and leaves the active pane alone.
    if (hit.pane != HexLayout::Pane::Gutter) document.setCaretInCharPane(hit.pane == HexLayout::Pane::Char);
    if (event->modifiers() & Qt::ShiftModifier) {
        // Read before the caret moves, since the old caret cell may become the anchor.
        m_dragAnchor =
            document.caret().hasSelection() ? document.caret().selectionStart() : document.caret().cell();
        document.setCaretAndSelection(hit.cell, m_dragAnchor);
    } else {
        m_dragAnchor = hit.cell;
        document.setCaret(hit.cell, hit.lowNibble);
    }
    m_dragging = true;
    event->accept();
}

void THexEditor::mouseMoveEvent(QMouseEvent* event) {
    // The button state is checked as well, so a release that never arrived does not leave moves
    // selecting.
    if (!m_dragging || !(event->buttons() & Qt::LeftButton)) {
        QAbstractScrollArea::mouseMoveEvent(event);
        return;
    }
    const QPoint pos = event->position().toPoint();
    // Dragging past the top or bottom edge scrolls a row per move.
    if (pos.y() < m_layout.rulerHeight)
        setTopRow(m_topRow - 1);
    else if (pos.y() >= viewport()->height())
        setTopRow(m_topRow + 1);
    // Looked up after scrolling, as cellAt counts rows from m_topRow.
    const CellHit hit = cellAt(pos);
    HexDocument& document = *m_document;
    // Small movements inside the pressed cell select nothing and keep the chosen nibble. Once a
    // selection exists, moving back to the anchor cell must still update it.
    if (hit.cell != m_dragAnchor || document.caret().hasSelection())
        document.setCaretAndSelection(hit.cell, m_dragAnchor);
    event->accept();
}

void THexEditor::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseReleaseEvent(event);
        return;
    }
    m_dragging = false;
    event->accept();
}

void THexEditor::mouseDoubleClickEvent(QMouseEvent* event) {
    // A double click is just another click: no word or row selection.
    mousePressEvent(event);
}
