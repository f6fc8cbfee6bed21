#include "hexview/hexarrivaltimes.h"

#include <algorithm>
#include <chrono>

namespace {

// Hands a replacement slice's records to `add` with document offsets from `pos`, checked:
// rising offsets inside the slice, untimed where it has no record; an untimed run has no span
// and no origin.
template <typename Add>
void addReplacement(const HexArrivalTimes::SliceView& replacement, qint64 pos, qint64 newLength, Add&& add) {
    using T = HexArrivalTimes;
    qint64 previous = -1;
    for (const HexArrivalTimes::Record& r : replacement.records) {
        if (r.offset <= previous || r.offset >= newLength) continue;
        if (previous < 0 && r.offset > 0) add(pos, T::NoTime, 0, T::NoOrigin);
        const bool timed = r.time != T::NoTime;
        add(pos + r.offset, r.time, timed ? r.span : 0, timed ? r.origin : T::NoOrigin);
        previous = r.offset;
    }
    if (previous < 0 && newLength > 0) add(pos, T::NoTime, 0, T::NoOrigin);
}

} // namespace

HexArrivalTimes::Slice HexArrivalTimes::Slice::untimed(qint64 length) {
    Slice slice;
    if (length > 0) {
        slice.records.push_back({0, NoTime});
        slice.length = length;
    }
    return slice;
}

void HexArrivalTimes::clear(qint64 documentLength) {
    const CheckOnExit check{*this};
    m_blocks.clear();
    m_blocks.shrink_to_fit();
    m_shiftFrom = 0;
    m_shift = 0;
    m_length = 0;
    if (documentLength > 0) {
        m_blocks.push_back({0, {{0, 0, NoTime, NoOrigin}}});
        m_length = documentLength;
    }
}

void HexArrivalTimes::append(qint64 count, qint64 time, qint64 span, qint64 origin) {
    const CheckOnExit check{*this};
    if (count <= 0) return;
    if (time == NoTime) {
        span = 0;
        origin = NoOrigin;
    }
    origin = std::clamp(origin, NoOrigin, LatestOrigin);
    const qsizetype lastIndex = qsizetype(m_blocks.size()) - 1;
    if (!m_blocks.empty()) {
        // The time first: most reads begin a burst of their own.
        Stored& last = m_blocks.back().records.back();
        if (qint64(last.time) == time &&
            continues(baseOf(lastIndex) + last.offset, time, last.origin, m_length, time, origin)) {
            last.span = std::max(quint32(last.span), storedSpan(span));
            m_length += count;
            return;
        }
    }
    if (m_blocks.empty() || qsizetype(m_blocks.back().records.size()) >= m_blockRecords ||
        m_length - baseOf(lastIndex) > MaxSpan) {
        Block block;
        block.records.reserve(size_t(m_blockRecords));
        m_blocks.push_back(std::move(block));
        setBase(qsizetype(m_blocks.size()) - 1, m_length);
    }
    const qint64 base = baseOf(qsizetype(m_blocks.size()) - 1);
    // Written where it lies: a record built on the stack and copied stalls on the copy.
    Stored& stored = m_blocks.back().records.emplace_back();
    stored.offset = quint32(m_length - base);
    stored.span = storedSpan(span);
    stored.time = time;
    stored.origin = origin;
    m_length += count;
}

qint64 HexArrivalTimes::blockEnd(qsizetype block) const {
    return block + 1 < qsizetype(m_blocks.size()) ? baseOf(block + 1) : m_length;
}

// Makes `block` the first one the pending shift applies to, settling the blocks in between.
void HexArrivalTimes::moveShift(qsizetype block) {
    block = std::clamp<qsizetype>(block, 0, qsizetype(m_blocks.size()));
    if (m_shift != 0) {
        for (qsizetype b = m_shiftFrom; b < block; ++b)
            m_blocks[size_t(b)].base += m_shift;
        for (qsizetype b = block; b < m_shiftFrom; ++b)
            m_blocks[size_t(b)].base -= m_shift;
    }
    m_shiftFrom = block;
    if (m_shiftFrom == qsizetype(m_blocks.size())) m_shift = 0;
}

// Moves every block behind `block` by delta.
void HexArrivalTimes::shiftBehind(qsizetype block, qint64 delta) {
    moveShift(block + 1);
    m_shift += delta;
}

// The block holding byte pos (0 <= pos < m_length).
qsizetype HexArrivalTimes::blockAt(qint64 pos, qsizetype hint) const {
    // Edits that walk through the document land in the block of the last edit or the next one.
    for (qsizetype b = hint; b >= 0 && b <= hint + 1 && b < qsizetype(m_blocks.size()); ++b)
        if (baseOf(b) <= pos && pos < blockEnd(b)) return b;
    qsizetype lo = 0, hi = qsizetype(m_blocks.size());
    while (lo < hi) {
        const qsizetype mid = lo + (hi - lo) / 2;
        if (pos < baseOf(mid))
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo - 1;
}

// The record of `block` holding byte pos, which lies in the block.
qsizetype HexArrivalTimes::recordAt(qsizetype blockIndex, qint64 pos) const {
    const Block& block = m_blocks[size_t(blockIndex)];
    const qint64 rel = pos - baseOf(blockIndex);
    const auto it = std::upper_bound(block.records.begin(), block.records.end(), rel,
                                     [](qint64 r, const Stored& rec) { return r < qint64(rec.offset); });
    return qsizetype(it - block.records.begin()) - 1;
}

// Joins the run that ends block-1 with the one that starts `block` when they share a time,
// and the two blocks when they fit in one.
void HexArrivalTimes::fixSeam(qsizetype block) {
    if (block <= 0 || block >= qsizetype(m_blocks.size())) return;
    moveShift(block + 1);
    Block& left = m_blocks[size_t(block) - 1];
    Block& right = m_blocks[size_t(block)];
    const Stored& leftLast = left.records.back();
    const Stored& rightFirst = right.records.front();
    if (continues(left.base + leftLast.offset, leftLast.time, leftLast.origin, right.base, rightFirst.time,
                  rightFirst.origin)) {
        left.records.back().span = std::max(quint32(left.records.back().span), quint32(right.records.front().span));
        if (right.records.size() == 1) {
            m_blocks.erase(m_blocks.begin() + block);
            --m_shiftFrom;
            return;
        }
        const quint32 shift = right.records[1].offset;
        right.base += shift;
        right.records.erase(right.records.begin());
        for (Stored& r : right.records)
            r.offset -= shift;
    }
    const qint64 shift = right.base - left.base;
    // Blocks join only well below the limit: a join at the limit and the split of the next
    // edit nearby each move every later block in the list.
    if (qsizetype(left.records.size() + right.records.size()) <= m_blockRecords - m_blockRecords / 4 &&
        shift + qint64(right.records.back().offset) <= MaxSpan) {
        left.records.reserve(left.records.size() + right.records.size());
        for (const Stored& r : right.records)
            left.records.push_back({quint32(r.offset + shift), r.span, r.time, r.origin});
        m_blocks.erase(m_blocks.begin() + block);
        --m_shiftFrom;
    }
}

// Blocks for records given with document offsets, strictly rising, equal neighbours joined;
// they are filled evenly so that the next edit nearby finds room.
std::vector<HexArrivalTimes::Block> HexArrivalTimes::blocksOf(const std::vector<Record>& records) const {
    std::vector<Block> blocks;
    if (records.empty()) return blocks;
    const size_t count = (records.size() + size_t(m_blockRecords) - 1) / size_t(m_blockRecords);
    const size_t each = (records.size() + count - 1) / count;
    for (const Record& r : records) {
        if (blocks.empty() || blocks.back().records.size() >= each ||
            r.offset - blocks.back().base > MaxSpan) {
            blocks.push_back({r.offset, {}});
            blocks.back().records.reserve(std::min(each, records.size()));
        }
        blocks.back().records.push_back(
            {quint32(r.offset - blocks.back().base), storedSpan(r.span), r.time, r.origin});
    }
    return blocks;
}

HexArrivalTimes::Slice HexArrivalTimes::exchange(qint64 pos, qint64 oldLength, SliceView replacement) {
    const CheckOnExit check{*this};
    pos = std::clamp<qint64>(pos, 0, m_length);
    oldLength = std::clamp<qint64>(oldLength, 0, m_length - pos);
    const qint64 newLength = std::max<qint64>(replacement.length, 0);
    // Nothing timed on either side, a document of typed or loaded bytes: only the length
    // moves. Replace All on such data makes a million of these.
    const bool replacementUntimed = std::all_of(replacement.records.begin(), replacement.records.end(),
                                                [](const Record& r) { return r.time == NoTime; });
    if (replacementUntimed && m_blocks.size() == 1 && m_blocks.front().records.size() == 1 &&
        m_blocks.front().records.front().time == NoTime) {
        m_length += newLength - oldLength;
        if (m_length == 0) clear();
        Slice taken; // no records: untimed throughout, and nothing allocated
        taken.length = oldLength;
        return taken;
    }
    if (oldLength == 0 && newLength == 0) return {};
    const qint64 end = pos + oldLength;
    const qint64 delta = newLength - oldLength;

    // The records of the blocks the edit touches, rebuilt with document offsets.
    const qsizetype first = m_blocks.empty() ? 0 : blockAt(pos < m_length ? pos : pos - 1, m_lastEdited);
    m_lastEdited = first;
    Slice old = oldLength > 0 ? sliceFrom(first, pos, oldLength) : Slice{};
    const qint64 lastByte = end < m_length ? end : end - 1;
    const qsizetype last = m_blocks.empty() ? -1 : lastByte < blockEnd(first) ? first : blockAt(lastByte);
    moveShift(last + 1); // the blocks the edit rebuilds keep their true bases
    if (first == last && end < m_length && editInPlace(first, pos, oldLength, replacement)) return old;
    std::vector<Record> region;
    region.reserve(replacement.records.size() +
                   (m_blocks.empty() ? 0 : m_blocks[size_t(first)].records.size()) +
                   (last >= 0 ? m_blocks[size_t(last)].records.size() : 0) + 1);
    const auto add = [&region](qint64 offset, qint64 time, qint64 span, qint64 origin) {
        if (!region.empty()) {
            Record& back = region.back();
            if (continues(back.offset, back.time, back.origin, offset, time, origin)) {
                back.span = std::max(back.span, span);
                return;
            }
        }
        region.push_back({offset, time, span, origin});
    };
    if (!m_blocks.empty()) {
        const Block& block = m_blocks[size_t(first)];
        for (const Stored& r : block.records) {
            if (block.base + qint64(r.offset) >= pos) break;
            add(block.base + r.offset, r.time, qint64(r.span), r.origin);
        }
    }
    addReplacement(replacement, pos, newLength, add);
    if (end < m_length) {
        // The run holding `end` now starts there: its origin moves on by the bytes cut off.
        const Block& block = m_blocks[size_t(last)];
        const qsizetype at = recordAt(last, end);
        const Stored& cut = block.records[size_t(at)];
        add(end + delta, cut.time, qint64(cut.span), advanced(cut.origin, end - (block.base + cut.offset)));
        for (size_t i = size_t(at) + 1; i < block.records.size(); ++i)
            add(block.base + block.records[i].offset + delta, block.records[i].time,
                qint64(block.records[i].span), block.records[i].origin);
    }

    std::vector<Block> fresh = blocksOf(region);
    const qsizetype replaced = last - first + 1;
    const qsizetype added = qsizetype(fresh.size());
    const auto at = m_blocks.begin() + first;
    std::move(fresh.begin(), fresh.begin() + std::min(added, replaced), at);
    if (added > replaced)
        m_blocks.insert(at + replaced, std::make_move_iterator(fresh.begin() + replaced),
                        std::make_move_iterator(fresh.end()));
    else if (added < replaced)
        m_blocks.erase(at + added, at + replaced);
    m_shiftFrom += added - replaced;
    m_shift += delta;
    if (m_shiftFrom == qsizetype(m_blocks.size())) m_shift = 0;
    m_length += delta;

    fixSeam(first + added);
    fixSeam(first);
    return old;
}

// An edit inside one block, done on that block's records where they lie: the few records
// the edit replaces change, the ones behind it move by the change in length. A rebuild of the
// whole block per edit made Replace All on a capture a hundred times slower than on plain data.
// False, with nothing changed, when the result would not fit the block.
bool HexArrivalTimes::editInPlace(qsizetype blockIndex, qint64 pos, qint64 oldLength,
                                SliceView replacement) {
    Block& block = m_blocks[size_t(blockIndex)];
    std::vector<Stored>& records = block.records;
    const qint64 newLength = std::max<qint64>(replacement.length, 0);
    const qint64 end = pos + oldLength;
    const qint64 delta = newLength - oldLength;
    const qsizetype i = recordAt(blockIndex, pos);
    // The run holding `end`: a short walk from the one holding pos, inside this block.
    qsizetype j = i;
    while (j + 1 < qsizetype(records.size()) && block.base + qint64(records[size_t(j) + 1].offset) <= end)
        ++j;
    const qsizetype keep = block.base + qint64(records[size_t(i)].offset) < pos ? i + 1 : i;

    // The new records from pos on, up to and including the run that holds `end`: at most one
    // per replacement record and two more. Typical edits fit the buffer on the stack.
    Record local[8];
    std::vector<Record> heap;
    Record* middle = local;
    if (replacement.records.size() + 2 > std::size(local)) {
        heap.resize(replacement.records.size() + 2);
        middle = heap.data();
    }
    qsizetype added = 0;
    // The span a record kept in front of the edit takes from a joining one, set once the edit
    // is sure to be made here.
    qint64 keptSpan = keep > 0 ? qint64(records[size_t(keep) - 1].span) : 0;
    const auto add = [&](qint64 offset, qint64 time, qint64 span, qint64 origin) {
        if (added == 0 && keep > 0) {
            const Stored& kept = records[size_t(keep) - 1];
            if (continues(block.base + qint64(kept.offset), kept.time, kept.origin, offset, time, origin)) {
                keptSpan = std::max(keptSpan, span);
                return;
            }
        }
        if (added > 0) {
            Record& back = middle[added - 1];
            if (continues(back.offset, back.time, back.origin, offset, time, origin)) {
                back.span = std::max(back.span, span);
                return;
            }
        }
        middle[added++] = {offset, time, span, origin};
    };
    addReplacement(replacement, pos, newLength, add);
    // The run holding `end` now starts there: its origin moves on by the bytes cut off.
    const Stored& cut = records[size_t(j)];
    add(end + delta, cut.time, qint64(cut.span),
        advanced(cut.origin, end - (block.base + qint64(cut.offset))));

    const qsizetype tail = qsizetype(records.size()) - (j + 1);
    const qsizetype count = keep + added + tail;
    const qint64 lastOffset = tail > 0 ? qint64(records.back().offset) + delta
                                       : (added == 0 ? 0 : middle[added - 1].offset - block.base);
    if (count > m_blockRecords || lastOffset > MaxSpan) return false;
    if (keep == 0 && (added == 0 || middle[0].offset != block.base)) return false;

    // The tail moves to its new place and by delta in one pass.
    const qsizetype from = j + 1;
    const qsizetype to = keep + added;
    const auto moved = [delta](const Stored& r) {
        return Stored{quint32(qint64(r.offset) + delta), r.span, r.time, r.origin};
    };
    if (keep > 0) records[size_t(keep) - 1].span = storedSpan(keptSpan);
    if (to > from) {
        records.resize(size_t(count));
        for (qsizetype t = tail - 1; t >= 0; --t)
            records[size_t(to + t)] = moved(records[size_t(from + t)]);
    } else {
        if (to < from || delta != 0)
            for (qsizetype t = 0; t < tail; ++t)
                records[size_t(to + t)] = moved(records[size_t(from + t)]);
        records.resize(size_t(count));
    }
    for (qsizetype m = 0; m < added; ++m)
        records[size_t(keep + m)] = {quint32(middle[size_t(m)].offset - block.base),
                                     storedSpan(middle[size_t(m)].span), middle[size_t(m)].time,
                                     middle[size_t(m)].origin};

    shiftBehind(blockIndex, delta);
    m_length += delta;
    fixSeam(blockIndex + 1);
    fixSeam(blockIndex);
    return true;
}

HexArrivalTimes::EveryReplacement::EveryReplacement(HexArrivalTimes& times, qint64 oldLength,
                                                    qint64 newLength)
    : m_times(&times)
    , m_oldLength(std::max<qint64>(oldLength, 0))
    , m_newLength(std::max<qint64>(newLength, 0))
    , m_untimed(times.untimed())
    // New blocks are filled to three quarters so that a later edit nearby finds room.
    , m_fill(size_t(std::max<qsizetype>(times.m_blockRecords - times.m_blockRecords / 4, 1))) {}

void HexArrivalTimes::EveryReplacement::start(qint64 pos) {
    HexArrivalTimes& t = *m_times;
    t.moveShift(qsizetype(t.m_blocks.size())); // every base true
    m_first = t.blockAt(std::clamp<qint64>(pos, 0, t.m_length - 1), t.m_lastEdited);
    m_block = m_first;
    m_record = 0;
    m_started = true;
    loadRun();
}

// The run at the pass's place, or none behind the last block.
void HexArrivalTimes::EveryReplacement::loadRun() {
    const HexArrivalTimes& t = *m_times;
    if (m_block >= qsizetype(t.m_blocks.size())) return;
    const Block& block = t.m_blocks[size_t(m_block)];
    const Stored& r = block.records[m_record];
    m_runStart = block.base + qint64(r.offset);
    m_runEnd = m_record + 1 < block.records.size() ? block.base + qint64(block.records[m_record + 1].offset)
                                                   : (m_block + 1 < qsizetype(t.m_blocks.size())
                                                          ? t.m_blocks[size_t(m_block) + 1].base
                                                          : t.m_length);
    m_time = r.time;
    m_span = qint64(r.span);
    m_origin = r.origin;
    m_at = std::max(m_runStart, m_skipUntil);
}

// Straight into new blocks: no list of every record in between.
void HexArrivalTimes::EveryReplacement::add(qint64 offset, qint64 time, qint64 span, qint64 origin) {
    if (m_lastStored && continues(m_lastOffset, m_lastTime, m_lastOrigin, offset, time, origin)) {
        m_lastStored->span = std::max(quint32(m_lastStored->span), storedSpan(span));
        return;
    }
    if (m_fresh.empty() || m_fresh.back().records.size() >= m_fill || offset - m_fresh.back().base > MaxSpan) {
        m_fresh.push_back({offset, {}});
        m_fresh.back().records.reserve(size_t(m_times->m_blockRecords));
    }
    // Written where it lies: a record built on the stack and copied stalls on the copy.
    Block& block = m_fresh.back();
    Stored& stored = block.records.emplace_back();
    stored.offset = quint32(offset - block.base);
    stored.span = storedSpan(span);
    stored.time = time;
    stored.origin = origin;
    m_lastStored = &stored;
    m_lastTime = time;
    m_lastOrigin = origin;
    m_lastOffset = offset;
}

HexArrivalTimes::CompactSlice HexArrivalTimes::EveryReplacement::take(qint64 pos) {
    ++m_taken;
    if (m_untimed) return m_times->slice(pos, m_oldLength);
    if (!m_started) start(pos);
    const HexArrivalTimes& t = *m_times;
    const qint64 delta = m_newLength - m_oldLength;
    for (;;) {
        if (m_block >= qsizetype(t.m_blocks.size())) {
            // A match at the very end of the data leaves nothing behind it to walk through.
            const qint64 match = std::max(pos, m_skipUntil);
            if (m_newLength > 0) add(match + m_moved, NoTime, 0, NoOrigin);
            m_moved += delta;
            m_skipUntil = match + m_oldLength;
            return m_times->slice(pos, m_oldLength);
        }
        if (m_at >= m_runEnd) { // on to the next run
            if (++m_record >= t.m_blocks[size_t(m_block)].records.size()) {
                ++m_block;
                m_record = 0;
            }
            loadRun();
            continue;
        }
        if (pos >= m_runEnd) { // the rest of this run keeps its time
            add(m_at + m_moved, m_time, m_span, advanced(m_origin, m_at - m_runStart));
            m_at = m_runEnd;
            continue;
        }
        // Inside one run, the usual case: the one record slice() would give.
        CompactSlice old =
            pos >= m_runStart && pos + m_oldLength <= m_runEnd
                ? CompactSlice::oneRun(m_oldLength, m_time, m_span, advanced(m_origin, pos - m_runStart))
                : CompactSlice(m_times->slice(pos, m_oldLength));
        const qint64 match = std::max(pos, m_at);
        if (match > m_at) add(m_at + m_moved, m_time, m_span, advanced(m_origin, m_at - m_runStart));
        if (m_newLength > 0) add(match + m_moved, NoTime, 0, NoOrigin);
        m_moved += delta;
        m_skipUntil = match + m_oldLength;
        m_at = m_skipUntil;
        return old;
    }
}

void HexArrivalTimes::EveryReplacement::finish() {
    HexArrivalTimes& t = *m_times;
    const CheckOnExit check{t};
    if (m_taken == 0) return;
    if (m_untimed) {
        t.m_length += (m_newLength - m_oldLength) * m_taken;
        if (t.m_length <= 0) t.clear();
        m_taken = 0;
        return;
    }
    for (; m_block < qsizetype(t.m_blocks.size()); loadRun()) {
        if (m_at < m_runEnd) add(m_at + m_moved, m_time, m_span, advanced(m_origin, m_at - m_runStart));
        if (++m_record >= t.m_blocks[size_t(m_block)].records.size()) {
            ++m_block;
            m_record = 0;
        }
    }
    t.m_blocks.erase(t.m_blocks.begin() + m_first, t.m_blocks.end());
    t.m_blocks.insert(t.m_blocks.end(), std::make_move_iterator(m_fresh.begin()),
                      std::make_move_iterator(m_fresh.end()));
    m_fresh.clear();
    m_taken = 0;
    t.m_shiftFrom = qsizetype(t.m_blocks.size());
    t.m_shift = 0;
    t.m_lastEdited = -1;
    t.m_length += m_moved;
    if (t.m_length <= 0) {
        t.clear();
        return;
    }
    t.fixSeam(m_first);
}

HexArrivalTimes::Slice HexArrivalTimes::slice(qint64 pos, qint64 count) const {
    Slice out;
    pos = std::clamp<qint64>(pos, 0, m_length);
    count = std::clamp<qint64>(count, 0, m_length - pos);
    if (count == 0) return out;
    return sliceFrom(blockAt(pos), pos, count);
}

// slice() of a range inside the record (count > 0) that starts in `first`.
HexArrivalTimes::Slice HexArrivalTimes::sliceFrom(qsizetype first, qint64 pos, qint64 count) const {
    Slice out;
    out.length = count;
    const qint64 end = pos + count;
    // Room for every record of the blocks the range touches: a long cut grows no vector.
    size_t room = 0;
    for (qsizetype b = first; b < qsizetype(m_blocks.size()) && baseOf(b) < end; ++b)
        room += m_blocks[size_t(b)].records.size();
    out.records.reserve(room);
    for (qsizetype b = first; b < qsizetype(m_blocks.size()) && baseOf(b) < end; ++b) {
        const Block& block = m_blocks[size_t(b)];
        const qint64 base = baseOf(b);
        const qsizetype from = pos > base ? recordAt(b, pos) : 0;
        for (size_t i = size_t(from); i < block.records.size() && base + block.records[i].offset < end; ++i) {
            // A run that began before the slice is cut to it, its origin moved on with it.
            const Stored& r = block.records[i];
            const qint64 start = base + qint64(r.offset);
            out.records.push_back({std::max<qint64>(start - pos, 0), r.time, qint64(r.span),
                                   start < pos ? advanced(r.origin, pos - start) : qint64(r.origin)});
        }
    }
    return out;
}

std::optional<HexArrivalTimes::Burst> HexArrivalTimes::lookup(qint64 pos) const {
    if (pos < 0 || pos >= m_length) return std::nullopt;
    const qsizetype b = blockAt(pos);
    const qsizetype i = recordAt(b, pos);
    const Stored rec = m_blocks[size_t(b)].records[size_t(i)];
    if (rec.time == NoTime) return std::nullopt;

    // The runs next to each other with this time are one burst: an edit that took bytes out
    // of it leaves runs whose origins no longer follow on.
    const auto recordBefore = [this](qsizetype& block, qsizetype& index) {
        if (--index >= 0) return true;
        if (--block < 0) return false;
        index = qsizetype(m_blocks[size_t(block)].records.size()) - 1;
        return true;
    };
    qsizetype firstBlock = b, first = i;
    for (qsizetype pb = b, pi = i;
         recordBefore(pb, pi) && m_blocks[size_t(pb)].records[size_t(pi)].time == rec.time;) {
        firstBlock = pb;
        first = pi;
    }
    qsizetype lastBlock = b, last = i;
    qint64 lastSpan = qint64(rec.span);
    for (;;) {
        qsizetype nb = lastBlock, ni = last + 1;
        if (ni >= qsizetype(m_blocks[size_t(nb)].records.size())) {
            if (++nb >= qsizetype(m_blocks.size())) break;
            ni = 0;
        }
        const Stored& next = m_blocks[size_t(nb)].records[size_t(ni)];
        if (next.time != rec.time) break;
        lastSpan = std::max(lastSpan, qint64(next.span));
        lastBlock = nb;
        last = ni;
    }

    Burst burst;
    burst.offset = baseOf(firstBlock) + m_blocks[size_t(firstBlock)].records[size_t(first)].offset;
    const Block& end = m_blocks[size_t(lastBlock)];
    const qint64 endOffset = last + 1 < qsizetype(end.records.size())
                                 ? baseOf(lastBlock) + end.records[size_t(last) + 1].offset
                                 : blockEnd(lastBlock);
    burst.length = endOffset - burst.offset;
    burst.time = rec.time;
    // The pieces of one burst share their span, but an edit may have left them apart.
    qint64 span = lastSpan;
    for (qsizetype pb = firstBlock, pi = first; pb != b || pi != i;) {
        span = std::max(span, qint64(m_blocks[size_t(pb)].records[size_t(pi)].span));
        if (++pi >= qsizetype(m_blocks[size_t(pb)].records.size())) {
            ++pb;
            pi = 0;
        }
    }
    burst.last = rec.time + span;
    // Pieces of one burst split by an edit keep its time; the gap is to the burst before them.
    for (qsizetype pb = firstBlock, pi = first; recordBefore(pb, pi);) {
        const Stored& earlier = m_blocks[size_t(pb)].records[size_t(pi)];
        if (earlier.time != NoTime && earlier.time != rec.time) {
            burst.sincePrevious = rec.time - (earlier.time + qint64(earlier.span));
            break;
        }
    }
    return burst;
}

std::optional<qint64> HexArrivalTimes::originOf(qint64 pos) const {
    if (pos < 0 || pos >= m_length) return std::nullopt;
    const qsizetype b = blockAt(pos);
    const Stored& rec = m_blocks[size_t(b)].records[size_t(recordAt(b, pos))];
    if (rec.origin == NoOrigin) return std::nullopt;
    return qint64(rec.origin) + (pos - (baseOf(b) + qint64(rec.offset)));
}

qsizetype HexArrivalTimes::recordCount() const {
    qsizetype n = 0;
    for (const Block& b : m_blocks)
        n += qsizetype(b.records.size());
    return n;
}

qint64 HexArrivalTimes::memoryBytes() const {
    qint64 bytes = qint64(m_blocks.capacity() * sizeof(Block));
    for (const Block& b : m_blocks)
        bytes += qint64(b.records.capacity() * sizeof(Stored));
    return bytes;
}
