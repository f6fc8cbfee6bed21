// The document's side of its edits: each goes to the byte model's writer as one description,
// and the view hears what changed.

#include "hexview/hexbytemodel.h"
#include "hexview/hexdocument.h"

#include <algorithm>
#include <utility>

HexChange HexDocument::record(const HexEdit& edit, const QString& description, const HexViewState& before) {
    const HexChange change = m_model->record(edit, description, before);
    // Set at once: the next step of a Replace All records this one's state as its before.
    if (writeModified(true)) m_modifiedUntold = true;
    return change;
}

void HexDocument::finishEdit(const HexChange& change, bool scroll) {
    const bool flipped = writeModified(true) || std::exchange(m_modifiedUntold, false);
    forgetFileExists();
    clampCaret();
    emit dataChanged(change);
    noteLayout();
    // The marks an edit sets lie in the bytes the change names, and an append stream must
    // not repaint the whole view for each burst: a state only when the flag flipped.
    emit caretChanged(scroll);
    if (flipped) emit stateChanged(HexState::Modified);
}

void HexDocument::undo() {
    const auto replay = m_model->undo(captureState());
    if (!replay) return;
    forgetFileExists();
    emit dataChanged(replay->change);
    restoreState(replay->state);
}

void HexDocument::redo() {
    const auto replay = m_model->redo();
    if (!replay) return;
    forgetFileExists();
    emit dataChanged(replay->change);
    restoreState(replay->state);
}

// ---- raw access for the table editor: no undo, no change marks of their own

void HexDocument::setDataLength(qint64 length) {
    length = std::max<qint64>(length, 0);
    const qint64 old = dataLength();
    if (length == old) return;
    // Recorded steps refer to positions of the old length; they cannot be replayed.
    m_model->clearUndo();
    HexEdit edit;
    edit.position = std::min(old, length);
    edit.removed = std::max<qint64>(old - length, 0);
    edit.count = std::max<qint64>(length - old, 0);
    const HexChange change = m_model->changeOf(edit);
    m_model->apply(edit, false);
    forgetFileExists();
    clampCaret();
    emit dataChanged(change);
    noteLayout();
    emit caretChanged(false);
}

void HexDocument::writeRaw(qint64 index, const void* data, qint64 count) {
    if (index < 0 || count <= 0 || index >= dataLength()) return;
    count = std::min(count, dataLength() - index);
    HexEdit edit;
    edit.position = index;
    edit.removed = edit.count = count;
    edit.data = static_cast<const uint8_t*>(data);
    edit.marks = m_model->marks().slice(index, count);
    const HexChange change = m_model->changeOf(edit);
    m_model->apply(edit, false);
    emit dataChanged(change);
}
