// HexArrivalTimes::held(): from a burst's stream positions back to the offsets that hold them.

#include "hexview/hexarrivaltimes.h"

namespace {

// A stored run as the search reads it.
struct Piece {
    qint64 start = 0;
    qint64 end = 0;
    qint64 time = 0;
    qint64 origin = 0;
};

} // namespace

std::optional<HexArrivalTimes::Held> HexArrivalTimes::held(qint64 time, qint64 first, qint64 count) const {
    if (count <= 0 || first < 0 || m_blocks.empty()) return std::nullopt;
    const qint64 last = first + count; // one past
    const qsizetype blocks = qsizetype(m_blocks.size());
    const auto pieceOf = [this](qsizetype b, qsizetype r) {
        const Block& block = m_blocks[size_t(b)];
        const Stored& rec = block.records[size_t(r)];
        const qint64 base = baseOf(b);
        const qint64 end = r + 1 < qsizetype(block.records.size())
                               ? base + qint64(block.records[size_t(r) + 1].offset)
                               : blockEnd(b);
        return Piece{base + qint64(rec.offset), end, qint64(rec.time), qint64(rec.origin)};
    };
    const auto originated = [](const Piece& p) { return p.origin != NoOrigin && p.time != NoTime; };
    // Received runs rise by (time, origin) with the offset: bursts come in the order they
    // began, and a burst's bytes in stream order. The time keeps apart bytes of an earlier
    // record (a file opened with its times, a Clear All undone), whose origins count again
    // from 0.
    const auto before = [&](const Piece& p) {
        return p.time < time || (p.time == time && p.origin + (p.end - p.start) <= first);
    };
    const auto after = [&](const Piece& p) { return p.time > time || (p.time == time && p.origin >= last); };

    // The first received run for which `beyond` holds, as (block, record); (blocks, 0) if none.
    // Blocks by their last received run, then the records of one block; runs without an origin
    // between are walked past.
    const auto firstWhere = [&](const auto& beyond) {
        qsizetype lo = 0, hi = blocks;
        while (lo < hi) {
            const qsizetype mid = lo + (hi - lo) / 2;
            qsizetype b = mid;
            std::optional<Piece> last;
            for (; b < hi && !last; ++b)
                for (qsizetype r = qsizetype(m_blocks[size_t(b)].records.size()) - 1; r >= 0; --r)
                    if (const Piece p = pieceOf(b, r); originated(p)) {
                        last = p;
                        break;
                    }
            // b is one behind the block that held it.
            if (last && !beyond(*last))
                lo = b;
            else
                hi = mid;
        }
        for (qsizetype b = lo; b < blocks; ++b) {
            const qsizetype records = qsizetype(m_blocks[size_t(b)].records.size());
            qsizetype low = 0, high = records;
            while (low < high) {
                const qsizetype mid = low + (high - low) / 2;
                qsizetype r = mid;
                while (r < high && !originated(pieceOf(b, r)))
                    ++r;
                if (r < high && !beyond(pieceOf(b, r)))
                    low = r + 1;
                else
                    high = mid;
            }
            for (qsizetype r = low; r < records; ++r)
                if (const Piece p = pieceOf(b, r); originated(p)) {
                    if (beyond(p)) return std::pair{b, r};
                }
        }
        return std::pair{blocks, qsizetype(0)};
    };

    const auto [fb, fr] = firstWhere([&](const Piece& p) { return !before(p); });
    if (fb == blocks) return std::nullopt;
    const Piece head = pieceOf(fb, fr);
    if (after(head)) return std::nullopt;
    // The last received run before the first one past the range: at or behind `head`.
    auto [b, r] = firstWhere(after);
    Piece tail = head;
    for (;;) {
        if (--r < 0) {
            if (--b < 0) break;
            r = qsizetype(m_blocks[size_t(b)].records.size()) - 1;
        }
        if (const Piece p = pieceOf(b, r); originated(p)) {
            tail = p;
            break;
        }
    }
    const qint64 offset = head.start + std::max<qint64>(0, first - head.origin);
    const qint64 end = tail.start + std::min(tail.end - tail.start, last - tail.origin);
    return Held{offset, end};
}
