#pragma once
// The line's record rebuilt from a recovered capture journal: the kept bytes as Received
// events (one for each data record, at its first read's time; a record longer than an event
// holds takes several) and the other events as they were written, so every event keeps its
// stream position, counted from the first byte kept. The times of the reads within one record
// are not in the journal.

#include "capture/capturelog.h"
#include "capture/journalformat.h"

#include <memory>

namespace journal {

// None when the source no longer gives what `content` (parsed from it) keeps, or the log is
// full. The log stamps what is appended to it later with `clock`.
std::unique_ptr<capture::CaptureLog> toCaptureLog(Source& source, const Content& content,
                                                  ArrivalClock clock = systemArrivalTime);
std::unique_ptr<capture::CaptureLog> toCaptureLog(const QString& path, const Content& content,
                                                  ArrivalClock clock = systemArrivalTime);

} // namespace journal
