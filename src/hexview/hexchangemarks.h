#pragma once
// Which bytes are drawn as changed: disjoint, non-adjacent intervals, so a large document
// with a few typed bytes costs a few map entries, and marks move with inserts and deletes.

#include <QtGlobal>
#include <map>
#include <vector>

class HexChangeMarks {
public:
    // Marked runs of a slice, counted from its first byte.
    struct Span {
        qint64 offset;
        qint64 length;
        bool operator==(const Span&) const = default;
    };
    using Spans = std::vector<Span>;

    bool isMarked(qint64 index) const;
    bool isEmpty() const { return m_intervals.empty(); }
    int intervalCount() const { return int(m_intervals.size()); }
    // Behind the last marked byte; 0 when none is.
    qint64 end() const { return m_intervals.empty() ? 0 : m_intervals.rbegin()->second; }
    void mark(qint64 first, qint64 count);
    void unmark(qint64 first, qint64 count);
    void clear() { m_intervals.clear(); }
    // `removed` bytes at pos were replaced by `inserted` bytes: marks inside the removed
    // range go, marks behind it move.
    void splice(qint64 pos, qint64 removed, qint64 inserted);
    // The marks of [pos, pos + count).
    Spans slice(qint64 pos, qint64 count) const;
    // Replaces the marks of `removed` bytes at pos by `inserted` bytes marked as `marks`
    // says, and returns the old ones.
    Spans exchange(qint64 pos, qint64 removed, qint64 inserted, const Spans& marks);

private:
    std::map<qint64, qint64> m_intervals; // first -> end (exclusive)
};
