// The one writer of a document's bytes, change marks and arrival times, and the undo history
// built from what it returns: every edit, undo and redo is an HexEdit applied here.

#include "hexview/hexbytestore.h"
#include "hexview/hexdocument.h"
#include "hexview/hexundo.h"

#include <algorithm>
#include <cstring>

namespace {

// Eight lookups per word: one load and one store instead of eight of each.
void mapBytes(uint8_t* data, qint64 count, const std::array<uint8_t, 256>& table) {
    qint64 i = 0;
    for (; i + 8 <= count; i += 8) {
        uint64_t word;
        std::memcpy(&word, data + i, 8);
        uint64_t mapped = 0;
        for (int k = 0; k < 8; ++k)
            mapped |= uint64_t(table[(word >> (8 * k)) & 0xFF]) << (8 * k);
        std::memcpy(data + i, &mapped, 8);
    }
    for (; i < count; ++i)
        data[i] = table[data[i]];
}

} // namespace

HexChange HexDocument::changeOf(const HexEdit& edit) const {
    const qint64 pos = edit.position;
    const qint64 tail = dataLength() - pos;
    switch (edit.kind) {
    case HexEdit::Splice:
        return {pos, edit.removed, edit.count};
    case HexEdit::Map:
        return {pos, edit.removed, edit.removed};
    case HexEdit::InsertNibble:
        return {pos, tail, tail + 1};
    case HexEdit::UninsertNibble:
        return {pos, tail, tail - 1};
    case HexEdit::DeleteNibble:
    case HexEdit::UndeleteNibble:
        break;
    }
    return {pos, tail, tail};
}

HexEdit HexDocument::apply(const HexEdit& edit, bool keepOldBytes) {
    const qint64 pos = edit.position;
    HexEdit back;
    back.position = pos;
    back.highNibble = edit.highNibble;
    switch (edit.kind) {
    case HexEdit::Splice:
    case HexEdit::Map:
        back.kind = HexEdit::Splice;
        back.removed = edit.factsInserted();
        back.count = edit.removed;
        if (keepOldBytes && edit.removed > 0) back.kept = bytes(pos, edit.removed);
        if (edit.kind == HexEdit::Splice) {
            m_store->splice(pos, edit.removed, edit.newBytes(), edit.count);
            break;
        }
        // Mapped where they lie: the run before the gap, then the run behind it.
        for (qint64 index = pos, left = edit.removed; left > 0;) {
            qint64 available = 0;
            uint8_t* run = m_store->contiguous(index, &available);
            const qint64 n = std::min(available, left);
            mapBytes(run, n, *edit.table);
            index += n;
            left -= n;
        }
        break;
    case HexEdit::InsertNibble:
        back.kind = HexEdit::UninsertNibble;
        shiftNibbles(pos, edit.highNibble, true);
        break;
    case HexEdit::UninsertNibble:
        back.kind = HexEdit::InsertNibble;
        shiftNibbles(pos, edit.highNibble, false);
        m_store->resize(dataLength() - 1);
        break;
    case HexEdit::DeleteNibble:
        back.kind = HexEdit::UndeleteNibble;
        back.oldByte = m_store->at(pos);
        shiftNibbles(pos, edit.highNibble, false);
        break;
    case HexEdit::UndeleteNibble:
        back.kind = HexEdit::DeleteNibble;
        shiftNibbles(pos, edit.highNibble, true);
        m_store->resize(dataLength() - 1);
        m_store->setByte(pos, edit.oldByte);
        break;
    }
    const qint64 out = edit.factsRemoved();
    const qint64 in = edit.factsInserted();
    back.times = exchangeTimes(pos, out, in, edit.times);
    // Converted bytes keep their marks.
    back.marks = edit.kind == HexEdit::Map ? m_marks->slice(pos, out) : m_marks->exchange(pos, out, in, edit.marks);
    return back;
}

HexChunkTimes::Slice HexDocument::exchangeTimes(qint64 pos, qint64 removed, qint64 inserted,
                                                const HexChunkTimes::Slice& times) {
    if (removed == 0 && pos >= m_times->length()) {
        // At the end: runs of one time each; whatever the slice does not cover stays untimed.
        qint64 covered = 0;
        const auto& runs = times.records;
        for (std::size_t i = 0; i < runs.size() && covered < inserted; ++i) {
            const qint64 end = i + 1 < runs.size() ? runs[i + 1].offset : times.length;
            const qint64 n = std::min(end, inserted) - runs[i].offset;
            if (n <= 0) continue;
            m_times->append(n, runs[i].time);
            covered = runs[i].offset + n;
        }
        m_times->append(inserted - covered, HexChunkTimes::NoTime);
        return {};
    }
    if (times.records.empty()) {
        HexChunkTimes::Slice untimed;
        untimed.length = inserted;
        return m_times->exchange(pos, removed, untimed);
    }
    return m_times->exchange(pos, removed, times);
}

HexChange HexDocument::record(const HexEdit& edit, const QString& description, const HexViewState& before) {
    const HexChange change = changeOf(edit);
    HexUndoStep step;
    step.edit = apply(edit, true);
    step.description = description;
    step.before = before;
    m_undo->push(std::move(step), m_maxUndo);
    m_modified = true;
    return change;
}

void HexDocument::finishEdit(const HexChange& change, bool scroll) {
    m_modified = true;
    clampCaret();
    emit dataChanged(change);
    noteLayout();
    // No stateChanged: the marks an edit sets lie in the bytes the change names, and an
    // append stream must not repaint the whole view for each chunk.
    emit caretChanged(scroll);
}

void HexDocument::undo() {
    if (!m_undo->canUndo()) return;
    HexUndoStep step = m_undo->takeTop();
    step.after = captureState();
    const HexChange change = changeOf(step.edit);
    step.edit = apply(step.edit, true);
    const HexViewState before = step.before;
    m_undo->setRedo(std::move(step));
    emit dataChanged(change);
    restoreState(before);
}

void HexDocument::redo() {
    if (!m_undo->canRedo()) return;
    HexUndoStep step = m_undo->takeRedo();
    const HexChange change = changeOf(step.edit);
    step.edit = apply(step.edit, true);
    const HexViewState after = step.after;
    m_undo->pushBack(std::move(step), m_maxUndo);
    emit dataChanged(change);
    restoreState(after);
}

// ---- raw access for the table editor: no undo, no change marks of their own

void HexDocument::setDataLength(qint64 length) {
    length = std::max<qint64>(length, 0);
    const qint64 old = dataLength();
    if (length == old) return;
    // Recorded steps refer to positions of the old length; they cannot be replayed.
    m_undo->clear();
    HexEdit edit;
    edit.position = std::min(old, length);
    edit.removed = std::max<qint64>(old - length, 0);
    edit.count = std::max<qint64>(length - old, 0);
    const HexChange change = changeOf(edit);
    apply(edit, false);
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
    edit.marks = m_marks->slice(index, count);
    const HexChange change = changeOf(edit);
    apply(edit, false);
    emit dataChanged(change);
}
