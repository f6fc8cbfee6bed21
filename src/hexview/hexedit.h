#pragma once
// One edit of a document's bytes as its writer applies it: where, which bytes go, which come
// with their arrival times and change marks. Applying an edit gives the edit that takes it
// back, so an undo step and its redo are the same description seen from either side.

#include "core/hugepages.h"
#include "hexview/hexarrivaltimes.h"
#include "hexview/hexchange.h"
#include "hexview/hexchangemarks.h"

#include <QByteArray>
#include <algorithm>
#include <array>
#include <cstring>
#include <new>

// The old bytes an undo step puts back. A few, what a replacement or a typed byte takes out,
// stay in place: a heap block per step, freed when the bounded history drops the step, cost
// Replace All more than its edits. More go to a QByteArray.
class HexKeptBytes {
public:
    static constexpr qint64 InPlace = 24;

    HexKeptBytes() {}
    HexKeptBytes(const HexKeptBytes& other) { *this = other; }
    HexKeptBytes(HexKeptBytes&& other) noexcept { *this = std::move(other); }
    ~HexKeptBytes() { release(); }
    HexKeptBytes& operator=(const HexKeptBytes& other) {
        if (this == &other) return *this;
        uint8_t* to = resize(other.m_size);
        if (m_size > 0) std::memcpy(to, other.data(), size_t(m_size));
        return *this;
    }
    // Leaves `other` empty.
    HexKeptBytes& operator=(HexKeptBytes&& other) noexcept {
        if (this == &other) return *this;
        if (other.m_size <= InPlace) {
            uint8_t* to = resize(other.m_size);
            if (m_size > 0) std::memcpy(to, other.m_inPlace, size_t(m_size));
        } else {
            release();
            new (&m_heap) QByteArray(std::move(other.m_heap));
            m_size = other.m_size;
        }
        other.release();
        return *this;
    }

    qint64 size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    const uint8_t* data() const {
        if (m_size == 0) return nullptr;
        return m_size <= InPlace ? m_inPlace : reinterpret_cast<const uint8_t*>(m_heap.constData());
    }
    // Room for `count` bytes, for the caller to fill; what was kept goes.
    uint8_t* resize(qint64 count) {
        release();
        m_size = std::max<qint64>(count, 0);
        if (m_size <= InPlace) return m_inPlace;
        new (&m_heap) QByteArray(m_size, Qt::Uninitialized);
        // A convert of the whole data keeps all of it: fresh pages to be written at once.
        memory::preferHugePages(m_heap.data(), m_size);
        return reinterpret_cast<uint8_t*>(m_heap.data());
    }

private:
    void release() {
        if (m_size > InPlace) m_heap.~QByteArray();
        m_size = 0;
    }
    union {
        uint8_t m_inPlace[InPlace];
        QByteArray m_heap;
    };
    qint64 m_size = 0; // also tells which of the two holds the bytes
};

struct HexEdit {
    enum Kind : uint8_t {
        Splice,       // `removed` bytes give way to `count` bytes (zeros when there are none)
        Map,          // the `removed` bytes pass through `table` where they lie
        InsertNibble, // a zero nibble goes in at (position, highNibble); one byte more
        DeleteNibble, // the nibble at (position, highNibble) goes; a zero nibble comes in last
        UninsertNibble, // takes an InsertNibble back: the nibble goes and the last byte with it
        UndeleteNibble, // takes a DeleteNibble back: `oldByte` returns at position
    };
    Kind kind = Splice;
    bool highNibble = false;
    uint8_t oldByte = 0;
    qint64 position = 0;
    qint64 removed = 0;
    // The new bytes of a splice: `data` when set (the caller's, not kept), else `kept`.
    const uint8_t* data = nullptr;
    qint64 count = 0;
    HexKeptBytes kept;
    const std::array<uint8_t, 256>* table = nullptr;
    // Arrival times and marks of the bytes the edit puts in; no records: untimed.
    HexArrivalTimes::CompactSlice times;
    // One of many edits whose times the caller moves in one pass afterwards (Replace All):
    // the record stays as it is and the times taken out are read at this position of it.
    qint64 timesFrom = -1;
    HexChangeMarks::Spans marks;

    const uint8_t* newBytes() const {
        if (data) return data;
        return kept.data();
    }
    // Per-byte facts (times, marks) taken out and put in at `position`.
    qint64 factsRemoved() const {
        return kind == Splice || kind == Map ? removed : kind == InsertNibble ? 0 : 1;
    }
    qint64 factsInserted() const {
        return kind == Splice ? count : kind == Map ? removed : kind == UninsertNibble ? 0 : 1;
    }
    // What the recorded form holds beyond its fixed cost.
    qint64 recordedBytes() const {
        // A run of times kept in place counts as the record it stands for, so that the
        // history keeps as many steps as it would with the record on the heap.
        return kept.size() + qint64(times.records().size() * sizeof(HexArrivalTimes::Record)) +
               qint64(marks.size() * sizeof(HexChangeMarks::Span));
    }
};
