#pragma once
// Which bytes are drawn as changed: disjoint, non-adjacent intervals, so a large document
// with a few typed bytes costs a few map entries, and marks move with inserts and deletes.

#include <QtGlobal>
#include <map>

class HexChangeMarks {
public:
    bool isMarked(qint64 index) const;
    bool isEmpty() const { return m_intervals.empty(); }
    int intervalCount() const { return int(m_intervals.size()); }
    void mark(qint64 first, qint64 count);
    void unmark(qint64 first, qint64 count);
    void clear() { m_intervals.clear(); }
    // `removed` bytes at pos were replaced by `inserted` bytes: marks inside the removed
    // range go, marks behind it move.
    void splice(qint64 pos, qint64 removed, qint64 inserted);

private:
    std::map<qint64, qint64> m_intervals; // first -> end (exclusive)
};
