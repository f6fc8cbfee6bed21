#pragma once
// The words of the timeline's rows: time, the step since the row above, direction, the first
// bytes in hex and as characters, and an event in words. The panel's cells and the lines
// Ctrl+C copies are made here, so the two always read the same.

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
// "RX", "TX", or the kind's word: "PORT" for the port's life and settings, "LINE" for the
// modem lines and the driver's error counters.
QString dirText(capture::Kind kind);
// "01 03 0A", upper case.
QString hexText(const QByteArray& bytes);
// The bytes as the hex view's character pane shows them.
QString charsText(const QByteArray& bytes, const HexDisplaySettings& display);
// The Data column: the first bytes of `total` in hex, then as characters between bars;
// "…" where more follow.
QString dataText(const QByteArray& first, qint64 total, const HexDisplaySettings& display);
// "9600 8N1", with " RTS/CTS" or " XON/XOFF" for flow control.
QString settingsText(const capture::LineSettings& settings);
// The event in words ("opened /dev/ttyUSB0 9600 8N1", "CTS off, DSR on", "2 parity errors");
// for a write, why it failed; empty for received bytes and for a payload that does not read.
QString noteText(capture::Kind kind, quint8 flags, const QByteArray& payload);

// The cells of one row.
struct RowText {
    QString time;
    QString delta;
    QString dir;
    QString length;
    QString data;
    QString note;
};
// One line of the text form: the fields two spaces apart, an event's note in place of the
// bytes; an empty field (no row above, no bytes) is left out.
QString lineText(const RowText& row);

} // namespace timeline
