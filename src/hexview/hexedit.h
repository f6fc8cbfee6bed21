#pragma once
// One edit of a document's bytes as its writer applies it: where, which bytes go, which come
// with their arrival times and change marks. Applying an edit gives the edit that takes it
// back, so an undo step and its redo are the same description seen from either side.

#include "hexview/hexarrivaltimes.h"
#include "hexview/hexchange.h"
#include "hexview/hexchangemarks.h"
#include "hexview/smallbuffer.h"

#include <algorithm>
#include <array>

// The old bytes an undo step puts back. A few, what a replacement or a typed byte takes out,
// stay in place: a heap block per step, freed when the bounded history drops the step, cost
// Replace All more than its edits.
using HexKeptBytes = SmallBuffer<uint8_t, 24>;

struct HexEdit {
    enum Kind : uint8_t {
        Splice,         // `removed` bytes give way to `count` bytes (zeros when there are none)
        Map,            // the `removed` bytes pass through `table` where they lie
        InsertNibble,   // a zero nibble goes in at (position, highNibble); one byte more
        DeleteNibble,   // the nibble at (position, highNibble) goes; a zero nibble comes in last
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
