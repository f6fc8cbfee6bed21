/*
 * Builds cell text from plain values and keeps no state between calls; dataText joins hexText and
 * charsText over the same bytes, so its two halves match.
 */
#include "timeline/timelinerows.h"

#include "capture/timeline.h"
#include "hexview/hexbursttooltip.h"
#include "hexview/hexdisplaysettings.h"

namespace timeline {

RowKind rowKindOf(capture::Kind kind) {
    if (kind == capture::Kind::Received) return RowKind::Received;
    if (kind == capture::Kind::Sent) return RowKind::Sent;
    return RowKind::Event;
}

// Without the date, the text is cut after its first space; had it none, indexOf's -1 plus 1 would
// keep the whole text.
QString timeText(qint64 time, bool withDate, const QTimeZone& zone) {
    const QString full = hexArrivalTimeText(time, zone);
    return withDate ? full : full.mid(full.indexOf(QLatin1Char(' ')) + 1);
}

// Whole seconds and the six-digit remainder are split from the magnitude: -1500000 gives
// "-1.500000", and 0 counts as positive, "+0.000000".
QString deltaText(qint64 microseconds) {
    const QChar sign = microseconds < 0 ? QLatin1Char('-') : QLatin1Char('+');
    // Unsigned, so the most negative step does not overflow when turned around.
    const quint64 magnitude = microseconds < 0 ? quint64(0) - quint64(microseconds) : quint64(microseconds);
    return QStringLiteral("%1%2.%3")
        .arg(sign)
        .arg(magnitude / 1000000)
        .arg(magnitude % 1000000, 6, 10, QLatin1Char('0'));
}

QString dirText(capture::Kind kind) {
    return QString::fromLatin1(capture::wordOf(kind));
}

QString hexText(const QByteArray& bytes) {
    static const char Digits[] = "0123456789ABCDEF";
    QString text;
    text.reserve(bytes.size() * 3);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // Where char is signed, a byte such as 0xFF would be negative and index outside Digits.
        const auto b = quint8(bytes[i]);
        if (i) text += QLatin1Char(' ');
        text += QLatin1Char(Digits[b >> 4]);
        text += QLatin1Char(Digits[b & 15]);
    }
    return text;
}

QString charsText(const QByteArray& bytes, const HexDisplaySettings& display) {
    QString text;
    text.reserve(bytes.size());
    for (const char c : bytes)
        text += display.displayedChar(quint8(c));
    return text;
}

// `first` may be only the start of the row's bytes: 8 of 20 get the ellipsis in both halves, 8 of
// 8 in neither.
QString dataText(const QByteArray& first, qint64 total, const HexDisplaySettings& display) {
    if (total <= 0) return {};
    const bool more = total > first.size();
    const QString ellipsis = more ? QStringLiteral("\u2026") : QString();
    return hexText(first) + (more ? QStringLiteral(" ") + ellipsis : QString()) + QStringLiteral("  |") +
           charsText(first, display) + ellipsis + QStringLiteral("|");
}

} // namespace timeline
