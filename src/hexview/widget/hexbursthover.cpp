// Hovering a received byte: the tooltip tells when its burst arrived.

#include "hexview/hexbursttooltip.h"
#include "hexview/widget/hexeditor.h"

#include <QHelpEvent>
#include <QToolTip>

qint64 THexEditor::byteUnder(QPoint viewportPos) const {
    const int y = viewportPos.y() - m_layout.rulerHeight;
    if (y < 0 || viewportPos.x() < m_layout.gutterWidth) return -1;
    const HexLayout::Hit inRow = m_layout.hitTest(viewportPos.x() + m_scrollX);
    if (inRow.pane == HexLayout::Pane::Gutter) return -1;
    const qint64 index = (m_topRow + y / m_layout.rowHeight) * m_layout.bytesPerRow + inRow.byteInRow;
    return index < m_document->dataLength() ? index : -1;
}

bool THexEditor::showBurstToolTip(const QHelpEvent& event) {
    const qint64 index = byteUnder(event.pos());
    const auto burst = index >= 0 ? m_document->arrivalTimes().lookup(index) : std::nullopt;
    // Not over a received byte: the view's own tooltip applies.
    if (!burst) return false;
    const HexDocument& document = *m_document;
    const QString text = hexBurstToolTip(*burst, QTimeZone::systemTimeZone(), [&document](qint64 pos) {
        return document.offsetTextWithFallback(pos);
    });
    // Kept while the mouse stays on this cell; the next byte asks again.
    const int rowTop = m_layout.rulerHeight +
                       (event.pos().y() - m_layout.rulerHeight) / m_layout.rowHeight * m_layout.rowHeight;
    const QRect cell(event.pos().x() - m_layout.charWidth, rowTop, 2 * m_layout.charWidth,
                     m_layout.rowHeight);
    QToolTip::showText(event.globalPos(), text, viewport(), cell);
    return true;
}
