#include "capture/captureevent.h"

#include "core/littleendian.h"

#include <QUtf8StringView>

namespace capture {

namespace {

using littleendian::getI64;
using littleendian::getU32;

QByteArray utf8Cut(const QString& text) {
    return text.left(MaxTextLength).toUtf8();
}

void putSettings(QByteArray& out, const LineSettings& s) {
    littleendian::append(out, quint32(s.baud));
    out.append(char(s.dataBits));
    out.append(char(s.parity));
    out.append(char(s.stopBits));
    out.append(char(s.flow));
}

std::optional<LineSettings> settingsAt(const char* in) {
    LineSettings s;
    s.baud = getU32(in);
    s.dataBits = quint8(in[4]);
    const auto parity = quint8(in[5]), stop = quint8(in[6]), flow = quint8(in[7]);
    if (s.baud == 0 || s.dataBits < 5 || s.dataBits > 8 || parity > quint8(Parity::Space) ||
        stop > quint8(StopBits::Two) || flow > quint8(Flow::Software))
        return {};
    s.parity = Parity(parity);
    s.stopBits = StopBits(stop);
    s.flow = Flow(flow);
    return s;
}

bool validText(const char* data, qint64 size, bool mayBeEmpty) {
    if (size == 0) return mayBeEmpty;
    // At most what MaxTextLength characters take in UTF-8.
    if (size > qint64(MaxTextLength) * 3) return false;
    return QUtf8StringView(data, size).isValidUtf8();
}

QString textAt(const char* data, qint64 size) {
    return QString::fromUtf8(data, size);
}

} // namespace

QByteArray sentPayload(qint64 drained, const char* bytes, qint64 size, const QString& error) {
    const QByteArray text = utf8Cut(error);
    QByteArray out;
    out.reserve(SentHeaderSize + size + text.size());
    littleendian::append(out, drained);
    littleendian::append(out, quint32(size));
    out.append(bytes, size);
    out.append(text);
    return out;
}

QByteArray openedPayload(const QString& device, const LineSettings& settings) {
    QByteArray out;
    putSettings(out, settings);
    out.append(utf8Cut(device));
    return out;
}

QByteArray textPayload(const QString& text) {
    return utf8Cut(text);
}

QByteArray settingChangePayload(const LineSettings& before, const LineSettings& after) {
    QByteArray out;
    putSettings(out, before);
    putSettings(out, after);
    return out;
}

QByteArray lineChangePayload(quint8 before, quint8 after) {
    return QByteArray{} + char(before) + char(after);
}

QByteArray lineErrorsPayload(const LineErrors& e) {
    QByteArray out;
    for (quint32 v : {e.breaks, e.framing, e.parity, e.overrun, e.bufferOverrun})
        littleendian::append(out, v);
    return out;
}

std::optional<SentEvent> sentOf(const QByteArray& p) {
    if (p.size() < SentHeaderSize) return {};
    const qint64 count = getU32(p.constData() + 8);
    if (count > p.size() - SentHeaderSize) return {};
    const char* text = p.constData() + SentHeaderSize + count;
    const qint64 textSize = p.size() - SentHeaderSize - count;
    if (!validText(text, textSize, true)) return {};
    return SentEvent{getI64(p.constData()), p.mid(SentHeaderSize, count), textAt(text, textSize)};
}

std::optional<OpenedEvent> openedOf(const QByteArray& p) {
    if (p.size() < LineSettingsSize) return {};
    const auto settings = settingsAt(p.constData());
    const char* path = p.constData() + LineSettingsSize;
    const qint64 pathSize = p.size() - LineSettingsSize;
    if (!settings || !validText(path, pathSize, false)) return {};
    return OpenedEvent{*settings, textAt(path, pathSize)};
}

std::optional<QString> textOf(const QByteArray& p) {
    if (!validText(p.constData(), p.size(), true)) return {};
    return textAt(p.constData(), p.size());
}

std::optional<SettingChange> settingChangeOf(const QByteArray& p) {
    if (p.size() != 2 * LineSettingsSize) return {};
    const auto before = settingsAt(p.constData()), after = settingsAt(p.constData() + LineSettingsSize);
    if (!before || !after || *before == *after) return {};
    return SettingChange{*before, *after};
}

std::optional<LineChange> lineChangeOf(const QByteArray& p) {
    if (p.size() != 2) return {};
    const auto before = quint8(p[0]), after = quint8(p[1]);
    if ((before | after) > line::All || before == after) return {};
    return LineChange{before, after};
}

std::optional<LineErrors> lineErrorsOf(const QByteArray& p) {
    if (p.size() != LineErrorsSize) return {};
    const char* in = p.constData();
    const LineErrors e{getU32(in), getU32(in + 4), getU32(in + 8), getU32(in + 12), getU32(in + 16)};
    if (e == LineErrors{}) return {};
    return e;
}

bool fits(Kind kind, quint8 flags, const char* payload, qint64 size) {
    if (flags > 15 || size < 0 || size > MaxPayload) return false;
    // The readers above copy; the payloads that need them are small or checked in place.
    const auto bytes = [&] { return QByteArray::fromRawData(payload, qsizetype(size)); };
    switch (kind) {
    case Kind::Received:
        return size > 0 && (flags & ~flag::BurstStart) == 0;
    case Kind::Sent: {
        if (size < SentHeaderSize) return false;
        const qint64 count = getU32(payload + 8);
        if (count > size - SentHeaderSize) return false;
        const qint64 textSize = size - SentHeaderSize - count;
        // Only a failed write has a text; RTS drops before the first part of a write.
        if (textSize > 0 && !(flags & flag::Failed)) return false;
        if ((flags & flag::More) && (flags & flag::RtsDropped)) return false;
        return validText(payload + SentHeaderSize + count, textSize, true);
    }
    case Kind::PortOpened:
        return flags == 0 && openedOf(bytes()).has_value();
    case Kind::PortLost:
        return flags >= quint8(LostReason::HangUp) && flags <= quint8(LostReason::ReadError) &&
               validText(payload, size, true);
    case Kind::PortBack:
        return flags == 0 && validText(payload, size, false);
    case Kind::SettingChanged:
        return flags == 0 && settingChangeOf(bytes()).has_value();
    case Kind::LineState:
        return flags == 0 && lineChangeOf(bytes()).has_value();
    case Kind::LineErrors:
        return flags == 0 && lineErrorsOf(bytes()).has_value();
    case Kind::PortClosed:
    case Kind::LineStateUnknown:
        return flags == 0 && size == 0;
    }
    return false;
}

} // namespace capture
