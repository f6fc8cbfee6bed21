#pragma once
// Undo history of a HexDocument: steps that record only what they need to be reverted,
// bounded by MaxUndo, and the single redo step.

#include "hexview/hexedit.h"
#include "hexview/translation.h"

#include <QByteArray>
#include <QString>
#include <deque>
#include <optional>

// The view state an undo step puts back. The flags sit together: every step keeps two of
// these, and a Replace All records a million steps.
struct HexViewState {
    qint64 caretCell = 0;
    qint64 selectionAnchor = -1;
    qint64 selectionEnd = -1;
    int bytesPerUnit = 1;
    THexTranslationKind translation = tkAsIs;
    bool caretInCharPane = false;
    bool caretLowNibble = false;
    bool hasSelection = false;
    bool modified = false;
    bool insertMode = true;
    bool unicodeChars = false;
    bool unicodeBigEndian = false;
};

struct HexUndoStep {
    // Applied by the document's writer, takes the change back; as the redo step, makes it
    // again. An append's step keeps only a length: its bytes stay in the document.
    HexEdit edit;
    QString description;
    HexViewState before; // restored by undo
    HexViewState after;  // restored by redo

    // Fixed cost charged per step on top of its recorded bytes.
    static constexpr qint64 Overhead = 64;
    qint64 cost() const { return Overhead + edit.recordedBytes(); }
};

class HexUndoStack {
public:
    bool canUndo() const { return !m_steps.empty(); }
    bool canRedo() const { return m_redo.has_value(); }
    const HexUndoStep& top() const { return m_steps.back(); }
    qint64 accountedBytes() const { return m_accounted; }
    int stepCount() const { return int(m_steps.size()); }

    // A new change, written where it lies (a step is large and Replace All writes a million):
    // emplace() adds an empty step on top for the caller to fill; commit() then records it,
    // drops the redo step and trims to maxBytes (the newest step always stays), or discard()
    // takes it off again with nothing else changed.
    HexUndoStep& emplace() { return m_steps.emplace_back(); }
    void commit(qint64 maxBytes);
    void discard() { m_steps.pop_back(); }
    HexUndoStep takeTop();
    void setRedo(HexUndoStep&& step) { m_redo = std::move(step); }
    HexUndoStep takeRedo();
    // After a redo the step is undoable again; the redo slot is already empty.
    void pushBack(HexUndoStep&& step, qint64 maxBytes);
    void trim(qint64 maxBytes);
    void clear();

private:
    std::deque<HexUndoStep> m_steps;
    std::optional<HexUndoStep> m_redo;
    qint64 m_accounted = 0;
};
