// Arbitrary capture files (they come from anywhere): the reader accepts or refuses, never
// more; what it accepts is written back byte for byte, every event fits its kind, and the
// lookups agree with the events.
#include "capture/capturefile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto* bytes = reinterpret_cast<const char*>(data);
    const auto log = capturefile::parse(bytes, qint64(size), [] { return qint64(0); });
    if (!log) return 0;
    if (capturefile::encode(*log) != QByteArray(bytes, qsizetype(size))) std::abort();
    qint64 position = 0, time = capture::CaptureLog::EarliestTime;
    for (qint64 i = 0; i < log->count(); ++i) {
        const auto e = log->event(i);
        const QByteArray p = log->payload(i);
        if (!e || e->position != position || e->time < time || p.size() != e->length ||
            !capture::fits(e->kind, e->flags, p.constData(), p.size()))
            std::abort();
        if (e->kind == capture::Kind::Received) {
            if (log->eventOfByte(position) != i || log->eventOfByte(position + e->length - 1) != i) std::abort();
            position += e->length;
        }
        const capture::EventRange at = log->eventsInTime(e->time, e->time + 1);
        if (at.first > i || at.last <= i) std::abort();
        time = e->time;
    }
    if (log->receivedBytes() != position || log->eventOfByte(position)) std::abort();
    return 0;
}
