#include "timeline/timelinerows.h"

#include "hexview/hexbursttooltip.h"
#include "hexview/hexdisplaysettings.h"

#include <QStringList>

namespace timeline {

namespace {

const QString Ellipsis = QStringLiteral("\u2026");

QString parityLetter(capture::Parity parity) {
    switch (parity) {
    case capture::Parity::None:
        return QStringLiteral("N");
    case capture::Parity::Odd:
        return QStringLiteral("O");
    case capture::Parity::Even:
        return QStringLiteral("E");
    case capture::Parity::Mark:
        return QStringLiteral("M");
    case capture::Parity::Space:
        return QStringLiteral("S");
    }
    return QStringLiteral("?");
}

QString stopBitsText(capture::StopBits stop) {
    switch (stop) {
    case capture::StopBits::One:
        return QStringLiteral("1");
    case capture::StopBits::OneAndHalf:
        return QStringLiteral("1.5");
    case capture::StopBits::Two:
        return QStringLiteral("2");
    }
    return QStringLiteral("?");
}

QString frameText(const capture::LineSettings& s) {
    return QString::number(s.dataBits) + parityLetter(s.parity) + stopBitsText(s.stopBits);
}

QString flowText(capture::Flow flow) {
    switch (flow) {
    case capture::Flow::None:
        return QStringLiteral("no flow control");
    case capture::Flow::Hardware:
        return QStringLiteral("RTS/CTS");
    case capture::Flow::Software:
        return QStringLiteral("XON/XOFF");
    }
    return {};
}

// Only what changed: "9600 → 115200", "8N1 → 7E1".
QString changeText(const capture::SettingChange& change) {
    const capture::LineSettings& a = change.before;
    const capture::LineSettings& b = change.after;
    const QString arrow = QStringLiteral(" \u2192 ");
    QStringList parts;
    if (a.baud != b.baud) parts << QString::number(a.baud) + arrow + QString::number(b.baud);
    if (frameText(a) != frameText(b)) parts << frameText(a) + arrow + frameText(b);
    if (a.flow != b.flow) parts << flowText(a.flow) + arrow + flowText(b.flow);
    if (parts.isEmpty()) return settingsText(a) + arrow + settingsText(b);
    return parts.join(QStringLiteral(", "));
}

QString lineChangeText(const capture::LineChange& change) {
    static const struct {
        quint8 bit;
        const char* name;
    } Lines[] = {{capture::line::Cts, "CTS"},
                 {capture::line::Dsr, "DSR"},
                 {capture::line::Dcd, "DCD"},
                 {capture::line::Ri, "RI"}};
    QStringList parts;
    for (const auto& l : Lines)
        if ((change.before ^ change.after) & l.bit)
            parts << QString::fromLatin1(l.name) +
                         ((change.after & l.bit) ? QStringLiteral(" on") : QStringLiteral(" off"));
    return parts.isEmpty() ? QStringLiteral("line state unchanged") : parts.join(QStringLiteral(", "));
}

QString countText(quint32 n, const char* one, const char* many) {
    return n == 1 ? QString::fromLatin1(one) : QStringLiteral("%1 %2").arg(n).arg(QString::fromLatin1(many));
}

QString errorsText(const capture::LineErrors& e) {
    QStringList parts;
    if (e.breaks) parts << countText(e.breaks, "break", "breaks");
    if (e.framing) parts << countText(e.framing, "framing error", "framing errors");
    if (e.parity) parts << countText(e.parity, "parity error", "parity errors");
    if (e.overrun) parts << countText(e.overrun, "overrun", "overruns");
    if (e.bufferOverrun) parts << countText(e.bufferOverrun, "buffer overrun", "buffer overruns");
    return parts.isEmpty() ? QStringLiteral("no errors") : parts.join(QStringLiteral(", "));
}

} // namespace

RowKind rowKindOf(capture::Kind kind) {
    if (kind == capture::Kind::Received) return RowKind::Received;
    if (kind == capture::Kind::Sent) return RowKind::Sent;
    return RowKind::Event;
}

QString timeText(qint64 time, bool withDate, const QTimeZone& zone) {
    const QString full = hexArrivalTimeText(time, zone);
    // "yyyy-MM-dd " is eleven characters wide for every year the record keeps
    return withDate ? full : full.mid(full.indexOf(QLatin1Char(' ')) + 1);
}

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
    switch (kind) {
    case capture::Kind::Received:
        return QStringLiteral("RX");
    case capture::Kind::Sent:
        return QStringLiteral("TX");
    case capture::Kind::PortOpened:
    case capture::Kind::PortClosed:
    case capture::Kind::PortLost:
    case capture::Kind::PortBack:
    case capture::Kind::SettingChanged:
        return QStringLiteral("PORT");
    case capture::Kind::LineState:
    case capture::Kind::LineErrors:
    case capture::Kind::LineStateUnknown:
        return QStringLiteral("LINE");
    }
    return QStringLiteral("?");
}

QString hexText(const QByteArray& bytes) {
    static const char Digits[] = "0123456789ABCDEF";
    QString text;
    text.reserve(bytes.size() * 3);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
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

QString dataText(const QByteArray& first, qint64 total, const HexDisplaySettings& display) {
    if (total <= 0) return {};
    const QString more = total > first.size() ? Ellipsis : QString();
    return hexText(first) + (more.isEmpty() ? QString() : QStringLiteral(" ") + more) +
           QStringLiteral("  |") + charsText(first, display) + more + QStringLiteral("|");
}

QString settingsText(const capture::LineSettings& settings) {
    QString text = QString::number(settings.baud) + QLatin1Char(' ') + frameText(settings);
    if (settings.flow != capture::Flow::None) text += QLatin1Char(' ') + flowText(settings.flow);
    return text;
}

QString noteText(capture::Kind kind, quint8 flags, const QByteArray& payload) {
    using capture::Kind;
    switch (kind) {
    case Kind::Received:
        return {};
    case Kind::Sent:
        if (const auto sent = capture::sentOf(payload); sent && (flags & capture::flag::Failed))
            return QStringLiteral("write failed: ") + sent->error;
        return {};
    case Kind::PortOpened:
        if (const auto opened = capture::openedOf(payload))
            return QStringLiteral("opened ") + opened->device + QLatin1Char(' ') +
                   settingsText(opened->settings);
        return {};
    case Kind::PortClosed:
        return QStringLiteral("closed");
    case Kind::PortLost:
        if (const auto text = capture::textOf(payload)) return QStringLiteral("port lost: ") + *text;
        return QStringLiteral("port lost");
    case Kind::PortBack:
        return QStringLiteral("port back");
    case Kind::SettingChanged:
        if (const auto change = capture::settingChangeOf(payload)) return changeText(*change);
        return {};
    case Kind::LineState:
        if (const auto change = capture::lineChangeOf(payload)) return lineChangeText(*change);
        return {};
    case Kind::LineErrors:
        if (const auto errors = capture::lineErrorsOf(payload)) return errorsText(*errors);
        return {};
    case Kind::LineStateUnknown:
        return QStringLiteral("line state not reported");
    }
    return {};
}

QString lineText(const RowText& row) {
    QStringList fields;
    for (const QString* field : {&row.time, &row.delta, &row.dir, &row.length, &row.data, &row.note})
        if (!field->isEmpty()) fields << *field;
    return fields.join(QStringLiteral("  "));
}

} // namespace timeline
