#pragma once
// The words of the timeline panel's cells: time, the step since the row above, and the first
// bytes in hex and as the incoming view shows them. The direction and the notes are the
// export's (capture/timeline.h), and so are the lines Ctrl+C copies.

#include "capture/captureevent.h"

#include <QByteArray>
#include <QString>
#include <QTimeZone>

class HexDisplaySettings;

namespace timeline {

// What a row stands for: a received burst, a write, or any other event of the record.
enum class RowKind : quint8 { Received, Sent, Event };
RowKind rowKindOf(capture::Kind kind);

// Bytes the Data column shows of a row, and the tooltip of a sent row.
inline constexpr int DataBytes = 8;
inline constexpr int ToolTipBytes = 64;

// "2027-01-02 12:00:00.123456", or the time of day alone "12:00:00.123456".
QString timeText(qint64 time, bool withDate, const QTimeZone& zone);
// Seconds, signed, to the microsecond: "+0.010012".
QString deltaText(qint64 microseconds);
// "RX", "TX", or the kind's word: "OPEN", "LINE", ...
QString dirText(capture::Kind kind);
// "01 03 0A", upper case.
QString hexText(const QByteArray& bytes);
// The bytes as the hex view's character pane shows them.
QString charsText(const QByteArray& bytes, const HexDisplaySettings& display);
// The Data column: the first bytes of `total` in hex, then as characters between bars;
// "…" where more follow.
QString dataText(const QByteArray& first, qint64 total, const HexDisplaySettings& display);

} // namespace timeline
