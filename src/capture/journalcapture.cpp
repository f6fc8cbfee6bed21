/*
 * Replays a journal's kept bytes and events, in file order, into a new capture log. The path form
 * only opens the file and passes it on; the result is a complete log or none.
 */
#include "capture/journalcapture.h"

namespace journal {

std::unique_ptr<capture::CaptureLog> toCaptureLog(Source& source, const Content& content,
                                                  ArrivalClock clock) {
    auto log = std::make_unique<capture::CaptureLog>(std::move(clock));
    bool full = false;
    const bool whole = forEachKept(
        source, content,
        [&](const char* data, const Run& run) {
            // A failed append sets the flag, which skips every later one; the callbacks return
            // nothing, so the walk still runs on.
            full = full || !log->appendReceived(data, run.length, run.first, run.startsBurst);
        },
        [&](const Event& e, const char* payload) {
            full = full || !log->append(e.kind, e.flags, e.time, payload, e.length);
        });
    if (!whole || full) return {};
    return log;
}

std::unique_ptr<capture::CaptureLog> toCaptureLog(const QString& path, const Content& content,
                                                  ArrivalClock clock) {
    const std::unique_ptr<FileSource> source = FileSource::open(path);
    if (!source) return {};
    return toCaptureLog(*source, content, std::move(clock));
}

} // namespace journal
