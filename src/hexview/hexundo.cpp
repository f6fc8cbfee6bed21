/*
 * Keeps a running byte total beside the undo steps, oldest in front, so trimming never re-sums
 * them. The redo slot is not counted: takeTop subtracts a step's cost and pushBack adds it again.
 */
#include "hexview/hexundo.h"

void HexUndoStack::push(HexUndoStep&& step, qint64 maxBytes) {
    m_redo.reset();
    pushBack(std::move(step), maxBytes);
}

void HexUndoStack::pushBack(HexUndoStep&& step, qint64 maxBytes) {
    // Read before the move, which may empty the edit.
    m_accounted += step.cost();
    m_steps.push_back(std::move(step));
    trim(maxBytes);
}

void HexUndoStack::trim(qint64 maxBytes) {
    while (m_steps.size() > 1 && m_accounted > maxBytes) {
        m_accounted -= m_steps.front().cost();
        m_steps.pop_front();
    }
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
