/*
 * Builds the tooltip as lines joined by newlines: hexChunkToolTip puts the arrival time first,
 * then the inclusive offset range, then the gap to the previous chunk if there is one. Times stay
 * integer microseconds throughout, so no digit is lost to floating point.
 */
#include "hexview/hexchunktooltip.h"

#include <QDateTime>

namespace {

// Floor division, so times before 1970 still get a fraction in [0, 1000000).
qint64 floorDiv(qint64 a, qint64 b) {
    // C++ division truncates toward zero, so a remainder with mixed signs takes one more off: -1 /
    // 1000 is 0, but the result here is -1.
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

} // namespace

QString hexArrivalTimeText(qint64 time, const QTimeZone& zone) {
    const qint64 ms = floorDiv(time, 1000);
    // QDateTime holds milliseconds, so the six fraction digits are worked out apart: time -1 gives
    // -1 + 1000000 = 999999, the last microsecond of 1969 in UTC.
    const qint64 micros = time - floorDiv(time, 1000000) * 1000000;
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(ms, zone);
    return when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.")) +
           QStringLiteral("%1").arg(micros, 6, 10, QLatin1Char('0'));
}

QString hexSincePreviousText(qint64 span) {
    const QChar sign = span < 0 ? QLatin1Char('-') : QLatin1Char('+');
    // Unsigned, so the most negative span does not overflow when turned around.
    const quint64 magnitude = span < 0 ? quint64(0) - quint64(span) : quint64(span);
    return QStringLiteral("%1%2.%3 ms")
        .arg(sign)
        .arg(magnitude / 1000)
        .arg(magnitude % 1000, 3, 10, QLatin1Char('0'));
}

QString hexChunkToolTip(const HexChunkTimes::Chunk& chunk, const QTimeZone& zone,
                        const HexOffsetText& offsetText) {
    const auto offset = [&](qint64 pos) {
        return offsetText ? offsetText(pos) : QStringLiteral("0x") + QString::number(pos, 16).toUpper();
    };
    QString text = hexArrivalTimeText(chunk.time, zone);
    text +=
        QLatin1Char('\n') + offset(chunk.offset) + QStringLiteral(" - ") +
        offset(chunk.offset + chunk.length - 1) +
        (chunk.length == 1 ? QStringLiteral(" (1 byte)") : QStringLiteral(" (%1 bytes)").arg(chunk.length));
    if (chunk.sincePrevious) text += QLatin1Char('\n') + hexSincePreviousText(*chunk.sincePrevious);
    return text;
}
