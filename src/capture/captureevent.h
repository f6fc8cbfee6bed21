#pragma once
// What the line did, as events of the capture log: bytes received and sent, the port opened,
// closed, lost and back, a line setting changed, the modem lines and the driver's error
// counters. Each kind keeps a small fixed payload (little-endian, the same in memory and in
// the capture file) and up to four flag bits; the functions here build and read those
// payloads, so the log itself only stores bytes.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace capture {

enum class Kind : quint8 {
    Received = 0,        // the bytes of one device read (or of a part of a longer one)
    Sent = 1,            // bytes written by "Senden", when the write began and when it drained
    PortOpened = 2,      // device path and every line setting
    PortClosed = 3,      // closed by the user
    PortLost = 4,        // hang-up, unplug or read error, with the system's text
    PortBack = 5,        // the device came back and was opened again
    SettingChanged = 6,  // a line setting changed while open: before and after
    LineState = 7,       // CTS, DSR, DCD or RI changed: the bits before and after
    LineErrors = 8,      // driver error counters moved: by how much
    LineStateUnknown = 9 // this device does not report its line state
};
inline constexpr int KindCount = 10;

// Flag bits, per kind.
namespace flag {
// Received: the read began a burst (reads within two character times are one burst).
inline constexpr quint8 BurstStart = 1;
// Sent: RTS was dropped before the write, raised after it; the write failed; the bytes go on
// from the event before (a write longer than one event holds).
inline constexpr quint8 RtsDropped = 1;
inline constexpr quint8 RtsRaised = 2;
inline constexpr quint8 Failed = 4;
inline constexpr quint8 More = 8;
} // namespace flag

// Why the port was lost (the flag bits of a PortLost event).
enum class LostReason : quint8 { HangUp = 1, Unplugged = 2, ReadError = 3 };

// Modem line bits of a LineState event.
namespace line {
inline constexpr quint8 Cts = 1;
inline constexpr quint8 Dsr = 2;
inline constexpr quint8 Dcd = 4;
inline constexpr quint8 Ri = 8;
inline constexpr quint8 All = 15;
} // namespace line

enum class Parity : quint8 { None, Odd, Even, Mark, Space };
enum class StopBits : quint8 { One, OneAndHalf, Two };
enum class Flow : quint8 { None, Hardware, Software };

struct LineSettings {
    quint32 baud = 9600;
    quint8 dataBits = 8; // 5 to 8
    Parity parity = Parity::None;
    StopBits stopBits = StopBits::One;
    Flow flow = Flow::None;
    bool operator==(const LineSettings&) const = default;
};
inline constexpr qint64 LineSettingsSize = 8;

// How far each driver error counter moved during one read.
struct LineErrors {
    quint32 breaks = 0;
    quint32 framing = 0;
    quint32 parity = 0;
    quint32 overrun = 0;
    quint32 bufferOverrun = 0;
    bool operator==(const LineErrors&) const = default;
};
inline constexpr qint64 LineErrorsSize = 20;

struct SentEvent {
    qint64 drained = 0; // when the write had left (or failed)
    QByteArray bytes;
    QString error; // why the write failed; empty when it did not
};

struct OpenedEvent {
    LineSettings settings;
    QString device;
};

struct SettingChange {
    LineSettings before;
    LineSettings after;
};

struct LineChange {
    quint8 before = 0;
    quint8 after = 0;
};

// The most payload one event holds; a longer read or write goes on in the events after it.
inline constexpr qint64 MaxPayload = 512 * 1024;
// Longest device path and error text kept (longer ones are cut).
inline constexpr int MaxTextLength = 1024;
// The fixed part of a Sent payload: drained time and byte count.
inline constexpr qint64 SentHeaderSize = 12;

QByteArray sentPayload(qint64 drained, const char* bytes, qint64 size, const QString& error);
QByteArray openedPayload(const QString& device, const LineSettings& settings);
QByteArray textPayload(const QString& text); // PortLost, PortBack
QByteArray settingChangePayload(const LineSettings& before, const LineSettings& after);
QByteArray lineChangePayload(quint8 before, quint8 after);
QByteArray lineErrorsPayload(const LineErrors& errors);

// Readers of payloads; none for one that does not fit its kind.
std::optional<SentEvent> sentOf(const QByteArray& payload);
std::optional<OpenedEvent> openedOf(const QByteArray& payload);
std::optional<QString> textOf(const QByteArray& payload);
std::optional<SettingChange> settingChangeOf(const QByteArray& payload);
std::optional<LineChange> lineChangeOf(const QByteArray& payload);
std::optional<LineErrors> lineErrorsOf(const QByteArray& payload);

// Whether kind, flags and payload make an event this program could have recorded; the log
// takes nothing else (the capture file comes from outside).
bool fits(Kind kind, quint8 flags, const char* payload, qint64 size);

} // namespace capture
