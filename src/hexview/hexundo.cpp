#include "hexview/hexundo.h"

void HexUndoStack::commit(qint64 maxBytes) {
    m_redo.reset();
    m_accounted += m_steps.back().cost();
    trim(maxBytes);
}

void HexUndoStack::pushBack(HexUndoStep&& step, qint64 maxBytes) {
    m_accounted += step.cost();
    m_steps.push_back(std::move(step));
    trim(maxBytes);
}

void HexUndoStack::trim(qint64 maxBytes) {
    if (m_steps.size() <= 1 || m_accounted <= maxBytes) return;
    do {
        m_accounted -= m_steps.front().cost();
        m_steps.pop_front();
    } while (m_steps.size() > 1 && m_accounted > maxBytes);
    // The oldest step was written a whole history ago and is out of the cache by now; a full
    // history drops it with the next push. Fetched now, it is there by then: Replace All
    // pushes a million steps and would otherwise wait for memory on each.
    const auto* front = reinterpret_cast<const char*>(&m_steps.front());
    for (std::size_t line = 0; line < sizeof(HexUndoStep); line += 64)
        __builtin_prefetch(front + line);
}

HexUndoStep HexUndoStack::takeTop() {
    HexUndoStep step = std::move(m_steps.back());
    m_steps.pop_back();
    m_accounted -= step.cost();
    return step;
}

HexUndoStep HexUndoStack::takeRedo() {
    HexUndoStep step = std::move(*m_redo);
    m_redo.reset();
    return step;
}

void HexUndoStack::clear() {
    m_steps.clear();
    m_redo.reset();
    m_accounted = 0;
}
