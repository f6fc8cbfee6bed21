/*
 * Serves the row painter from a shared document, reading bytes and marks from its model, but with
 * a caret of its own. The connection made in the constructor hands each change to follow(), which
 * shifts that caret and selection; every path that moves the caret ends in clamp().
 */
#include "hexview/hexsharedview.h"

#include "hexview/hexbytemodel.h"

#include <algorithm>

HexSharedView::HexSharedView(const HexDocument& document)
    : m_document(document)
    , m_following(QObject::connect(&document, &HexDocument::dataChanged,
                                   [this](const HexChange& change) { follow(change); })) {}

HexSharedView::~HexSharedView() {
    // The connected lambda holds this view's address and the document outlives the view, so a
    // connection left in place would call into a destroyed object.
    QObject::disconnect(m_following);
}

qint64 HexSharedView::dataLength() const {
    return m_document.model().length();
}

void HexSharedView::readBytes(void* dest, qint64 index, qint64 count) const {
    m_document.model().read(dest, index, count);
}

HexChangeMarks::Spans HexSharedView::marks(qint64 first, qint64 count) const {
    return m_document.model().marks().slice(first, count);
}

void HexSharedView::setCaret(qint64 cell) {
    m_caret.dropSelection();
    m_caret.moveTo(cell);
    clamp();
}

void HexSharedView::select(qint64 anchor, qint64 end) {
    m_caret.moveTo(end);
    m_caret.select(anchor, end, dataLength(), display().bytesPerUnit());
    clamp();
}

void HexSharedView::follow(const HexChange& change) {
    // An overwrite in place moved nothing.
    if (!change.inPlace()) {
        const qint64 end = change.position + change.removed;
        const qint64 delta = change.inserted - change.removed;
        const qint64 cell = m_caret.cell();
        // With 4 bytes at 10 replaced by 1, end is 14 and delta -3: a caret at 20 goes to 17, one
        // at 12 to 10.
        if (cell >= end)
            m_caret.moveTo(cell + delta, m_caret.onLowNibble());
        else if (cell >= change.position)
            m_caret.moveTo(change.position);
        if (m_caret.hasSelection()) {
            const qint64 low = m_caret.selectionLow();
            const qint64 high = m_caret.selectionHigh();
            if (low >= end)
                m_caret.setSelection(true, m_caret.selectionStart() + delta, m_caret.selectionEnd() + delta);
            else if (high >= change.position)
                m_caret.dropSelection();
        }
    }
    clamp();
}

void HexSharedView::clamp() {
    const qint64 length = dataLength();
    // Insert mode lets the caret stand just past the last byte; otherwise it stops on that byte,
    // or at 0 when there is none.
    m_caret.clamp(isInsertMode() ? length : std::max<qint64>(length - 1, 0), length);
}
