// Arbitrary capture journals (a crash or a full disk leaves any tail): the reader keeps the
// whole records before the first damage and nothing else, so the part it calls valid reads
// back the same on its own, the bytes it hands out are those its runs count, every event it
// keeps fits its kind and lies among the kept bytes, and the log rebuilt from it holds the
// same bytes and events at the same places.
#include "capture/journalcapture.h"
#include "capture/journalformat.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool holds) {
    if (!holds) std::abort();
}

void checkEvents(journal::Source& source, const journal::Content& c) {
    qint64 last = c.firstKept;
    for (const journal::Event& e : c.events) {
        check(e.position >= last && e.position <= c.streamEnd);
        last = e.position;
        const std::optional<QByteArray> payload = journal::eventPayload(source, e);
        check(payload && capture::fits(e.kind, e.flags, payload->constData(), payload->size()));
    }
    // The walk hands out what the reader counted, in the same order.
    QByteArray bytes;
    std::vector<journal::Event> events;
    check(journal::forEachKept(
        source, c, [&](const char* data, const journal::Run& run) { bytes.append(data, run.length); },
        [&](const journal::Event& e, const char*) { events.push_back(e); }));
    check(bytes.size() == c.byteCount && events == c.events);
    const auto log = journal::toCaptureLog(source, c, [] { return qint64(0); });
    check(log && log->receivedBytes() == c.byteCount);
    std::size_t next = 0;
    for (qint64 i = 0; i < log->count(); ++i) {
        const capture::EventInfo info = *log->event(i);
        if (info.kind == capture::Kind::Received) continue;
        check(next < c.events.size());
        const journal::Event& e = c.events[next++];
        check(info.kind == e.kind && info.flags == e.flags && info.position == e.position - c.firstKept &&
              info.length == e.length);
    }
    check(next == c.events.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto* bytes = reinterpret_cast<const char*>(data);
    const journal::Content c = journal::parse(bytes, qint64(size));
    if (!c.ours) return 0;
    qint64 sum = 0;
    for (const journal::Run& r : c.runs) {
        check(r.length > 0);
        sum += r.length;
    }
    check(sum == c.byteCount && c.validLength <= qint64(size) &&
          c.damaged == (c.validLength != qint64(size)) && (!c.recordsPastDamage || c.damaged));
    const QByteArray kept = journal::bytesOf(bytes, qint64(size), c);
    check(kept.size() == c.byteCount);
    journal::MemorySource source(bytes, qint64(size));
    checkEvents(source, c);
    const journal::Content valid = journal::parse(bytes, c.validLength);
    check(valid.byteCount == c.byteCount && valid.runs == c.runs && valid.events == c.events &&
          !valid.damaged && valid.base == c.base && valid.port == c.port &&
          journal::bytesOf(bytes, c.validLength, valid) == kept);
    return 0;
}
