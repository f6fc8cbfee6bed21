#pragma once
// The tooltip text of a received byte: when its burst began and ended, its offset range and
// length, and the quiet time since the burst before.

#include "hexview/hexarrivaltimes.h"

#include <QString>
#include <QTimeZone>

#include <functional>

// Writes an offset as the view shows it; empty means "0x" and upper-case hex digits.
using HexOffsetText = std::function<QString(qint64)>;

// "2026-12-22 05:12:03.123456" for a time in microseconds since 1970, in `zone`.
QString hexArrivalTimeText(qint64 time, const QTimeZone& zone);
// The same text in two parts: the second the time falls in (floor, also before 1970),
// "2026-12-22 05:12:03." for that second, and "123456" for the microseconds within it.
qint64 hexArrivalSecond(qint64 time);
QString hexArrivalSecondText(qint64 second, const QTimeZone& zone);
QString hexArrivalFractionText(qint64 time);
// "2026-12-22 05:12:03.123456 - 05:12:03.130002": first and last read of a burst (the date
// again only when the burst ends on another day; one time when both are the same).
QString hexBurstTimeText(qint64 first, qint64 last, const QTimeZone& zone);
// "+4.012 ms" for a span in microseconds.
QString hexSincePreviousText(qint64 span);
// The three lines, the last one left out for the first burst.
QString hexBurstToolTip(const HexArrivalTimes::Burst& burst, const QTimeZone& zone,
                        const HexOffsetText& offsetText = {});
