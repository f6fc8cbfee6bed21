// The view's repaint scheduling: what a document change makes dirty (rows, not pixels), and
// the flush that hands it to Qt at most once a frame while data streams in, moving pixels
// for a scroll.

#include "hexview/widget/hexeditor.h"

#include <QScopedValueRollback>
#include <algorithm>
#include <cstdlib>

namespace {

// Beyond this many separate dirty row ranges the whole viewport is cheaper to track.
constexpr std::size_t DirtyRangeLimit = 8;
} // namespace

void THexEditor::onDataChanged(const HexChange& change) {
    const QScopedValueRollback inChange(m_inDocumentChange, true);
    const qint64 rows = m_document->rowCount();
    const qint64 bytesPerRow = m_layout.bytesPerRow;
    // An edit in place repaints its own rows; one that moves the bytes behind it repaints
    // from its row to the longer of the old and the new end. Moved columns (the gutter grew
    // a digit) repaint everything.
    if (measureRows())
        markAllDirty();
    else if (change.inPlace())
        markRowsDirty(change.position / bytesPerRow,
                      (change.position + std::max<qint64>(change.inserted, 1) - 1) / bytesPerRow + 1);
    else
        markRowsDirty(change.position / bytesPerRow, std::max(rows, m_knownRowCount));
    m_knownRowCount = rows;
}

void THexEditor::onLayoutChanged(HexLayoutChanges what) {
    const QScopedValueRollback inChange(m_inDocumentChange, true);
    // Rows that follow the data are painted with the changed rows. A setting repaints
    // everything, but only one that moves cells is worth measuring for: the others draw
    // the same cells differently.
    const bool moved = what & HexGeometryChanges      ? measureLayout()
                       : what & HexLayoutChange::Rows ? measureRows()
                                                      : false;
    if (moved || what & ~HexLayoutChanges(HexLayoutChange::Rows)) markAllDirty();
}

bool THexEditor::measureRows() {
    // Of the layout only the row count changed, which moves columns only when the offsets
    // change width: measuring the font again with every chunk of a stream would cost more
    // than the rest of the change.
    if (HexLayout::offsetCharsFor(m_document->display(), m_document->rowCount(), m_layout.bytesPerRow) !=
        m_layout.offsetChars)
        return measureLayout();
    updateScrollBars();
    return false;
}

void THexEditor::onCaretChanged(bool scroll) {
    const QScopedValueRollback inChange(m_inDocumentChange, true);
    if (scroll) scrollToCaret();
    const Marked now = marked();
    // A caret put somewhere on purpose (scroll) counts even where it stood already: Ctrl+End
    // on the last byte follows again. Other reports count only when something moved, so a
    // redraw never turns following back on.
    const bool moved = !(now.caret == m_marked.caret) || now.selectionLow != m_marked.selectionLow ||
                       now.selectionEnd != m_marked.selectionEnd;
    if (scroll || moved) m_document->follow().caretMoved(m_document->caret(), m_document->dataLength());
    // The rows of the old and the new caret, and those whose bytes entered or left the
    // selection: an interval's symmetric difference with the other, at most two runs.
    const qint64 bytesPerRow = m_layout.bytesPerRow;
    auto markBytes = [&](qint64 first, qint64 end) {
        if (first < end) markRowsDirty(first / bytesPerRow, (end - 1) / bytesPerRow + 1);
    };
    if (!(now.caret == m_marked.caret)) {
        markBytes(m_marked.caret.cell, m_marked.caret.cell + 1);
        markBytes(now.caret.cell, now.caret.cell + 1);
    }
    const bool had = m_marked.selectionLow < m_marked.selectionEnd;
    const bool has = now.selectionLow < now.selectionEnd;
    if (had && has) {
        markBytes(std::min(m_marked.selectionLow, now.selectionLow), std::max(m_marked.selectionLow, now.selectionLow));
        markBytes(std::min(m_marked.selectionEnd, now.selectionEnd), std::max(m_marked.selectionEnd, now.selectionEnd));
    } else {
        if (had) markBytes(m_marked.selectionLow, m_marked.selectionEnd);
        if (has) markBytes(now.selectionLow, now.selectionEnd);
    }
    m_marked = now;
}

void THexEditor::onStateChanged(HexStates what) {
    const QScopedValueRollback inChange(m_inDocumentChange, true);
    if (what & (HexState::Bookmarks | HexState::Marks)) {
        markAllDirty();
    } else if (what.testFlag(HexState::EditingMode)) {
        // The caret's shape tells the mode.
        const qint64 row = m_marked.caret.cell / m_layout.bytesPerRow;
        markRowsDirty(row, row + 1);
    }
}

THexEditor::Marked THexEditor::marked() const {
    const HexCaret& caret = m_document->caret();
    Marked now;
    now.caret = {caret.cell(), caret.inCharPane(), caret.onLowNibble()};
    if (caret.hasSelection()) {
        now.selectionLow = caret.selectionLow();
        now.selectionEnd = now.selectionLow + std::max<qint64>(1, caret.selectionLength());
    }
    return now;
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
    m_frames.request();
}

void THexEditor::flushPending() {
    if (m_frames.isWaiting() || m_scrollBarsStale) flushRepaint(true);
}

void THexEditor::flushRepaint(bool barsNow) {
    {
        const QScopedValueRollback flushing(m_flushing, true);
        m_frames.ran();
        if (m_scrollBarsStale) {
            if (barsNow)
                applyScrollBars();
            else
                m_scrollBarFrames.request();
        }
        QWidget* view = viewport();
        bool all = m_allDirty || m_scrollX != m_paintedScrollX;
        const qint64 moved = m_topRow - m_paintedTopRow;
        const QRect rows(0, m_layout.rulerHeight, view->width(), view->height() - m_layout.rulerHeight);
        bool allRows = false;
        if (!all && moved != 0) {
            if (!view->isVisible()) {
                all = true;
            } else if (std::abs(moved) > visibleRowCount()) {
                // Every row is new; the ruler above them stays as it is.
                allRows = true;
            } else {
                // What stays on screen moves; Qt repaints only the rows that come into view.
                view->scroll(0, int(-moved * m_layout.rowHeight), rows);
            }
        }
        m_paintedTopRow = m_topRow;
        m_paintedScrollX = m_scrollX;
        if (all) {
            view->update();
        } else if (allRows) {
            view->update(rows);
        } else {
            for (const auto& range : m_dirtyRows) {
                const QRect area = rowsRect(range.first, range.second);
                if (!area.isEmpty()) view->update(area);
            }
        }
        m_dirtyRows.clear();
        m_allDirty = false;
    }
    // What else waits to show joins this frame's paint. After the flush, so what that changes
    // in this view waits for the next frame as any change does.
    if (viewport()->isVisible()) FrameThrottle::frameComing();
}

QRect THexEditor::rowsRect(qint64 first, qint64 end) const {
    first = std::max(first, m_topRow);
    end = std::min(end, m_topRow + visibleRowCount() + 1);
    if (first >= end) return {};
    const int y = m_layout.rulerHeight + int(first - m_topRow) * m_layout.rowHeight;
    return QRect(0, y, viewport()->width(), int(end - first) * m_layout.rowHeight);
}
