// Arbitrary times files (they lie beside data files anyone can edit): the reader accepts or
// refuses, never more; what it accepts is written back byte for byte and fits a document of
// that many bytes.
#include "hexview/hexdocument.h"
#include "hexview/hextimesfile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto* bytes = reinterpret_cast<const char*>(data);
    const auto content = hextimesfile::parse(bytes, qint64(size));
    if (!content) return 0;
    // A file of the current version is written back byte for byte; an older one as the current.
    const QByteArray again = hextimesfile::encode(content->times, content->dataChecksum);
    if (size >= 12 && data[8] == 3 && again != QByteArray(bytes, qsizetype(size))) std::abort();
    const auto reread = hextimesfile::parse(again.constData(), again.size());
    if (!reread || !(reread->times == content->times)) std::abort();
    if (content->times.length != content->dataSize || qint64(size) > hextimesfile::sizeLimit(content->dataSize))
        std::abort();
    // Small enough to build: the times go into a record as a load puts them there.
    if (content->dataSize <= 4096) {
        HexArrivalTimes times;
        times.append(content->dataSize, HexArrivalTimes::NoTime);
        times.exchange(0, content->dataSize, content->times);
        if (times.length() != content->dataSize) std::abort();
        for (const HexArrivalTimes::Record& r : content->times.records) {
            const auto burst = times.lookup(r.offset);
            if (r.time == HexArrivalTimes::NoTime ? bool(burst) : (!burst || burst->time != r.time))
                std::abort();
            if (burst && burst->last < r.time + r.span) std::abort();
            // Each run's first byte keeps the origin the file gave it.
            const auto origin = times.originOf(r.offset);
            if (r.origin == HexArrivalTimes::NoOrigin ? bool(origin) : origin != r.origin) std::abort();
        }
    }
    return 0;
}
