// Arbitrary capture journals (a crash or a full disk leaves any tail): the reader keeps the
// whole records before the first damage and nothing else, so the part it calls valid reads
// back the same on its own, and the bytes it hands out are those its runs count.
#include "storage/journalformat.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto* bytes = reinterpret_cast<const char*>(data);
    const journal::Content c = journal::parse(bytes, qint64(size));
    if (!c.ours) return 0;
    qint64 sum = 0;
    for (const journal::Run& r : c.runs) {
        if (r.length <= 0) std::abort();
        sum += r.length;
    }
    if (sum != c.byteCount || c.validLength > qint64(size) || c.damaged != (c.validLength != qint64(size)) ||
        (c.recordsPastDamage && !c.damaged))
        std::abort();
    const QByteArray kept = journal::bytesOf(bytes, qint64(size), c);
    if (kept.size() != c.byteCount) std::abort();
    const journal::Content valid = journal::parse(bytes, c.validLength);
    if (valid.byteCount != c.byteCount || !(valid.runs == c.runs) || valid.damaged || !(valid.base == c.base) ||
        valid.port != c.port || journal::bytesOf(bytes, c.validLength, valid) != kept)
        std::abort();
    return 0;
}
