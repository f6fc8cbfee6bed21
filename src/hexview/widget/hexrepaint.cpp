// The view's repaint scheduling: what a document change makes dirty (rows, not pixels), and
// the flush that hands it to Qt at most once a frame while data streams in, moving pixels
// for a scroll.

#include "hexview/widget/hexeditor.h"

#include <QScopedValueRollback>
#include <algorithm>
#include <cstdlib>

namespace {

// A fast line changes the document thousands of times a second; nobody reads faster than
// this, and a change after a quiet spell still shows at once.
constexpr int FrameMilliseconds = 40;
// A change this close to the frame is painted now: the port hands over a stream's bytes once
// a frame, and a timer for the last few milliseconds would wake the GUI thread twice a frame.
constexpr int FrameSlackMilliseconds = 8;
// Beyond this many separate dirty row ranges the whole viewport is cheaper to track.
constexpr std::size_t DirtyRangeLimit = 8;
// A scroll bar's handle hardly moves per frame, but each change repaints the whole bar.
constexpr int ScrollBarMilliseconds = 250;

} // namespace

void THexEditor::onDataChanged(qint64 first) {
    const QScopedValueRollback inChange(m_inDocumentChange, true);
    const qint64 rows = m_document->rowCount();
    // Appends arrive often: only the rows from the first changed one to the longer of the
    // old and the new end change, unless the columns moved (the gutter grew a digit).
    if (measureLayout())
        markAllDirty();
    else
        markRowsDirty(first / m_layout.bytesPerRow, std::max(rows, m_knownRowCount));
    m_knownRowCount = rows;
}

void THexEditor::onLayoutChanged() {
    const QScopedValueRollback inChange(m_inDocumentChange, true);
    const qint64 rows = m_document->rowCount();
    // A row count that follows a data change is painted with the changed rows; any other
    // layout change (characters, columns) repaints everything.
    const bool moved = measureLayout();
    if (moved || rows == m_layoutRowCount) markAllDirty();
    m_layoutRowCount = rows;
}

void THexEditor::onCaretChanged(bool scroll) {
    const QScopedValueRollback inChange(m_inDocumentChange, true);
    if (scroll) scrollToCaret();
    const auto marked = markedRows();
    markRowsDirty(m_markedRows.first, m_markedRows.second);
    markRowsDirty(marked.first, marked.second);
    m_markedRows = marked;
}

void THexEditor::onStateChanged() {
    const QScopedValueRollback inChange(m_inDocumentChange, true);
    markAllDirty();
}

std::pair<qint64, qint64> THexEditor::markedRows() const {
    const HexDocument& document = *m_document;
    const qint64 bytesPerRow = m_layout.bytesPerRow;
    qint64 first = document.caret().cell() / bytesPerRow;
    qint64 last = first;
    if (document.caret().hasSelection()) {
        const qint64 low = document.caret().selectionLow();
        const qint64 high = low + std::max<qint64>(1, document.caret().selectionLength()) - 1;
        first = std::min(first, low / bytesPerRow);
        last = std::max(last, high / bytesPerRow);
    }
    return {first, last + 1};
}

void THexEditor::markRowsDirty(qint64 first, qint64 end) {
    if (!m_allDirty && first < end) {
        bool merged = false;
        for (auto& range : m_dirtyRows) {
            if (first <= range.second && end >= range.first) {
                range.first = std::min(range.first, first);
                range.second = std::max(range.second, end);
                merged = true;
                break;
            }
        }
        if (!merged) m_dirtyRows.emplace_back(first, end);
        if (m_dirtyRows.size() > DirtyRangeLimit) m_allDirty = true;
    }
    scheduleRepaint();
}

void THexEditor::markAllDirty() {
    m_allDirty = true;
    scheduleRepaint();
}

void THexEditor::scheduleRepaint() {
    if (m_flushing) return;
    // Only a document change waits for the frame; the user's own scrolling shows at once.
    if (!m_inDocumentChange) {
        flushRepaint();
        return;
    }
    if (m_frameTimer.isActive()) return;
    const qint64 since = m_sinceFlush.isValid() ? m_sinceFlush.elapsed() : FrameMilliseconds;
    // Due: flushed when the event at hand is done, in the same wake-up, so the changes it
    // still makes (the caret after the data) join this frame instead of arming the next.
    m_frameTimer.start(since >= FrameMilliseconds - FrameSlackMilliseconds ? 0 : int(FrameMilliseconds - since));
}

void THexEditor::flushPending() {
    if (m_frameTimer.isActive() || m_scrollBarsStale) flushRepaint(true);
}

void THexEditor::flushRepaint(bool barsNow) {
    const QScopedValueRollback flushing(m_flushing, true);
    m_frameTimer.stop();
    m_sinceFlush.start();
    if (m_scrollBarsStale) {
        const qint64 since =
            m_sinceScrollBars.isValid() ? m_sinceScrollBars.elapsed() : ScrollBarMilliseconds;
        if (barsNow || since >= ScrollBarMilliseconds)
            applyScrollBars();
        else if (!m_scrollBarTimer.isActive())
            m_scrollBarTimer.start(int(ScrollBarMilliseconds - since));
    }
    QWidget* view = viewport();
    bool all = m_allDirty || m_scrollX != m_paintedScrollX;
    const qint64 moved = m_topRow - m_paintedTopRow;
    if (!all && moved != 0) {
        if (std::abs(moved) > visibleRowCount() || !view->isVisible()) {
            all = true;
        } else {
            // What stays on screen moves; Qt repaints only the rows that come into view.
            const QRect rows(0, m_layout.rulerHeight, view->width(), view->height() - m_layout.rulerHeight);
            view->scroll(0, int(-moved * m_layout.rowHeight), rows);
        }
    }
    m_paintedTopRow = m_topRow;
    m_paintedScrollX = m_scrollX;
    if (all) {
        view->update();
    } else {
        for (const auto& range : m_dirtyRows) {
            const QRect area = rowsRect(range.first, range.second);
            if (!area.isEmpty()) view->update(area);
        }
    }
    m_dirtyRows.clear();
    m_allDirty = false;
}

QRect THexEditor::rowsRect(qint64 first, qint64 end) const {
    first = std::max(first, m_topRow);
    end = std::min(end, m_topRow + visibleRowCount() + 1);
    if (first >= end) return {};
    const int y = m_layout.rulerHeight + int(first - m_topRow) * m_layout.rowHeight;
    return QRect(0, y, viewport()->width(), int(end - first) * m_layout.rowHeight);
}
