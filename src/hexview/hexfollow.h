#pragma once
// Whether a view follows the data appended at its end. While it follows, received bytes put
// the caret on the first of them and select them, so the view scrolls to them; otherwise
// they are only appended and the caret, the selection and the scroll position stay where
// the user left them. The view tells what happened and the rule here decides:
// - the user moved the view (scroll bar, wheel): it follows when the last byte is in view;
// - the caret or the selection moved (keys, mouse, Goto, Find, Undo, following itself): it
//   follows when they reach the last byte or the cell behind it.
// Following never decides what is recorded: the bytes are appended either way.

#include "hexview/hexcaret.h"

#include <QtGlobal>
#include <algorithm>

class HexFollow {
public:
    bool isFollowing() const { return m_following; }
    // A panel that shows something else (a row clicked there) stops it; true follows again.
    // A caret move decides anew, so a panel that moves the caret stops following after it.
    void setFollowing(bool on) { m_following = on; }

    void viewMoved(qint64 topRow, qint64 visibleRows, qint64 dataLength, int bytesPerRow) {
        m_following = endInView(topRow, visibleRows, dataLength, bytesPerRow);
    }
    void caretMoved(const HexCaret& caret, qint64 dataLength) { m_following = atEnd(caret, dataLength); }

    static bool endInView(qint64 topRow, qint64 visibleRows, qint64 dataLength, int bytesPerRow) {
        const qint64 lastRow = std::max<qint64>(0, dataLength - 1) / bytesPerRow;
        return lastRow < topRow + visibleRows;
    }
    // Received bytes leave the caret on their first byte and the selection on their last, so
    // following keeps itself going.
    static bool atEnd(const HexCaret& caret, qint64 dataLength) {
        const qint64 last = dataLength - 1;
        return caret.cell() >= last || caret.selectionHigh() >= last;
    }

private:
    bool m_following = true;
};
