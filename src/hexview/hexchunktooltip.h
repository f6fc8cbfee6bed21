#pragma once
// The tooltip text of a received byte: its chunk's arrival time, offset range and length,
// and the time since the chunk before.

#include "hexview/hexchunktimes.h"

#include <QString>
#include <QTimeZone>

#include <functional>

// Writes an offset as the view shows it; empty means "0x" and upper-case hex digits.
using HexOffsetText = std::function<QString(qint64)>;

// "2026-12-22 05:12:03.123456" for a time in microseconds since 1970, in `zone`.
QString hexArrivalTimeText(qint64 time, const QTimeZone& zone);
// "+4.012 ms" for a span in microseconds.
QString hexSincePreviousText(qint64 span);
// The three lines, the last one left out for the first chunk.
QString hexChunkToolTip(const HexChunkTimes::Chunk& chunk, const QTimeZone& zone,
                        const HexOffsetText& offsetText = {});
