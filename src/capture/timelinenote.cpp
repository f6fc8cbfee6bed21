// The words of the timeline: one place for what each event says, so the exports and the
// window's list read the same.

#include "capture/timeline.h"

#include <QStringList>

namespace capture {

namespace {

// Data bits, parity letter and stop bits run together, as in "8N1". The enum values index the two
// tables directly, so the tables must follow the order of the enums.
QString frameOf(const LineSettings& s) {
    static const char parity[] = {'N', 'O', 'E', 'M', 'S'};
    static const char* const stop[] = {"1", "1.5", "2"};
    return QString::number(s.dataBits) + QLatin1Char(parity[int(s.parity)]) +
           QLatin1String(stop[int(s.stopBits)]);
}

QString flowOf(Flow flow) {
    switch (flow) {
    case Flow::Hardware:
        return QStringLiteral("RTS/CTS");
    case Flow::Software:
        return QStringLiteral("XON/XOFF");
    case Flow::None:
        // Leaves the switch for the shared return below, which also serves a value outside the
        // enum.
        break;
    }
    return QStringLiteral("no flow control");
}

QString settingsOf(const LineSettings& s) {
    QString out = QString::number(s.baud) + QLatin1Char(' ') + frameOf(s);
    // Flow control is named only when there is some, so a plain port reads "9600 8N1" and one with
    // hardware flow "9600 8N1 RTS/CTS".
    if (s.flow != Flow::None) out += QLatin1Char(' ') + flowOf(s.flow);
    return out;
}

// Names just the settings that differ, as before and after, for example "9600 → 115200". No
// difference gives an empty text.
QString changeOf(const SettingChange& c) {
    const QString arrow = QStringLiteral(" \u2192 ");
    QStringList parts;
    if (c.before.baud != c.after.baud)
        parts << QString::number(c.before.baud) + arrow + QString::number(c.after.baud);
    // Compared and shown as a whole: a change of the stop bits alone reads "8N1 → 8N2", not just
    // the digit.
    const QString frameBefore = frameOf(c.before), frameAfter = frameOf(c.after);
    if (frameBefore != frameAfter) parts << frameBefore + arrow + frameAfter;
    // Here "no flow control" is spelled out, as either side of the arrow may be without it.
    if (c.before.flow != c.after.flow) parts << flowOf(c.before.flow) + arrow + flowOf(c.after.flow);
    return parts.join(QStringLiteral(", "));
}

QString linesOf(const LineChange& c) {
    static const struct {
        quint8 bit;
        const char* name;
    } lines[] = {{line::Cts, "CTS"}, {line::Dsr, "DSR"}, {line::Dcd, "DCD"}, {line::Ri, "RI"}};
    QStringList parts;
    // The exclusive or picks the lines that changed, and `after` tells which way. From CTS and DSR
    // to DSR and DCD gives "CTS off, DCD on"; DSR is left out as it stayed. The order is the
    // table's, not that of the changes.
    for (const auto& l : lines)
        if ((c.before ^ c.after) & l.bit)
            parts << QLatin1String(l.name) + QLatin1String(c.after & l.bit ? " on" : " off");
    return parts.join(QStringLiteral(", "));
}

QString errorsOf(const LineErrors& e) {
    static const struct {
        // A pointer to the counter's member, so one loop serves all the counters and a new one
        // needs just a table entry.
        quint32 LineErrors::*count;
        const char* one;
    } counters[] = {{&LineErrors::breaks, "break"},
                    {&LineErrors::framing, "framing error"},
                    {&LineErrors::parity, "parity error"},
                    {&LineErrors::overrun, "overrun"},
                    {&LineErrors::bufferOverrun, "buffer overrun"}};
    QStringList parts;
    for (const auto& c : counters) {
        // Zero counts are left out and a count of one drops the number: one break and two parity
        // errors give "break, 2 parity errors". The plural is a plain "s", which any name in the
        // table has to allow.
        const quint32 n = e.*c.count;
        if (n == 1) parts << QLatin1String(c.one);
        if (n > 1) parts << QString::number(n) + QLatin1Char(' ') + QLatin1String(c.one) + QLatin1Char('s');
    }
    return parts.join(QStringLiteral(", "));
}

QString lostOf(quint8 reason, const QString& text) {
    // A text that came with the event wins over the reason code.
    if (!text.isEmpty()) return QStringLiteral("port lost: ") + text;
    switch (LostReason(reason)) {
    case LostReason::HangUp:
        return QStringLiteral("port lost: hang-up");
    case LostReason::Unplugged:
        return QStringLiteral("port lost: unplugged");
    case LostReason::ReadError:
        // Reasons outside the enum end up here too and read as a read error.
        break;
    }
    return QStringLiteral("port lost: read error");
}

} // namespace

// Decodes the payload according to `kind`, so the two must come from the same event. A payload
// that can't be decoded gives an empty note instead of an error.
QString noteOf(Kind kind, quint8 flags, const QByteArray& payload) {
    switch (kind) {
    case Kind::Received:
        return {};
    case Kind::Sent: {
        const auto sent = sentOf(payload);
        // A write gets a note only when it failed; the stored error text comes first, the general
        // words stand in when it is empty.
        if (!sent || !(flags & flag::Failed)) return {};
        return sent->error.isEmpty() ? QStringLiteral("write failed") : sent->error;
    }
    case Kind::PortOpened: {
        const auto opened = openedOf(payload);
        return opened ? QStringLiteral("opened ") + opened->device + QLatin1Char(' ') +
                            settingsOf(opened->settings)
                      : QString();
    }
    case Kind::PortClosed:
        return QStringLiteral("closed");
    case Kind::PortLost:
        // For this kind `flags` holds the reason for the loss, not flag bits. An undecodable text
        // counts as empty, so the reason decides.
        return lostOf(flags, textOf(payload).value_or(QString()));
    case Kind::PortBack:
        return QStringLiteral("port back");
    case Kind::SettingChanged: {
        const auto change = settingChangeOf(payload);
        return change ? changeOf(*change) : QString();
    }
    case Kind::LineState: {
        const auto change = lineChangeOf(payload);
        return change ? linesOf(*change) : QString();
    }
    case Kind::LineErrors: {
        const auto errors = lineErrorsOf(payload);
        return errors ? errorsOf(*errors) : QString();
    }
    case Kind::LineStateUnknown:
        return QStringLiteral("line state not reported");
    }
    return {};
}

QString noteOf(const CaptureSource& source, qint64 index) {
    const auto e = source.event(index);
    // Received events return before their payload is asked for, as their note is empty anyway.
    if (!e || e->kind == Kind::Received) return {};
    return noteOf(e->kind, e->flags, source.payload(index));
}

const char* wordOf(Kind kind) {
    // Indexed by the value of the kind, so the order must match the enum. writeStart() copies
    // these words into CSV unquoted and into a fixed room, so they must stay short and free of
    // commas and quotes.
    static const char* const words[KindCount] = {"RX",   "TX",  "OPEN", "CLOSE", "LOST",
                                                 "BACK", "SET", "LINE", "ERROR", "NOLINE"};
    // The remainder keeps a value past the last kind inside the table, at the price of showing
    // another kind's word.
    return words[int(kind) % KindCount];
}

} // namespace capture
