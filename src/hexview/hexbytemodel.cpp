// The byte model: one writer of bytes, marks and times, and the undo history it fills.

#include "hexview/hexbytemodel.h"

#include "hexview/hexbytestore.h"

#include <algorithm>
#include <cstring>

namespace {

// Eight lookups per word: one load and one store instead of eight of each.
void mapBytes(uint8_t* data, qint64 count, const std::array<uint8_t, 256>& table) {
    // The shift that takes byte k out of the word also puts its mapped value back, so the result
    // is the same in either byte order. memcpy lets data start at any alignment.
    qint64 i = 0;
    for (; i + 8 <= count; i += 8) {
        uint64_t word;
        std::memcpy(&word, data + i, 8);
        uint64_t mapped = 0;
        for (int k = 0; k < 8; ++k)
            mapped |= uint64_t(table[(word >> (8 * k)) & 0xFF]) << (8 * k);
        std::memcpy(data + i, &mapped, 8);
    }
    // The up to 7 bytes that fill no whole word: a count of 19 maps 16 by words and 3 here.
    for (; i < count; ++i)
        data[i] = table[data[i]];
}

// The same, keeping the old bytes in `kept` on the way: one pass over the data, not two.
void mapBytesKeeping(uint8_t* data, uint8_t* kept, qint64 count, const std::array<uint8_t, 256>& table) {
    // kept needs room for count bytes. Each old word or byte goes there before its mapped value
    // overwrites it in data.
    qint64 i = 0;
    for (; i + 8 <= count; i += 8) {
        uint64_t word;
        std::memcpy(&word, data + i, 8);
        std::memcpy(kept + i, &word, 8);
        uint64_t mapped = 0;
        for (int k = 0; k < 8; ++k)
            mapped |= uint64_t(table[(word >> (8 * k)) & 0xFF]) << (8 * k);
        std::memcpy(data + i, &mapped, 8);
    }
    for (; i < count; ++i) {
        kept[i] = data[i];
        data[i] = table[data[i]];
    }
}

} // namespace

// Must run before apply(), since the tail is measured with the length before the edit. A nibble
// edit shifts everything behind it, so its change reaches to the end: InsertNibble at 4 in 10
// bytes gives {4, 6, 7}.
HexChange HexByteModel::changeOf(const HexEdit& edit) const {
    const qint64 pos = edit.position;
    const qint64 tail = length() - pos;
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
    // Both kinds end with the length they began with: a deleted nibble leaves a zero nibble at the
    // end, and undeleting drops the byte it added.
    return {pos, tail, tail};
}

HexEdit HexByteModel::apply(const HexEdit& edit, bool keepOldBytes) {
    HexEdit back;
    apply(edit, keepOldBytes, back);
    return back;
}

// Carries out edit and fills back with the edit that reverses it. The two must be different
// objects, because edit is still read after back has been partly written. Old bytes, times and
// marks are each taken out on the way, so applying back returns the next inverse.
void HexByteModel::apply(const HexEdit& edit, bool keepOldBytes, HexEdit& back) {
    const qint64 pos = edit.position;
    back.position = pos;
    back.highNibble = edit.highNibble;
    switch (edit.kind) {
    case HexEdit::Splice:
    case HexEdit::Map: {
        // A Map is also undone by a Splice of the old bytes: a table may send two values to one,
        // so no reverse table need exist.
        back.kind = HexEdit::Splice;
        back.removed = edit.factsInserted();
        back.count = edit.removed;
        uint8_t* keptWhileMapping = nullptr;
        if (keepOldBytes && edit.removed > 0) {
            // Clamped so that no byte outside the document is read. A clipped range makes kept
            // shorter than edit.removed, and the mapping loop may then not write to it.
            const qint64 from = std::clamp<qint64>(pos, 0, length());
            const qint64 count = std::clamp<qint64>(edit.removed, 0, length() - from);
            uint8_t* kept = back.kept.resize(count);
            // A replacement's few bytes byte by byte: a call per edit costs Replace All more.
            if (edit.kind == HexEdit::Map && count == edit.removed)
                keptWhileMapping = kept;
            else if (count <= HexKeptBytes::InPlace)
                for (qint64 i = 0; i < count; ++i)
                    kept[i] = m_store->at(from + i);
            else
                m_store->read(kept, from, count);
        }
        if (edit.kind == HexEdit::Splice) {
            m_store->splice(pos, edit.removed, edit.newBytes(), edit.count);
            break;
        }
        // Mapped where they lie: the run before the gap, then the run behind it.
        for (qint64 index = pos, left = edit.removed; left > 0;) {
            // With the gap after byte 6, mapping 5 bytes from 4 takes 2 in the first round and 3
            // in the second.
            qint64 available = 0;
            uint8_t* run = m_store->contiguous(index, &available);
            const qint64 n = std::min(available, left);
            if (keptWhileMapping) {
                mapBytesKeeping(run, keptWhileMapping, n, *edit.table);
                keptWhileMapping += n;
            } else {
                mapBytes(run, n, *edit.table);
            }
            index += n;
            left -= n;
        }
        break;
    }
    case HexEdit::InsertNibble:
        back.kind = HexEdit::UninsertNibble;
        shiftNibbles(pos, edit.highNibble, true);
        break;
    case HexEdit::UninsertNibble:
        back.kind = HexEdit::InsertNibble;
        shiftNibbles(pos, edit.highNibble, false);
        // Shifting back leaves the byte that the insertion added at the end, and it goes here: 0A
        // BC D0 becomes AB CD 00, then AB CD.
        m_store->resize(length() - 1);
        break;
    case HexEdit::DeleteNibble:
        back.kind = HexEdit::UndeleteNibble;
        // Read before the shift, which loses one of its nibbles for good. Undoing needs the whole
        // byte.
        back.oldByte = m_store->at(pos);
        shiftNibbles(pos, edit.highNibble, false);
        break;
    case HexEdit::UndeleteNibble:
        back.kind = HexEdit::DeleteNibble;
        shiftNibbles(pos, edit.highNibble, true);
        m_store->resize(length() - 1);
        // The shift reopens the place but cannot know the lost nibble: AB CD EF without its first
        // nibble is BC DE F0, shifting back gives 0B CD EF, and the old byte makes that AB CD EF.
        m_store->setByte(pos, edit.oldByte);
        break;
    }
    const qint64 out = edit.factsRemoved();
    const qint64 in = edit.factsInserted();
    // With timesFrom set, this edit just reads its old times and leaves the record as it is; in a
    // pass the new ones go in at finish(). The offset counts in the old record, so it can differ
    // from pos: once 2 bytes became 5, a match found at 10 is written at 13.
    if (edit.timesFrom >= 0)
        back.times = m_timesOfEvery ? m_timesOfEvery->take(edit.timesFrom) : m_times->slice(edit.timesFrom, out);
    else {
        Q_ASSERT(!m_timesOfEvery); // the pass reads the record as it was
        back.times = exchangeTimes(pos, out, in, edit.times);
    }
    // Converted bytes keep their marks.
    back.marks = edit.kind == HexEdit::Map ? m_marks->slice(pos, out) : m_marks->exchange(pos, out, in, edit.marks);
    // The history is checked by record(), undo() and redo(): a step being written is not
    // counted yet.
    checkFacts();
}

void HexByteModel::checkFacts() const {
    // During a pass the time record keeps its old length until finish(), so the lengths may differ
    // until then.
    Q_ASSERT(m_timesOfEvery || m_times->length() == length());
    Q_ASSERT(m_marks->end() <= length());
}

void HexByteModel::checkInvariants() const {
    checkFacts();
    // A single step may exceed the limit.
    Q_ASSERT(m_undo->stepCount() <= 1 || m_undo->accountedBytes() <= m_maxUndo);
}

// Keeps the time record as long as the bytes: removed times go out and times for exactly inserted
// bytes must come in. Returns the times taken out.
HexArrivalTimes::Slice HexByteModel::exchangeTimes(qint64 pos, qint64 removed, qint64 inserted,
                                                HexArrivalTimes::SliceView times) {
    if (removed == 0 && pos >= m_times->length()) {
        // At the end: runs of one time each; whatever the slice does not cover stays untimed.
        qint64 covered = 0;
        const auto& runs = times.records;
        for (std::size_t i = 0; i < runs.size() && covered < inserted; ++i) {
            // A run ends where the next begins, the last one at the slice's length. Runs at 0 and
            // 4 in a slice of 10, with 6 bytes inserted, append 4 and then 2.
            const qint64 end = i + 1 < runs.size() ? runs[i + 1].offset : times.length;
            const qint64 n = std::min(end, inserted) - runs[i].offset;
            if (n <= 0) continue;
            m_times->append(n, runs[i].time, runs[i].span, runs[i].origin);
            covered = runs[i].offset + n;
        }
        m_times->append(inserted - covered, HexArrivalTimes::NoTime);
        return {};
    }
    // An edit without times may carry a length of 0, so the length comes from inserted. Otherwise
    // the new bytes would be missing from the record.
    if (times.records.empty()) {
        HexArrivalTimes::Slice untimed;
        untimed.length = inserted;
        return m_times->exchange(pos, removed, untimed);
    }
    return m_times->exchange(pos, removed, times);
}

// Moves everything from the given nibble of pos to the end by half a byte. Inserting adds a byte
// first and leaves a zero nibble at the place: AB CD 00 becomes 0A BC D0 for the high nibble, A0
// BC D0 for the low one.
void HexByteModel::shiftNibbles(qint64 pos, bool highNibble, bool insert) {
    // Works on one contiguous run; moving the gap to the end costs no more than the shift.
    if (insert) m_store->append(nullptr, 1);
    const qint64 length = this->length();
    uint8_t* p = m_store->linearize();
    if (insert) {
        // From the end backwards, since each byte needs the low nibble its left neighbour had
        // before the shift.
        for (qint64 j = length - 1; j > pos; --j)
            p[j] = uint8_t((p[j - 1] & 0x0F) << 4 | p[j] >> 4);
        p[pos] = highNibble ? uint8_t(p[pos] >> 4) : uint8_t(p[pos] & 0xF0);
    } else {
        const uint8_t next = pos + 1 < length ? uint8_t(p[pos + 1] >> 4) : 0;
        p[pos] = highNibble ? uint8_t((p[pos] & 0x0F) << 4 | next) : uint8_t((p[pos] & 0xF0) | next);
        // Forwards here, since each byte takes the high nibble of a right neighbour not yet
        // shifted; the last byte gets zero.
        for (qint64 j = pos + 1; j < length; ++j)
            p[j] = uint8_t((p[j] & 0x0F) << 4 | (j + 1 < length ? p[j + 1] >> 4 : 0));
    }
}

HexByteModel::HexByteModel()
    : m_store(std::make_unique<HexByteStore>())
    , m_undo(std::make_unique<HexUndoStack>())
    , m_marks(std::make_unique<HexChangeMarks>())
    , m_times(std::make_unique<HexArrivalTimes>())
    , m_maxUndo(DefaultMaxUndo) {}

HexByteModel::~HexByteModel() = default;

void HexByteModel::read(void* dest, qint64 index, qint64 count) const {
    m_store->read(dest, index, count);
}

QByteArray HexByteModel::bytes(qint64 index, qint64 count) const {
    // A range past the end is cut, not refused: 5 bytes from 8 in a document of 10 give 2. The
    // clamped count also ensures that read() fills the whole uninitialized array.
    index = std::clamp<qint64>(index, 0, length());
    count = std::clamp<qint64>(count, 0, length() - index);
    QByteArray result(count, Qt::Uninitialized);
    m_store->read(result.data(), index, count);
    return result;
}

HexChange HexByteModel::record(const HexEdit& edit, const QString& description, const HexViewState& before) {
    const HexChange change = changeOf(edit);
    // Written in place: a step is large, and Replace All records a million of them.
    HexUndoStep& step = m_undo->emplace();
    try {
        apply(edit, true, step.edit);
    } catch (...) {
        // Takes the half-written step off the history again, so undo never meets it.
        m_undo->discard();
        throw;
    }
    step.description = description;
    step.before = before;
    // Committed after the step is filled, so that its full size counts against the limit.
    m_undo->commit(m_maxUndo);
    checkInvariants();
    return change;
}

QString HexByteModel::undoDescription() const {
    return m_undo->canUndo() ? m_undo->top().description : QStringLiteral("No Undo");
}

std::optional<HexByteModel::Replay> HexByteModel::undo(const HexViewState& now) {
    if (!m_undo->canUndo()) return std::nullopt;
    HexUndoStep step = m_undo->takeTop();
    step.after = now;
    const HexChange change = changeOf(step.edit);
    // The step now holds the edit that redoes it. The same object moves between undo and redo, its
    // edit reversed each time.
    step.edit = apply(step.edit, true);
    const HexViewState before = step.before;
    m_undo->setRedo(std::move(step));
    checkInvariants();
    return Replay{change, before};
}

std::optional<HexByteModel::Replay> HexByteModel::redo() {
    if (!m_undo->canRedo()) return std::nullopt;
    HexUndoStep step = m_undo->takeRedo();
    const HexChange change = changeOf(step.edit);
    step.edit = apply(step.edit, true);
    const HexViewState after = step.after;
    m_undo->pushBack(std::move(step), m_maxUndo);
    checkInvariants();
    return Replay{change, after};
}

// Until finishTimesOfEvery(), every edit must set timesFrom, rising from match to match, because
// the pass walks the unchanged record once.
void HexByteModel::beginTimesOfEvery(qint64 oldLength, qint64 newLength) {
    m_timesOfEvery.emplace(m_times->replaceEvery(oldLength, newLength));
}

void HexByteModel::finishTimesOfEvery() {
    if (!m_timesOfEvery) return;
    m_timesOfEvery->finish();
    // Ended before the check, which then compares the lengths again.
    m_timesOfEvery.reset();
    checkInvariants();
}

void HexByteModel::setMaxUndo(qint64 bytes) {
    m_maxUndo = std::max<qint64>(bytes, 0);
    m_undo->trim(m_maxUndo);
    checkInvariants();
}

void HexByteModel::clearUndo() {
    m_undo->clear();
    checkInvariants();
}

void HexByteModel::setMarked(qint64 index, bool marked) {
    if (marked)
        m_marks->mark(index, 1);
    else
        m_marks->unmark(index, 1);
    checkInvariants();
}

void HexByteModel::clearMarks() {
    m_marks->clear();
    checkInvariants();
}

void HexByteModel::clear() {
    m_store->clear();
    m_undo->clear();
    m_marks->clear();
    m_times->clear();
    checkInvariants();
}

void HexByteModel::adoptLoaded(std::unique_ptr<HexByteStore> loaded,
                               const std::optional<HexArrivalTimes::Slice>& fileTimes) {
    const qint64 fileLength = loaded->size();
    const qint64 arrived = m_store->size();
    if (arrived > 0) {
        // Bytes that arrived during loading go behind the file: with 100 loaded and 20 received,
        // they land at 100 to 119. They must be copied before m_store is replaced.
        loaded->append(nullptr, arrived);
        m_store->read(loaded->linearize() + fileLength, 0, arrived);
    }
    m_store = std::move(loaded);
    // The file's bytes have the times saved with them, if those still fit, or none; bytes
    // received meanwhile keep theirs.
    if (fileTimes)
        m_times->exchange(0, 0, *fileTimes);
    else
        m_times->insert(0, fileLength);
    m_marks->clear();
    // The old steps hold positions from before the file was put in front, so they no longer fit.
    m_undo->clear();
    if (arrived > 0) m_marks->mark(fileLength, arrived);
    checkInvariants();
}
