#include "serial/receivedappend.h"

#include "hexview/hexdocument.h"

void appendReceivedReads(HexDocument& document, const char* data, qint64 count,
                         const std::vector<ReceivedChunk>& reads, HexChunkTimes::Slice& scratch) {
    // One run per device read, so each keeps the time it arrived at.
    scratch.records.clear();
    scratch.length = 0;
    for (const ReceivedChunk& read : reads) {
        scratch.records.push_back({scratch.length, read.time});
        scratch.length += read.length;
    }
    document.appendReceived(data, count, scratch, QString(), true);
}
