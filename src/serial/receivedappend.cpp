#include "serial/receivedappend.h"

#include "hexview/hexdocument.h"

void appendReceivedReads(HexDocument& document, const char* data, qint64 count,
                         const std::vector<ReceivedBurst>& reads, HexArrivalTimes::Slice& scratch,
                         qint64 origin) {
    // One run per burst of device reads, with the times of its first and latest read.
    scratch.records.clear();
    scratch.length = 0;
    for (const ReceivedBurst& read : reads) {
        scratch.records.push_back({scratch.length, read.time, read.last - read.time,
                                   HexArrivalTimes::advanced(origin, scratch.length)});
        scratch.length += read.length;
    }
    document.appendReceived(data, count, scratch, QString(), document.follow().isFollowing());
}
