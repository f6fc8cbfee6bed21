/*
 * Keeps the changed bytes as half-open intervals in an ordered map and carries them through edits.
 * Marking merges and unmarking cuts, so intervals never overlap or touch. An edit goes through
 * exchange(), which reads the old marks, lets splice() clear and shift, then marks the new bytes;
 * the spans it returns can be passed to a later exchange() to put the old marks back.
 */
#include "hexview/hexchangemarks.h"

#include <algorithm>
#include <vector>

bool HexChangeMarks::isMarked(qint64 index) const {
    auto it = m_intervals.upper_bound(index);
    if (it == m_intervals.begin()) return false;
    // Intervals are disjoint, so only the last one starting at or before index can hold it.
    --it;
    return index < it->second;
}

void HexChangeMarks::mark(qint64 first, qint64 count) {
    if (count <= 0) return;
    qint64 end = first + count;
    // Swallow every interval that overlaps or touches [first, end).
    auto it = m_intervals.upper_bound(first);
    if (it != m_intervals.begin()) {
        auto before = std::prev(it);
        // Equality counts as touching: with [2, 5) stored, mark(5, 3) leaves the single interval
        // [2, 8).
        if (before->second >= first) {
            first = before->first;
            end = std::max(end, before->second);
            it = m_intervals.erase(before);
        }
    }
    while (it != m_intervals.end() && it->first <= end) {
        end = std::max(end, it->second);
        it = m_intervals.erase(it);
    }
    m_intervals.emplace(first, end);
}

void HexChangeMarks::unmark(qint64 first, qint64 count) {
    if (count <= 0 || m_intervals.empty()) return;
    const qint64 end = first + count;
    auto it = m_intervals.upper_bound(first);
    if (it != m_intervals.begin()) --it;
    while (it != m_intervals.end() && it->first < end) {
        const qint64 a = it->first;
        const qint64 b = it->second;
        if (b <= first) {
            ++it;
            continue;
        }
        it = m_intervals.erase(it);
        // An interval reaching past both sides leaves two pieces: unmark(3, 4) turns [0, 10) into
        // [0, 3) and [7, 10).
        if (a < first) m_intervals.emplace(a, first);
        if (b > end) it = m_intervals.emplace(end, b).first;
    }
}

void HexChangeMarks::splice(qint64 pos, qint64 removed, qint64 inserted) {
    if (m_intervals.empty()) return;
    unmark(pos, removed);
    const qint64 delta = inserted - removed;
    if (delta == 0) return;
    // Intervals from pos on move by delta; one that spans pos is split so the inserted
    // bytes come out unmarked.
    std::vector<std::pair<qint64, qint64>> moved;
    auto it = m_intervals.lower_bound(pos);
    if (it != m_intervals.begin()) {
        auto before = std::prev(it);
        // Only a pure insert gets here, as unmark() has already cut at pos otherwise. Inserting 3
        // bytes at 5 into [2, 8) gives [2, 5) and [8, 11).
        if (before->second > pos) {
            moved.emplace_back(pos, before->second);
            before->second = pos;
        }
    }
    for (; it != m_intervals.end();) {
        moved.emplace_back(it->first, it->second);
        it = m_intervals.erase(it);
    }
    // Going through mark() joins intervals that a deletion brings together.
    for (const auto& [a, b] : moved)
        mark(a + delta, b - a);
}

HexChangeMarks::Spans HexChangeMarks::slice(qint64 pos, qint64 count) const {
    Spans spans;
    if (count <= 0 || m_intervals.empty()) return spans;
    const qint64 end = pos + count;
    auto it = m_intervals.upper_bound(pos);
    if (it != m_intervals.begin()) --it;
    for (; it != m_intervals.end() && it->first < end; ++it) {
        const qint64 a = std::max(it->first, pos);
        const qint64 b = std::min(it->second, end);
        // Skips the interval before pos when it ends too early.
        if (a < b) spans.push_back({a - pos, b - a});
    }
    return spans;
}

HexChangeMarks::Spans HexChangeMarks::exchange(qint64 pos, qint64 removed, qint64 inserted,
                                               const Spans& marks) {
    if (m_intervals.empty() && marks.empty()) return {}; // most edits of most documents
    // Must precede splice(), which erases these marks.
    Spans old = slice(pos, removed);
    splice(pos, removed, inserted);
    // Spans are cut to the inserted bytes; mark() ignores one starting beyond them, its count
    // being zero or negative.
    for (const Span& span : marks)
        mark(pos + span.offset, std::min(span.length, inserted - span.offset));
    return old;
}
