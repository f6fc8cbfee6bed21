#pragma once
// HexArrivalTimes: when each received burst of a document arrived. It keeps (offset, first time,
// span to the last time) records that cover the document's bytes and follows every edit that
// moves bytes, so a tooltip can tell a received byte's burst, when it began and ended, and the
// gap to the burst before. Each run also keeps the origin of its first byte: that byte's index in
// the line's received stream, which the bytes behind it in the run follow on from, so a byte
// the user left in place still names the received byte it was.
//
// Undo works by exchange: every edit is exchange(pos, oldLength, replacement), which returns
// the times it took out. An undo step keeps that Slice and undoes with
// exchange(pos, newLength, saved), which in turn returns the Slice that redo swaps back in.
// An append's step keeps nothing until undone: remove(length() - n, n) returns its Slice.
// Memory: 22 bytes per record in the document's blocks, 32 per record in a kept Slice.

#include "hexview/smallbuffer.h"

#include <QtGlobal>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <optional>
#include <span>
#include <vector>

class HexArrivalTimes {
public:
    // Time of bytes that were not received (typed, pasted, loaded, replaced, converted).
    static constexpr qint64 NoTime = std::numeric_limits<qint64>::min();
    // Records per block: an edit inside a block moves the records behind it in that block, and
    // a block split or join moves the list of blocks behind it.
    static constexpr qsizetype DefaultBlockRecords = 256;

    explicit HexArrivalTimes(qsizetype blockRecords = DefaultBlockRecords)
        : m_blockRecords(std::max<qsizetype>(blockRecords, 2)) {}

    // The times a record can keep: about 1100 years around 1970 (7 bytes a time).
    static constexpr qint64 LatestTime = (qint64(1) << 55) - 1;
    static constexpr qint64 EarliestTime = -LatestTime;
    // The longest a burst may last, so a record keeps its span in 32 bits (about 71 minutes).
    static constexpr qint64 MaxBurstSpan = qint64(std::numeric_limits<quint32>::max());
    // Origin of bytes that were not received, or whose place in the stream is not known.
    static constexpr qint64 NoOrigin = -1;
    // The furthest stream position a record keeps (7 bytes, as a time).
    static constexpr qint64 LatestOrigin = (qint64(1) << 55) - 1;

    // Start of a run of bytes that share one burst, as an offset, the time of the burst's first
    // read and how long after it its last read came, in microseconds, and the stream position
    // of the run's first byte. Runs with one time are one burst; a burst is split into runs
    // where its bytes stop following on in the stream (an edit took some out). Blocks keep
    // records in 22 bytes; this wider form is for slices.
    struct Record {
        qint64 offset;
        qint64 time;
        qint64 span = 0;
        qint64 origin = NoOrigin;
        bool operator==(const Record&) const = default;
    };

    // The times of `length` bytes; record offsets count from the slice's first byte.
    struct Slice {
        std::vector<Record> records;
        qint64 length = 0;
        static Slice untimed(qint64 length);
        bool operator==(const Slice&) const = default;
    };

    // Times handed in without being owned: the records and length of a Slice or a
    // CompactSlice, offsets counting from the first byte as there.
    struct SliceView {
        std::span<const Record> records;
        qint64 length = 0;
        SliceView() = default;
        SliceView(const Slice& slice)
            : records(slice.records)
            , length(slice.length) {}
        SliceView(std::span<const Record> records, qint64 length)
            : records(records)
            , length(length) {}
    };

    // A Slice as an undo step keeps it: times of a range inside one run, what most edits take
    // out and every step of a Replace All on a capture, stay in place with no heap block of
    // their own; more runs go to one. Holds the same records as the Slice it stands for.
    class CompactSlice {
    public:
        CompactSlice() = default;
        CompactSlice(const Slice& slice)
            : m_records(slice.records)
            , m_length(slice.length) {}
        // `length` bytes of one run; an empty range has no records.
        static CompactSlice oneRun(qint64 length, qint64 time, qint64 span, qint64 origin = NoOrigin) {
            CompactSlice slice;
            slice.m_length = std::max<qint64>(length, 0);
            if (slice.m_length > 0) *slice.m_records.resize(1) = {0, time, span, origin};
            return slice;
        }
        qint64 length() const { return m_length; }
        std::span<const Record> records() const { return m_records.values(); }
        operator SliceView() const { return {records(), m_length}; }
        Slice slice() const { return {{records().begin(), records().end()}, m_length}; }

    private:
        // The one record in place or the records on the heap, in the space of either: an undo
        // step keeps this, and the history keeps many steps.
        SmallBuffer<Record, 1> m_records;
        qint64 m_length = 0;
    };

    // What lookup() tells about a received byte: the burst it belongs to.
    struct Burst {
        qint64 offset = 0;
        qint64 length = 0;
        qint64 time = 0; // of the first read
        qint64 last = 0; // of the last read
        // From the last read of the nearest earlier burst to this one's first; none for the
        // first burst.
        std::optional<qint64> sincePrevious;
        bool operator==(const Burst&) const = default;
    };

    // Empties the record; a document that keeps `documentLength` bytes keeps them untimed.
    void clear(qint64 documentLength = 0);
    qint64 length() const { return m_length; }

    // Receive path: `count` bytes of the burst that began at `time` and whose latest read came
    // `span` later go to the end. The reader thread stamps each read by its arrival clock as it returns and
    // tells which burst the read belongs to; a burst delivered in pieces joins its record at the
    // end when its first byte's stream position `origin` follows on from the record's bytes.
    void append(qint64 count, qint64 time, qint64 span = 0, qint64 origin = NoOrigin);
    // Replaces the times of [pos, pos + oldLength) by `replacement` and returns the old ones.
    // Positions outside the record are clamped to it.
    Slice exchange(qint64 pos, qint64 oldLength, SliceView replacement);
    // Edits as the document makes them; each returns what exchange() returns.
    Slice insert(qint64 pos, qint64 count) { return exchange(pos, 0, untimedSpan(count)); }
    Slice remove(qint64 pos, qint64 count) { return exchange(pos, count, {}); }
    Slice replace(qint64 pos, qint64 oldLength, qint64 newLength) {
        return exchange(pos, oldLength, untimedSpan(newLength));
    }

    // Replaces [p, p + oldLength) for every p handed to take() (rising, not overlapping,
    // inside the record) by `newLength` untimed bytes, in one pass over the records behind
    // the first: what a million exchange() calls of Replace All would do, at the cost of one.
    // The pass walks along with the matches as they are found, so each take() also reads the
    // times its match held from where the pass stands, and no list of matches is kept. The
    // record keeps its times until finish() and must not change before.
    class EveryReplacement;
    EveryReplacement replaceEvery(qint64 oldLength, qint64 newLength);
    // Whether no byte has a time (the record only counts bytes).
    bool untimed() const {
        return m_blocks.empty() || (m_blocks.size() == 1 && m_blocks.front().records.size() == 1 &&
                                    m_blocks.front().records.front().time == NoTime);
    }

    // The times of [pos, pos + count), clamped to the record.
    Slice slice(qint64 pos, qint64 count) const;
    // The burst byte `pos` belongs to; none for an untimed byte or a position outside.
    std::optional<Burst> lookup(qint64 pos) const;
    // The stream position of the received byte at `pos`; none for a byte that was not
    // received, whose position is not known, or a position outside.
    std::optional<qint64> originOf(qint64 pos) const;
    // Where the bytes of stream positions [first, first + count) of the burst that began at
    // `time` lie: from the offset of the first of them still held to the one after the last
    // (bytes put in between lie inside); none when none is left. A binary search by time and
    // origin: cheap whatever the document's length.
    struct Held {
        qint64 offset = 0;
        qint64 end = 0;
        bool operator==(const Held&) const = default;
    };
    std::optional<Held> held(qint64 time, qint64 first, qint64 count) const;

    // Whether a run at `offset` of (time, origin) is the same run as the one of (earlierTime,
    // earlierOrigin) that began at `earlierOffset`: one burst, and following on in the stream.
    static bool continues(qint64 earlierOffset, qint64 earlierTime, qint64 earlierOrigin, qint64 offset,
                          qint64 time, qint64 origin) {
        if (time != earlierTime) return false;
        if (origin == NoOrigin || earlierOrigin == NoOrigin) return origin == earlierOrigin;
        return origin == earlierOrigin + (offset - earlierOffset);
    }
    // The origin `by` bytes into a run that starts at `origin`.
    static qint64 advanced(qint64 origin, qint64 by) { return origin == NoOrigin ? NoOrigin : origin + by; }

    // Records kept, timed or not, and the heap bytes they use.
    qsizetype recordCount() const;
    qint64 memoryBytes() const;

private:
    // Debug builds: asserts run lengths, block sums and the pending shift (nothing in release).
    void checkInvariants() const;
    struct CheckOnExit {
        const HexArrivalTimes& times;
        ~CheckOnExit() { times.checkInvariants(); }
    };

    // Untimed bytes as exchange() reads them: a slice without records allocates nothing.
    static Slice untimedSpan(qint64 length) {
        Slice slice;
        slice.length = std::max<qint64>(length, 0);
        return slice;
    }
    // A signed 56-bit value in 7 unaligned bytes.
    class Packed56 {
    public:
        void store(qint64 value) {
            const quint64 bits = quint64(value);
            std::memcpy(m_bytes, &bits, sizeof m_bytes);
        }
        qint64 load() const {
            // Two loads that overlap by a byte, joined in registers: a copy into a word on
            // the stack stalls the load that reads the word back.
            quint32 low = 0, high = 0;
            std::memcpy(&low, m_bytes, 4);
            std::memcpy(&high, m_bytes + 3, 4);
            const quint64 bits = quint64(low) | quint64(high >> 8) << 32;
            return qint64(bits << 8) >> 8;
        }

    private:
        quint8 m_bytes[7] = {};
    };
    // A time in 7 bytes: microseconds within about 1100 years around 1970, or NoTime.
    class PackedTime {
    public:
        PackedTime() = default;
        PackedTime(qint64 time) { *this = time; }
        // Stored straight into the record: a temporary would go through the stack.
        PackedTime& operator=(qint64 time) {
            m_value.store(time == NoTime ? Untimed : std::clamp(time, EarliestTime, LatestTime));
            return *this;
        }
        operator qint64() const {
            const qint64 time = m_value.load();
            return time == Untimed ? NoTime : time;
        }

    private:
        static constexpr qint64 Untimed = -(qint64(1) << 55);
        Packed56 m_value;
    };
    // A stream position in 7 bytes, or NoOrigin.
    class PackedOrigin {
    public:
        PackedOrigin() { m_value.store(NoOrigin); }
        PackedOrigin(qint64 origin) { *this = origin; }
        PackedOrigin& operator=(qint64 origin) {
            m_value.store(std::clamp(origin, NoOrigin, LatestOrigin));
            return *this;
        }
        operator qint64() const { return m_value.load(); }

    private:
        Packed56 m_value;
    };
    static_assert(std::endian::native == std::endian::little);
    // A record inside a block: 22 bytes, its offset counted from the block's base.
#pragma pack(push, 1)
    struct Stored {
        quint32 offset;
        quint32 span;
        PackedTime time;
        PackedOrigin origin;
    };
#pragma pack(pop)
    static_assert(sizeof(Stored) == 22);
    static quint32 storedSpan(qint64 span) {
        return quint32(std::clamp<qint64>(span, 0, MaxBurstSpan));
    }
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
    bool editInPlace(qsizetype block, qint64 pos, qint64 oldLength, SliceView replacement);
    std::vector<Block> blocksOf(const std::vector<Record>& records) const;

    qsizetype m_blockRecords;
    std::vector<Block> m_blocks;
    qsizetype m_shiftFrom = 0;
    qsizetype m_lastEdited = -1; // a guess for the next edit's block, checked before use
    qint64 m_shift = 0;
    qint64 m_length = 0;
};

class HexArrivalTimes::EveryReplacement {
public:
    EveryReplacement(EveryReplacement&&) = default;
    EveryReplacement& operator=(EveryReplacement&&) = default;
    // The times [pos, pos + oldLength) hold, as slice() gives them.
    CompactSlice take(qint64 pos);
    // The new times go into the record; nothing changes when nothing was taken.
    void finish();

private:
    friend class HexArrivalTimes;
    EveryReplacement(HexArrivalTimes& times, qint64 oldLength, qint64 newLength);
    void start(qint64 pos);
    void loadRun();
    void add(qint64 offset, qint64 time, qint64 span, qint64 origin);

    HexArrivalTimes* m_times;
    qint64 m_oldLength, m_newLength;
    qint64 m_taken = 0;
    bool m_untimed;
    bool m_started = false;
    qsizetype m_first = 0; // the first block the pass rebuilds
    std::vector<Block> m_fresh;
    size_t m_fill;
    Stored* m_lastStored = nullptr;
    // Of m_lastStored: reading them back would wait for the store.
    qint64 m_lastTime = 0, m_lastOrigin = NoOrigin, m_lastOffset = 0;
    // Where the pass stands in the old records: a run, how far it is written out, and the
    // time, span and bounds of that run read once for all its matches.
    qsizetype m_block = 0;
    size_t m_record = 0;
    qint64 m_at = 0, m_runStart = 0, m_runEnd = 0, m_time = 0, m_span = 0, m_origin = NoOrigin;
    qint64 m_moved = 0;     // how far the matches so far moved what follows them
    qint64 m_skipUntil = 0; // the end of the last match, in old offsets
};

inline HexArrivalTimes::EveryReplacement HexArrivalTimes::replaceEvery(qint64 oldLength, qint64 newLength) {
    return EveryReplacement(*this, oldLength, newLength);
}
