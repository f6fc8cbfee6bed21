/*
 * Keeps arrival times as runs: a record marks where a time starts, and its run lasts until the
 * next record, the next block or the end of the data. Blocks group the records and count their
 * offsets from a base, so bytes moving behind an edit change bases and not records. Received data
 * enters through append; edits go through exchange, which cuts at both ends with splitAt, swaps in
 * the blocks from blocksFrom and repairs the joins with fixSeam. Neighbouring records must differ
 * in time, also across blocks, and no block may be empty.
 */
#include "hexview/hexchunktimes.h"

#include <algorithm>
#include <chrono>

qint64 HexChunkTimes::now() {
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

HexChunkTimes::Slice HexChunkTimes::Slice::untimed(qint64 length) {
    Slice slice;
    // A length of zero or less gives a slice with no records, so a record never stands for no
    // bytes.
    if (length > 0) {
        slice.records.push_back({0, NoTime});
        slice.length = length;
    }
    return slice;
}

void HexChunkTimes::clear(qint64 documentLength) {
    m_blocks.clear();
    m_blocks.shrink_to_fit();
    m_length = 0;
    if (documentLength > 0) {
        m_blocks.push_back({0, {{0, NoTime}}});
        m_length = documentLength;
    }
}

void HexChunkTimes::append(qint64 count, qint64 time) {
    if (count <= 0) return;
    // The last run has no stored end, so raising m_length is enough to lengthen it.
    if (!m_blocks.empty() && m_blocks.back().records.back().time == time) {
        m_length += count;
        return;
    }
    if (m_blocks.empty() || qsizetype(m_blocks.back().records.size()) >= m_blockRecords) {
        Block block{m_length, {}};
        block.records.reserve(size_t(m_blockRecords));
        m_blocks.push_back(std::move(block));
    }
    Block& last = m_blocks.back();
    // The offset needs the length before this chunk: with base 1000 and length 1500, 64 new bytes
    // get a record at 500 and the length becomes 1564.
    last.records.push_back({m_length - last.base, time});
    m_length += count;
}

qint64 HexChunkTimes::blockEnd(qsizetype block) const {
    return block + 1 < qsizetype(m_blocks.size()) ? m_blocks[size_t(block) + 1].base : m_length;
}

// The block holding byte pos (0 <= pos < m_length).
qsizetype HexChunkTimes::blockAt(qint64 pos) const {
    // Finds the first block that starts behind pos and steps back one. With bases 0, 100 and 250,
    // both 100 and 249 give block 1.
    const auto it = std::upper_bound(m_blocks.begin(), m_blocks.end(), pos,
                                     [](qint64 p, const Block& b) { return p < b.base; });
    return qsizetype(it - m_blocks.begin()) - 1;
}

// Makes pos the start of a block and returns that block's index (the block count at the end).
qsizetype HexChunkTimes::splitAt(qint64 pos) {
    // Also catches an empty record, for which blockAt would return -1.
    if (pos >= m_length) return qsizetype(m_blocks.size());
    const qsizetype b = blockAt(pos);
    Block& block = m_blocks[size_t(b)];
    const qint64 rel = pos - block.base;
    if (rel == 0) return b;
    auto it = std::upper_bound(block.records.begin(), block.records.end(), rel,
                               [](qint64 r, const Record& rec) { return r < rec.offset; });
    --it;
    // A cut inside a run gives the right part a record of its own with the same time. Splitting
    // base 100 with records A at 0 and B at 40 at byte 120 leaves A on the left and makes base 120
    // with A at 0 and B at 20. The left block keeps its first record, since rel is above 0 here.
    Block right{pos, {}};
    auto tail = it->offset == rel ? it : it + 1;
    right.records.reserve(size_t(block.records.end() - tail) + 1);
    if (it->offset != rel) right.records.push_back({0, it->time});
    for (auto r = tail; r != block.records.end(); ++r)
        right.records.push_back({r->offset - rel, r->time});
    block.records.erase(tail, block.records.end());
    m_blocks.insert(m_blocks.begin() + b + 1, std::move(right));
    return b + 1;
}

// Joins the run that ends block-1 with the one that starts `block` when they share a time,
// and the two blocks when they fit in one.
void HexChunkTimes::fixSeam(qsizetype block) {
    if (block <= 0 || block >= qsizetype(m_blocks.size())) return;
    Block& left = m_blocks[size_t(block) - 1];
    Block& right = m_blocks[size_t(block)];
    if (left.records.back().time == right.records.front().time) {
        // The right block holds nothing but the shared run. Without it, the left run reaches on to
        // the next base or the end.
        if (right.records.size() == 1) {
            m_blocks.erase(m_blocks.begin() + block);
            return;
        }
        // The right block gives up its first run and starts at its second. With base 100 and a
        // second record at 30, the base becomes 130, and the left run now ends there.
        const qint64 shift = right.records[1].offset;
        right.base += shift;
        right.records.erase(right.records.begin());
        for (Record& r : right.records)
            r.offset -= shift;
    }
    if (qsizetype(left.records.size() + right.records.size()) <= m_blockRecords) {
        const qint64 shift = right.base - left.base;
        left.records.reserve(left.records.size() + right.records.size());
        for (const Record& r : right.records)
            left.records.push_back({r.offset + shift, r.time});
        m_blocks.erase(m_blocks.begin() + block);
    }
}

// Blocks for the bytes of `slice` placed at pos, with its records checked and joined.
std::vector<HexChunkTimes::Block> HexChunkTimes::blocksFrom(qint64 pos, const Slice& slice) const {
    std::vector<Block> blocks;
    if (slice.length <= 0) return blocks;
    std::vector<Record> clean;
    clean.reserve(slice.records.size() + 1);
    for (const Record& r : slice.records) {
        // Brings outside records into the form the blocks need: rising offsets inside the slice,
        // the first at 0, neighbours with different times. For length 10, T at 3, U at 3, T at 6
        // and V at 12 become NoTime at 0 and T at 3.
        if (r.offset < 0 || r.offset >= slice.length) continue;
        if (!clean.empty() && r.offset <= clean.back().offset) continue;
        if (clean.empty() && r.offset > 0) clean.push_back({0, NoTime});
        if (!clean.empty() && clean.back().time == r.time) continue;
        clean.push_back(r);
    }
    // A slice with a length but no records means untimed bytes.
    if (clean.empty()) clean.push_back({0, NoTime});
    for (size_t i = 0; i < clean.size(); i += size_t(m_blockRecords)) {
        const size_t end = std::min(clean.size(), i + size_t(m_blockRecords));
        // Offsets restart at 0 in each block; 600 records at 256 a block make blocks of 256, 256
        // and 88.
        Block block{pos + clean[i].offset, {}};
        block.records.reserve(end - i);
        for (size_t k = i; k < end; ++k)
            block.records.push_back({clean[k].offset - clean[i].offset, clean[k].time});
        blocks.push_back(std::move(block));
    }
    return blocks;
}

HexChunkTimes::Slice HexChunkTimes::exchange(qint64 pos, qint64 oldLength, const Slice& replacement) {
    pos = std::clamp<qint64>(pos, 0, m_length);
    oldLength = std::clamp<qint64>(oldLength, 0, m_length - pos);
    Slice old = slice(pos, oldLength);
    std::vector<Block> fresh = blocksFrom(pos, replacement);
    const qint64 newLength = fresh.empty() ? 0 : replacement.length;
    if (oldLength == 0 && newLength == 0) return old;

    // The front cut must come first: it may add a block, which would put an index taken for the
    // back cut off by one. The back cut adds blocks only behind `from`.
    const qsizetype from = splitAt(pos);
    const qsizetype to = splitAt(pos + oldLength);
    m_blocks.erase(m_blocks.begin() + from, m_blocks.begin() + to);
    const qsizetype added = qsizetype(fresh.size());
    m_blocks.insert(m_blocks.begin() + from, std::make_move_iterator(fresh.begin()),
                    std::make_move_iterator(fresh.end()));
    // Replacing 10 bytes by 4 moves the base of each block behind the new ones by -6.
    const qint64 delta = newLength - oldLength;
    if (delta != 0)
        for (size_t b = size_t(from + added); b < m_blocks.size(); ++b)
            m_blocks[b].base += delta;
    m_length += delta;

    // The back seam goes first, because a join at `from` can remove a block and shift the indices
    // behind it. With nothing inserted both seams are the same one.
    fixSeam(from + added);
    if (added > 0) fixSeam(from);
    if (m_length == 0) m_blocks.clear();
    return old;
}

HexChunkTimes::Slice HexChunkTimes::slice(qint64 pos, qint64 count) const {
    Slice out;
    pos = std::clamp<qint64>(pos, 0, m_length);
    count = std::clamp<qint64>(count, 0, m_length - pos);
    if (count == 0) return out;
    out.length = count;
    const qint64 end = pos + count;
    for (qsizetype b = blockAt(pos); b < qsizetype(m_blocks.size()) && m_blocks[size_t(b)].base < end; ++b) {
        const Block& block = m_blocks[size_t(b)];
        // In the first block this steps back to the run that covers pos. In later blocks the
        // searched offset is negative, so the walk starts at their first record.
        auto it = std::upper_bound(block.records.begin(), block.records.end(), pos - block.base,
                                   [](qint64 r, const Record& rec) { return r < rec.offset; });
        if (it != block.records.begin()) --it;
        // A run that began before pos is cut to start at 0: one starting 40 bytes earlier would
        // otherwise get offset -40.
        for (; it != block.records.end() && block.base + it->offset < end; ++it)
            out.records.push_back({std::max<qint64>(block.base + it->offset - pos, 0), it->time});
    }
    return out;
}

std::optional<HexChunkTimes::Chunk> HexChunkTimes::lookup(qint64 pos) const {
    if (pos < 0 || pos >= m_length) return std::nullopt;
    qsizetype b = blockAt(pos);
    const Block* block = &m_blocks[size_t(b)];
    qsizetype i = qsizetype(std::upper_bound(block->records.begin(), block->records.end(), pos - block->base,
                                             [](qint64 r, const Record& rec) { return r < rec.offset; }) -
                            block->records.begin()) -
                  1;
    const Record& rec = block->records[size_t(i)];
    if (rec.time == NoTime) return std::nullopt;

    Chunk chunk;
    chunk.offset = block->base + rec.offset;
    // The length covers this run alone, even where an edit has split the chunk into several.
    const qint64 end = i + 1 < qsizetype(block->records.size())
                           ? block->base + block->records[size_t(i) + 1].offset
                           : blockEnd(b);
    chunk.length = end - chunk.offset;
    chunk.time = rec.time;
    // Pieces of one chunk split by an edit keep its time; the gap is to the chunk before them.
    for (;;) {
        // Walks back record by record and over block borders, until a different time turns up or
        // the data begins.
        if (--i < 0) {
            if (--b < 0) break;
            block = &m_blocks[size_t(b)];
            i = qsizetype(block->records.size()) - 1;
        }
        const qint64 t = block->records[size_t(i)].time;
        // Untimed runs are passed over too. With runs timed 5000, 7000, none and 7000, the last
        // one reports 2000. The result is negative when the earlier bytes carry a later time.
        if (t != NoTime && t != rec.time) {
            chunk.sincePrevious = rec.time - t;
            break;
        }
    }
    return chunk;
}

qsizetype HexChunkTimes::recordCount() const {
    qsizetype n = 0;
    for (const Block& b : m_blocks)
        n += qsizetype(b.records.size());
    return n;
}

qint64 HexChunkTimes::memoryBytes() const {
    // Counts capacity and not size, so room reserved for further records is included.
    qint64 bytes = qint64(m_blocks.capacity() * sizeof(Block));
    for (const Block& b : m_blocks)
        bytes += qint64(b.records.capacity() * sizeof(Record));
    return bytes;
}
