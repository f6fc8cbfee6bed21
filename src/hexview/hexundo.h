#pragma once
// Undo history of a HexDocument: steps that record only what they need to be reverted,
// bounded by MaxUndo, and the single redo step.

#include "hexview/hexedit.h"
#include "hexview/translation.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <new>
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
    HexUndoStack() = default;
    HexUndoStack(const HexUndoStack&) = delete;
    HexUndoStack& operator=(const HexUndoStack&) = delete;
    ~HexUndoStack() { clear(); }

    bool canUndo() const { return m_count > 0; }
    bool canRedo() const { return m_redo.has_value(); }
    const HexUndoStep& top() const { return at(m_count - 1); }
    qint64 accountedBytes() const { return m_accounted; }
    int stepCount() const { return int(m_count); }

    // A new change, written where it lies (a step is large and Replace All writes a million):
    // emplace() adds an empty step on top for the caller to fill; commit() then records it,
    // drops the redo step and trims to maxBytes (the newest step always stays), or discard()
    // takes it off again with nothing else changed.
    HexUndoStep& emplace();
    void commit(qint64 maxBytes);
    void discard() { popBack(); }
    HexUndoStep takeTop();
    void setRedo(HexUndoStep&& step) { m_redo = std::move(step); }
    HexUndoStep takeRedo();
    // After a redo the step is undoable again; the redo slot is already empty.
    void pushBack(HexUndoStep&& step, qint64 maxBytes);
    void trim(qint64 maxBytes);
    void clear();

private:
    // The steps lie in a ring, oldest first from m_head, its size a power of two. A full
    // history drops its oldest step for each new one, which takes that place: Replace All
    // allocates nothing per step and walks the ring in the order it lies in memory.
    struct Slot {
        alignas(HexUndoStep) unsigned char bytes[sizeof(HexUndoStep)];
    };
    unsigned char* storage(size_t i) const { return m_ring[(m_head + i) & (m_capacity - 1)].bytes; }
    HexUndoStep& at(size_t i) { return *std::launder(reinterpret_cast<HexUndoStep*>(storage(i))); }
    const HexUndoStep& at(size_t i) const { return *std::launder(reinterpret_cast<const HexUndoStep*>(storage(i))); }
    void popFront();
    void popBack();
    void reallocate(size_t capacity);
    // A ring far larger than the history gives memory back, half at a time as new steps
    // come (not while undoing: that would move the steps left at every halving).
    void shrinkIfSparse();

    std::unique_ptr<Slot[]> m_ring;
    size_t m_capacity = 0;
    size_t m_head = 0;
    size_t m_count = 0;
    std::optional<HexUndoStep> m_redo;
    qint64 m_accounted = 0;
};
