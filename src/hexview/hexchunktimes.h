#pragma once
// HexChunkTimes: when each received chunk of a document arrived. It keeps (offset, time) records
// that cover the document's bytes and follows every edit that moves bytes, so a tooltip can tell
// a received byte's arrival time, its chunk and the gap to the chunk before.
//
// Undo works by exchange: every edit is exchange(pos, oldLength, replacement), which returns
// the times it took out. An undo step keeps that Slice and undoes with
// exchange(pos, newLength, saved), which in turn returns the Slice that redo swaps back in.
// An append's step keeps nothing until undone: remove(length() - n, n) returns its Slice.
// Memory: 12 bytes per record in the document's blocks, 16 per record in a kept Slice.

#include <QtGlobal>

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

class HexChunkTimes {
public:
    // Time of bytes that were not received (typed, pasted, loaded, replaced, converted).
    static constexpr qint64 NoTime = std::numeric_limits<qint64>::min();
    // Records per block: an edit inside a block moves the records behind it in that block, and
    // a block split or join moves the list of blocks behind it.
    static constexpr qsizetype DefaultBlockRecords = 256;

    explicit HexChunkTimes(qsizetype blockRecords = DefaultBlockRecords)
        : m_blockRecords(std::max<qsizetype>(blockRecords, 2)) {}

    // Microseconds since 1970-01-01 UTC: the wall clock a reader thread stamps a chunk with.
    static qint64 now();

    // Start of a run of bytes that share one time, as an offset and a time in microseconds.
    // Blocks keep records in 12 bytes; the 16-byte form is for slices.
    struct Record {
        qint64 offset;
        qint64 time;
        bool operator==(const Record&) const = default;
    };
    static_assert(sizeof(Record) == 16);

    // The times of `length` bytes; record offsets count from the slice's first byte.
    struct Slice {
        std::vector<Record> records;
        qint64 length = 0;
        static Slice untimed(qint64 length);
        bool operator==(const Slice&) const = default;
    };

    // What lookup() tells about a received byte.
    struct Chunk {
        qint64 offset = 0;
        qint64 length = 0;
        qint64 time = 0;
        // Time since the nearest earlier chunk with another time; none for the first one.
        std::optional<qint64> sincePrevious;
        bool operator==(const Chunk&) const = default;
    };

    // Empties the record; a document that keeps `documentLength` bytes keeps them untimed.
    void clear(qint64 documentLength = 0);
    qint64 length() const { return m_length; }

    // Receive path: `count` bytes that arrived at `time` go to the end as one chunk. The reader
    // thread takes now() as each read returns; reads delivered together are appended one by
    // one so each keeps its time. Neighbouring chunks with one time read as one chunk.
    void append(qint64 count, qint64 time);
    // Replaces the times of [pos, pos + oldLength) by `replacement` and returns the old ones.
    // Positions outside the record are clamped to it.
    Slice exchange(qint64 pos, qint64 oldLength, const Slice& replacement);
    // Edits as the document makes them; each returns what exchange() returns.
    Slice insert(qint64 pos, qint64 count) { return exchange(pos, 0, untimedSpan(count)); }
    Slice remove(qint64 pos, qint64 count) { return exchange(pos, count, {}); }
    Slice replace(qint64 pos, qint64 oldLength, qint64 newLength) {
        return exchange(pos, oldLength, untimedSpan(newLength));
    }

    // The times of [pos, pos + count), clamped to the record.
    Slice slice(qint64 pos, qint64 count) const;
    // The chunk byte `pos` belongs to; none for an untimed byte or a position outside.
    std::optional<Chunk> lookup(qint64 pos) const;

    // Records kept, timed or not, and the heap bytes they use.
    qsizetype recordCount() const;
    qint64 memoryBytes() const;

private:
    // Debug builds: asserts run lengths, block sums and the pending shift (nothing in release).
    void checkInvariants() const;
    struct CheckOnExit {
        const HexChunkTimes& times;
        ~CheckOnExit() { times.checkInvariants(); }
    };

    // Untimed bytes as exchange() reads them: a slice without records allocates nothing.
    static Slice untimedSpan(qint64 length) {
        Slice slice;
        slice.length = std::max<qint64>(length, 0);
        return slice;
    }
    // A record inside a block: 12 bytes, its offset counted from the block's base.
#pragma pack(push, 4)
    struct Stored {
        quint32 offset;
        qint64 time;
    };
#pragma pack(pop)
    static_assert(sizeof(Stored) == 12);
    // The furthest a record may start from its block's base.
    static constexpr qint64 MaxSpan = qint64(std::numeric_limits<quint32>::max());

    struct Block {
        qint64 base = 0;             // stored; baseOf() adds the pending shift
        std::vector<Stored> records; // the first one at offset 0
    };

    // Blocks from m_shiftFrom on lie m_shift bytes from their stored base. An edit moves that
    // boundary to just behind itself instead of shifting every later block, so edits that walk
    // through the document, as Replace All does, pay for the distance they move.
    qint64 baseOf(qsizetype block) const {
        return m_blocks[size_t(block)].base + (block >= m_shiftFrom ? m_shift : 0);
    }
    void setBase(qsizetype block, qint64 base) {
        m_blocks[size_t(block)].base = base - (block >= m_shiftFrom ? m_shift : 0);
    }
    void moveShift(qsizetype block);
    void shiftBehind(qsizetype block, qint64 delta);

    qint64 blockEnd(qsizetype block) const;
    qsizetype blockAt(qint64 pos, qsizetype hint = -1) const;
    qsizetype recordAt(qsizetype block, qint64 pos) const;
    Slice sliceFrom(qsizetype first, qint64 pos, qint64 count) const;
    void fixSeam(qsizetype block);
    bool editInPlace(qsizetype block, qint64 pos, qint64 oldLength, const Slice& replacement);
    std::vector<Block> blocksOf(const std::vector<Record>& records) const;

    qsizetype m_blockRecords;
    std::vector<Block> m_blocks;
    qsizetype m_shiftFrom = 0;
    qsizetype m_lastEdited = -1; // a guess for the next edit's block, checked before use
    qint64 m_shift = 0;
    qint64 m_length = 0;
};
