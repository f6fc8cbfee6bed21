#pragma once
// The timeline of a capture: one row per thing that happened, in time order. A received row
// is a burst (a Received event that starts one and the Received events right after it that do
// not), a sent row is one write (a Sent event and the parts after it that go on with it),
// every other event is a row of its own. The rows are exported as text or as CSV, all or a
// range of them, streamed to a sink in pieces.

#include "capture/capturesource.h"

#include <QByteArray>
#include <QString>
#include <QTimeZone>

#include <functional>
#include <vector>

namespace capture {

// What an event says in words: "opened /dev/ttyUSB0 9600 8N1", "closed", "CTS off", "2 parity
// errors", a failed write's error (or "write failed"); empty for received bytes and a write
// that went out.
QString noteOf(Kind kind, quint8 flags, const QByteArray& payload);
QString noteOf(const CaptureSource& source, qint64 index);
// The row's direction or kind word of the text and CSV formats: "RX", "TX", "OPEN", ...
const char* wordOf(Kind kind);

// Rows [first, last).
struct RowRange {
    qint64 first = 0;
    qint64 last = 0;
    bool operator==(const RowRange&) const = default;
};
class TimelineRows;
// `range` within the rows there are.
RowRange clampedRange(const TimelineRows& rows, RowRange range);

// Where each row begins, found incrementally: update() looks only at the events added since
// the last call. The last row may still grow with the events after it.
class TimelineRows {
public:
    void update(const CaptureSource& source);
    qint64 count() const { return qint64(m_starts.size()); }
    // Events scanned so far.
    qint64 events() const { return m_events; }
    // The events of row `row`: [first, end); the last row ends at the events scanned.
    qint64 firstEvent(qint64 row) const { return m_starts[std::size_t(row)]; }
    qint64 endEvent(qint64 row) const {
        return row + 1 < count() ? m_starts[std::size_t(row + 1)] : m_events;
    }
    // The row that holds event `index` (one of those scanned).
    qint64 rowOfEvent(qint64 index) const;

private:
    std::vector<qint64> m_starts;
    qint64 m_events = 0;
    Kind m_lastKind = Kind::PortClosed;
};

enum class TimelineFormat { Text, Csv };

// Pieces of the output, in order.
using TimelineSink = std::function<void(const char* data, qint64 size)>;
// Rows written so far of the rows to write; returning false stops the export.
using TimelineProgress = std::function<bool(qint64 done, qint64 total)>;

// Writes rows `range` of `rows` (updated from `source` before). Text gives local times in
// `zone` after a comment line with its offset from UTC (and another such line where the
// offset changes); CSV gives UTC times after a header row. False when progress stopped it.
bool writeTimeline(const CaptureSource& source, const TimelineRows& rows, RowRange range,
                   TimelineFormat format, const TimelineSink& sink, const TimelineProgress& progress = {},
                   const QTimeZone& zone = QTimeZone::systemTimeZone());
// Every row of the events so far.
bool writeTimeline(const CaptureSource& source, TimelineFormat format, const TimelineSink& sink,
                   const TimelineProgress& progress = {},
                   const QTimeZone& zone = QTimeZone::systemTimeZone());

// Rows `range` alone, as they go on from the rows before in a whole export: no header, the
// offset line only where the offset differs from the row above's.
void writeTimelineRows(const CaptureSource& source, const TimelineRows& rows, RowRange range,
                       TimelineFormat format, const TimelineSink& sink,
                       const QTimeZone& zone = QTimeZone::systemTimeZone());
// What writeTimeline writes, the rows formatted in blocks of `blockRows` by `threads` threads
// and handed to `sink` in order on the calling thread (progress is asked there after each
// block). For a big capture on a machine with cores to spare.
bool writeTimelineInParallel(const CaptureSource& source, const TimelineRows& rows, RowRange range,
                             TimelineFormat format, const TimelineSink& sink, int threads,
                             const TimelineProgress& progress = {},
                             const QTimeZone& zone = QTimeZone::systemTimeZone(), qint64 blockRows = 16384);

} // namespace capture
