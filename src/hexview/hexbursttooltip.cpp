#include "hexview/hexbursttooltip.h"

#include <QDateTime>

namespace {

// Floor division, so times before 1970 still get a fraction in [0, 1000000).
qint64 floorDiv(qint64 a, qint64 b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

QDateTime dateTimeOf(qint64 time, const QTimeZone& zone) {
    return QDateTime::fromMSecsSinceEpoch(floorDiv(time, 1000), zone);
}

} // namespace

QString hexArrivalTimeText(qint64 time, const QTimeZone& zone) {
    return hexArrivalSecondText(hexArrivalSecond(time), zone) + hexArrivalFractionText(time);
}

qint64 hexArrivalSecond(qint64 time) {
    return floorDiv(time, 1000000);
}

QString hexArrivalSecondText(qint64 second, const QTimeZone& zone) {
    // Zones differ from UTC by whole seconds and change at whole seconds: a time's second
    // has its date and clock time.
    return QDateTime::fromMSecsSinceEpoch(second * 1000, zone)
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss."));
}

QString hexArrivalFractionText(qint64 time) {
    return QStringLiteral("%1").arg(time - hexArrivalSecond(time) * 1000000, 6, 10, QLatin1Char('0'));
}

QString hexBurstTimeText(qint64 first, qint64 last, const QTimeZone& zone) {
    QString text = hexArrivalTimeText(first, zone);
    if (last == first) return text;
    // The end of a burst that stays within its day needs no date.
    const QDateTime end = dateTimeOf(last, zone);
    const bool sameDay = end.date() == dateTimeOf(first, zone).date();
    return text + QStringLiteral(" - ") +
           (sameDay ? end.toString(QStringLiteral("HH:mm:ss.")) + hexArrivalFractionText(last)
                    : hexArrivalTimeText(last, zone));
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

QString hexBurstToolTip(const HexArrivalTimes::Burst& burst, const QTimeZone& zone,
                        const HexOffsetText& offsetText) {
    const auto offset = [&](qint64 pos) {
        return offsetText ? offsetText(pos) : QStringLiteral("0x") + QString::number(pos, 16).toUpper();
    };
    QString text = hexBurstTimeText(burst.time, burst.last, zone);
    text +=
        QLatin1Char('\n') + offset(burst.offset) + QStringLiteral(" - ") +
        offset(burst.offset + burst.length - 1) +
        (burst.length == 1 ? QStringLiteral(" (1 byte)") : QStringLiteral(" (%1 bytes)").arg(burst.length));
    if (burst.sincePrevious) text += QLatin1Char('\n') + hexSincePreviousText(*burst.sincePrevious);
    return text;
}
