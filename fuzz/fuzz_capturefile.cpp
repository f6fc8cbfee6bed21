// Arbitrary capture files (they come from anywhere), whole logs and files beside data: the
// reader accepts or refuses, never more; what it accepts is written back byte for byte, every
// event fits its kind, the lookups agree with the events, and the runs of a file beside data
// rise from 0 within the data and hold only what a run can. Each input is also tried with its
// checksum made right, so mutations reach the records instead of stopping at the checksum.
#include "capture/capturefile.h"
#include "core/crc32c.h"
#include "core/littleendian.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void checkRuns(const capturefile::Beside& b) {
    using namespace capturefile;
    for (std::size_t i = 0; i < b.runs.size(); ++i) {
        const Run& r = b.runs[i];
        if (i == 0 ? r.offset != 0 : r.offset <= b.runs[i - 1].offset) std::abort();
        if (r.offset >= b.binding.dataSize || r.span < 0 || r.span > MaxSpan || r.origin < NoOrigin ||
            r.origin > LatestOrigin)
            std::abort();
        if (r.time == NoTime ? r.span != 0 || r.origin != NoOrigin
                             : r.time < EarliestRunTime || r.time > LatestRunTime)
            std::abort();
    }
    if (b.binding.dataSize > 0 && b.runs.empty()) std::abort();
}

void check(const QByteArray& bytes) {
    const auto log = capturefile::parse(bytes.constData(), bytes.size(), [] { return qint64(0); });
    const auto beside = capturefile::parseBeside(bytes.constData(), bytes.size(), [] { return qint64(0); });
    if (beside) {
        if (!log || capturefile::encodeBeside(beside->binding, beside->runs, beside->log.get()) != bytes)
            std::abort();
        checkRuns(*beside);
    }
    if (!log) return;
    if (!beside && capturefile::encode(*log) != bytes) std::abort();
    qint64 position = 0, time = capture::CaptureLog::EarliestTime;
    for (qint64 i = 0; i < log->count(); ++i) {
        const auto e = log->event(i);
        const QByteArray p = log->payload(i);
        if (!e || e->position != position || e->time < time || p.size() != e->length ||
            !capture::fits(e->kind, e->flags, p.constData(), p.size()))
            std::abort();
        if (e->kind == capture::Kind::Received) {
            if (log->eventOfByte(position) != i || log->eventOfByte(position + e->length - 1) != i)
                std::abort();
            position += e->length;
        }
        const capture::EventRange at = log->eventsInTime(e->time, e->time + 1);
        if (at.first > i || at.last <= i) std::abort();
        time = e->time;
    }
    if (log->receivedBytes() != position || log->eventOfByte(position)) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    check(bytes);
    if (bytes.size() >= 4) {
        littleendian::put(bytes.data() + bytes.size() - 4,
                          quint32(crc32c(bytes.constData(), std::size_t(bytes.size() - 4))));
        check(bytes);
    }
    return 0;
}
