#pragma once
// The one way received bytes enter the incoming document, live from the port and when a
// journal is recovered, so both give the same arrival times.

#include "comport/receivedburst.h"
#include "hexview/hexarrivaltimes.h"

#include <vector>

class HexDocument;

// Appends `count` bytes as one "Append Buffer" step: while the view follows, the caret goes
// on the first and all are selected; else the caret and the selection stay. Each piece of
// `reads` (lengths summing to `count`) keeps the times of its burst. `scratch` is reused
// between calls so a receive event allocates nothing. `origin` is the
// stream position of the first byte (HexArrivalTimes::NoOrigin when it is not known); the
// others follow on.
void appendReceivedReads(HexDocument& document, const char* data, qint64 count,
                         const std::vector<ReceivedBurst>& reads, HexArrivalTimes::Slice& scratch,
                         qint64 origin);
