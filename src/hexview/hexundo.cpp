#include "hexview/hexundo.h"

#include <algorithm>

void HexUndoStack::reallocate(size_t capacity) {
    auto ring = std::make_unique_for_overwrite<Slot[]>(capacity);
    for (size_t i = 0; i < m_count; ++i) {
        new (ring[i].bytes) HexUndoStep(std::move(at(i)));
        at(i).~HexUndoStep();
    }
    m_ring = std::move(ring);
    m_capacity = capacity;
    m_head = 0;
}

HexUndoStep& HexUndoStack::emplace() {
    if (m_count == m_capacity) reallocate(std::max<size_t>(m_capacity * 2, 16));
    const size_t i = m_count;
    new (storage(i)) HexUndoStep();
    ++m_count;
    return at(i);
}

void HexUndoStack::popFront() {
    at(0).~HexUndoStep();
    m_head = (m_head + 1) & (m_capacity - 1);
    --m_count;
}

void HexUndoStack::popBack() {
    at(m_count - 1).~HexUndoStep();
    --m_count;
}

void HexUndoStack::commit(qint64 maxBytes) {
    m_redo.reset();
    m_accounted += top().cost();
    trim(maxBytes);
}

void HexUndoStack::pushBack(HexUndoStep&& step, qint64 maxBytes) {
    m_accounted += step.cost();
    emplace() = std::move(step);
    trim(maxBytes);
}

void HexUndoStack::trim(qint64 maxBytes) {
    if (m_count <= 1 || m_accounted <= maxBytes) return;
    do {
        m_accounted -= at(0).cost();
        popFront();
    } while (m_count > 1 && m_accounted > maxBytes);
    // The oldest step was written a whole history ago and is out of the cache by now; a full
    // history drops it with the next push. Fetched now, it is there by then: Replace All
    // pushes a million steps and would otherwise wait for memory on each.
#if defined(__GNUC__) || defined(__clang__)
    const auto* front = reinterpret_cast<const char*>(&at(0));
    for (std::size_t line = 0; line < sizeof(HexUndoStep); line += 64)
        __builtin_prefetch(front + line);
#endif
    shrinkIfSparse();
}

void HexUndoStack::shrinkIfSparse() {
    if (m_capacity > 64 && m_count < m_capacity / 4) reallocate(m_capacity / 2);
}

HexUndoStep HexUndoStack::takeTop() {
    HexUndoStep step = std::move(at(m_count - 1));
    popBack();
    m_accounted -= step.cost();
    return step;
}

HexUndoStep HexUndoStack::takeRedo() {
    HexUndoStep step = std::move(*m_redo);
    m_redo.reset();
    return step;
}

void HexUndoStack::clear() {
    while (m_count > 0)
        popBack();
    m_ring.reset();
    m_capacity = 0;
    m_head = 0;
    m_redo.reset();
    m_accounted = 0;
}
