// Debug builds: the record checks its own shape after every change, so a fault shows at the
// edit that made it instead of in a tooltip much later.

#include "hexview/hexarrivaltimes.h"

#include <QtGlobal>

#include <algorithm>

void HexArrivalTimes::checkInvariants() const {
#ifndef NDEBUG
    const qsizetype blocks = qsizetype(m_blocks.size());
    // The pending shift applies from a block that exists, or to none.
    Q_ASSERT(m_shiftFrom >= 0 && m_shiftFrom <= blocks);
    Q_ASSERT(m_length >= 0);
    if (blocks == 0) {
        Q_ASSERT(m_length == 0);
        return;
    }
    Q_ASSERT(baseOf(0) == 0);
    // A small record is checked whole; a large one around its last edit and at its end, so
    // a test of a million edits stays linear.
    constexpr qsizetype Whole = 64;
    const auto check = [&](qsizetype b) {
        const auto& records = m_blocks[size_t(b)].records;
        // Block sums: each block starts where the one before ends, and holds bytes.
        const qint64 length = blockEnd(b) - baseOf(b);
        Q_ASSERT(length > 0);
        Q_ASSERT(!records.empty() && records.front().offset == 0);
        // Run lengths: every record starts a run of at least one byte inside its block.
        for (std::size_t i = 1; i < records.size(); ++i)
            Q_ASSERT(records[i].offset > records[i - 1].offset);
        // Runs that follow on in one burst are one record; an untimed run has no origin.
        for (std::size_t i = 0; i < records.size(); ++i) {
            Q_ASSERT(records[i].time != NoTime || records[i].origin == NoOrigin);
            Q_ASSERT(i == 0 || !continues(records[i - 1].offset, records[i - 1].time, records[i - 1].origin,
                                          records[i].offset, records[i].time, records[i].origin));
        }
        Q_ASSERT(qint64(records.back().offset) < length);
    };
    if (blocks <= Whole) {
        for (qsizetype b = 0; b < blocks; ++b)
            check(b);
    } else {
        const qsizetype around = std::clamp<qsizetype>(m_lastEdited, 0, blocks - 1);
        for (qsizetype b = std::max<qsizetype>(0, around - 1); b < std::min(blocks, around + 2); ++b)
            check(b);
        check(blocks - 1);
    }
#endif
}
