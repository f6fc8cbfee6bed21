#pragma once
// Caret and selection of a hex view in byte terms: the caret cell, its pane and nibble, and
// the selection's anchor and caret ends, kept widened to whole units. The document moves it
// and tells the view.

#include <QtGlobal>

class HexCaret {
public:
    qint64 cell() const { return m_cell; } // 0..dataLength() (the append cell in insert mode)
    bool inCharPane() const { return m_inCharPane; }
    bool onLowNibble() const { return m_lowNibble; } // on the second hex digit of its byte
    // The caret's byte: the cell clamped to the data, 0 when empty.
    qint64 position(qint64 dataLength) const;

    bool hasSelection() const { return m_hasSelection; }
    qint64 selectionStart() const { return m_hasSelection ? m_anchor : -1; } // the anchor end
    qint64 selectionEnd() const { return m_hasSelection ? m_end : -1; }      // the caret end
    qint64 selectionLength() const;                                          // 0 without selection
    qint64 selectionLow() const;  // smaller end (widened), -1 without selection
    qint64 selectionHigh() const; // larger end (widened), -1 without selection
    bool isSelected(qint64 index) const;

    // Puts the caret on `cell`; the low nibble exists only in the hex pane.
    void moveTo(qint64 cell, bool lowNibble = false);
    void setCell(qint64 cell) { m_cell = cell; }
    void setLowNibble(bool on) { m_lowNibble = on; }
    void setInCharPane(bool on); // back on the high nibble
    // Keeps the cell within 0..maxCell and drops a selection that reaches past the data.
    void clamp(qint64 maxCell, qint64 dataLength);

    // Selects from `anchor` to `end`, both clamped to the data and widened outward to whole
    // units of `unit` bytes; nothing is selected in empty data.
    void select(qint64 anchor, qint64 end, qint64 dataLength, int unit);
    // Takes the ends as they are (a paste selects exactly the pasted bytes; undo puts back
    // what it recorded).
    void setSelection(bool has, qint64 anchor, qint64 end);
    void dropSelection() { setSelection(false, -1, -1); }

    // First byte of the unit holding `index`.
    static qint64 unitStart(qint64 index, int unit) { return index - index % unit; }

private:
    qint64 m_cell = 0;
    bool m_inCharPane = false;
    bool m_lowNibble = false;
    bool m_hasSelection = false;
    qint64 m_anchor = -1;
    qint64 m_end = -1;
};
