#pragma once
// What a view reads of the line's record: events by time or by stream range, the event that
// holds a received byte, the bytes a write sent. A view reads it on any thread while its one
// writer appends; every call copies what it returns, so nothing it hands out changes or goes
// away later, and nothing is held while it runs.

#include "capture/captureevent.h"

#include <optional>

namespace capture {

struct EventInfo {
    Kind kind = Kind::Received;
    quint8 flags = 0;
    qint64 time = 0;
    qint64 position = 0; // bytes received before the event
    qint64 length = 0;   // of its payload (for Received, its bytes on the line)
    bool operator==(const EventInfo&) const = default;
};

// Events [first, last).
struct EventRange {
    qint64 first = 0;
    qint64 last = 0;
    bool operator==(const EventRange&) const = default;
};

class CaptureSource {
public:
    virtual ~CaptureSource() = default;
    // Events so far; a view asks again for the ones after.
    virtual qint64 count() const = 0;
    virtual std::optional<EventInfo> event(qint64 index) const = 0;
    // Events whose time lies in [from, to).
    virtual EventRange eventsInTime(qint64 from, qint64 to) const = 0;
    // Events that hold a received byte of [from, to) or sit at a position in it.
    virtual EventRange eventsAtStream(qint64 from, qint64 to) const = 0;
    // The Received event that holds the byte at stream position `position`; none past the end.
    virtual std::optional<qint64> eventOfByte(qint64 position) const = 0;
    // Bytes received in all events so far, and a copy of [position, position + size) of them.
    virtual qint64 receivedBytes() const = 0;
    virtual void copyReceived(qint64 position, char* out, qint64 size) const = 0;
    // What a Sent event wrote, when it drained and why it failed; none for another kind.
    virtual std::optional<SentEvent> sentEvent(qint64 index) const = 0;
    // A copy of the event's payload (captureevent.h reads it); empty past the end.
    virtual QByteArray payload(qint64 index) const = 0;
};

} // namespace capture
