// Arrival-time record: 10 million appended bursts, then edits near the start, the middle and
// the end, and lookups; a plain vector push of the same records is the reference.

#include "benchstats.h"
#include "core/arrivalclock.h"
#include "hexview/hexarrivaltimes.h"
#include "hexview/hexdocument.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

constexpr qint64 Bursts = 10'000'000;
constexpr qint64 BurstBytes = 37;
constexpr int Edits = 2000;
constexpr int Lookups = 1'000'000;

uint64_t next(uint64_t& state) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
}

// Each edit is an insert followed by its undo, so the record keeps its size between rounds.
double editMicros(HexArrivalTimes& times, qint64 around, qint64 spread) {
    uint64_t state = 0x9E3779B97F4A7C15ull;
    const auto start = Clock::now();
    for (int i = 0; i < Edits; ++i) {
        const qint64 pos = around + qint64(next(state) % uint64_t(spread));
        const HexArrivalTimes::Slice cut = times.remove(pos, 5);
        times.exchange(pos, 0, cut);
        const HexArrivalTimes::Slice typed = times.insert(pos, 1);
        times.exchange(pos, 1, typed);
    }
    return seconds(start) * 1e6 / (4.0 * Edits);
}

// The share the record adds to the GUI thread's append of a receive-sized read: small reads,
// as a slow line gives, are where it weighs most. The reader thread stamps the time, so the
// clock read is measured on its own. Best of three rounds each, taken in turn.
void documentOverhead() {
    constexpr qint64 Reads = 1'000'000;
    constexpr qint64 ReadBytes = 64;
    std::vector<char> bytes(ReadBytes, 'x');
    double plainBest = 1e9, stampedBest = 1e9;
    for (int round = 0; round < 3; ++round) {
        for (const bool stamped : {false, true}) {
            HexDocument doc;
            HexArrivalTimes::Slice slice{{{0, 0}}, ReadBytes};
            const auto start = Clock::now();
            for (qint64 i = 0; i < Reads; ++i) {
                if (stamped) {
                    slice.records[0].time = 1'800'000'000'000'000 + i * 250;
                    doc.appendReceived(bytes.data(), ReadBytes, slice);
                } else {
                    doc.appendBytes(bytes.data(), ReadBytes);
                }
            }
            const double took = seconds(start);
            if (doc.dataLength() != Reads * ReadBytes) std::abort();
            double& best = stamped ? stampedBest : plainBest;
            best = std::min(best, took);
        }
    }
    printFigure("arrivaltimes_document_append_ns", "chunktimes_document_append_ns",
                plainBest * 1e9 / double(Reads), "ns/read");
    printFigure("arrivaltimes_document_append_stamped_ns", "chunktimes_document_append_stamped_ns",
                stampedBest * 1e9 / double(Reads), "ns/read");
    printFigure("arrivaltimes_document_append_overhead_pct", "chunktimes_document_append_overhead_pct",
                (stampedBest / plainBest - 1) * 100, "%");

    qint64 sum = 0;
    const auto clockStart = Clock::now();
    for (qint64 i = 0; i < Reads; ++i)
        sum += systemArrivalTime() & 1;
    const double clockSeconds = seconds(clockStart);
    if (sum < 0) std::abort();
    printFigure("arrivaltimes_clock_read_ns", "chunktimes_clock_read_ns", clockSeconds * 1e9 / double(Reads),
                "ns/read");
}

} // namespace

int main() {
    HexArrivalTimes times;
    const auto appendStart = Clock::now();
    for (qint64 i = 0; i < Bursts; ++i)
        times.append(BurstBytes, 1'800'000'000'000'000 + i * 250);
    const double appendSeconds = seconds(appendStart);
    if (times.recordCount() != Bursts) std::abort();

    std::vector<HexArrivalTimes::Record> plain;
    plain.reserve(size_t(Bursts));
    const auto plainStart = Clock::now();
    for (qint64 i = 0; i < Bursts; ++i)
        plain.push_back({i * BurstBytes, 1'800'000'000'000'000 + i * 250});
    const double plainSeconds = seconds(plainStart);
    if (plain[size_t(Bursts) / 2].offset != Bursts / 2 * BurstBytes) std::abort();

    printFigure("arrivaltimes_append_ns", "chunktimes_append_ns", appendSeconds * 1e9 / double(Bursts),
                "ns/burst");
    printFigure("arrivaltimes_vector_push_ns", "chunktimes_vector_push_ns",
                plainSeconds * 1e9 / double(Bursts), "ns/burst");
    printFigure("arrivaltimes_bytes_per_burst", "chunktimes_bytes_per_chunk",
                double(times.memoryBytes()) / double(Bursts), "bytes");

    const qint64 length = times.length();
    printFigure("arrivaltimes_edit_start_us", "chunktimes_edit_start_us", editMicros(times, 0, 1000),
                "us/op");
    printFigure("arrivaltimes_edit_middle_us", "chunktimes_edit_middle_us",
                editMicros(times, length / 2, 1000), "us/op");
    printFigure("arrivaltimes_edit_end_us", "chunktimes_edit_end_us", editMicros(times, length - 2000, 1000),
                "us/op");
    if (times.recordCount() != Bursts || times.length() != length) std::abort();

    uint64_t state = 12345;
    qint64 found = 0;
    const auto lookupStart = Clock::now();
    for (int i = 0; i < Lookups; ++i)
        found += times.lookup(qint64(next(state) % uint64_t(length))).has_value();
    const double lookupSeconds = seconds(lookupStart);
    if (found != Lookups) std::abort();
    printFigure("arrivaltimes_lookup_ns", "chunktimes_lookup_ns", lookupSeconds * 1e9 / Lookups, "ns/op");

    // A cut of a million bursts from the middle and its undo: the undo step holds the times.
    const auto bigStart = Clock::now();
    const HexArrivalTimes::Slice cut = times.remove(length / 4, BurstBytes * 1'000'000);
    times.exchange(length / 4, 0, cut);
    printFigure("arrivaltimes_cut_1m_bursts_and_undo_ms", "chunktimes_cut_1m_chunks_and_undo_ms",
                seconds(bigStart) * 1e3, "ms");
    if (times.length() != length) std::abort();
    times.clear();

    documentOverhead();
    return 0;
}
