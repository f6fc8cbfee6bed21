// Arrival-time record: 10 million appended chunks, then edits near the start, the middle and
// the end, and lookups; a plain vector push of the same records is the reference.

#include "core/arrivalclock.h"
#include "hexview/hexchunktimes.h"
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

void print(const char* name, double value, const char* unit) {
    std::printf("BENCH %s %.3f %s\n", name, value, unit);
    std::fflush(stdout);
}

constexpr qint64 Chunks = 10'000'000;
constexpr qint64 ChunkBytes = 37;
constexpr int Edits = 2000;
constexpr int Lookups = 1'000'000;

uint64_t next(uint64_t& state) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
}

// Each edit is an insert followed by its undo, so the record keeps its size between rounds.
double editMicros(HexChunkTimes& times, qint64 around, qint64 spread) {
    uint64_t state = 0x9E3779B97F4A7C15ull;
    const auto start = Clock::now();
    for (int i = 0; i < Edits; ++i) {
        const qint64 pos = around + qint64(next(state) % uint64_t(spread));
        const HexChunkTimes::Slice cut = times.remove(pos, 5);
        times.exchange(pos, 0, cut);
        const HexChunkTimes::Slice typed = times.insert(pos, 1);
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
            HexChunkTimes::Slice slice{{{0, 0}}, ReadBytes};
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
    print("chunktimes_document_append_ns", plainBest * 1e9 / double(Reads), "ns/read");
    print("chunktimes_document_append_stamped_ns", stampedBest * 1e9 / double(Reads), "ns/read");
    print("chunktimes_document_append_overhead_pct", (stampedBest / plainBest - 1) * 100, "%");

    qint64 sum = 0;
    const auto clockStart = Clock::now();
    for (qint64 i = 0; i < Reads; ++i)
        sum += systemArrivalTime() & 1;
    const double clockSeconds = seconds(clockStart);
    if (sum < 0) std::abort();
    print("chunktimes_clock_read_ns", clockSeconds * 1e9 / double(Reads), "ns/read");
}

} // namespace

int main() {
    HexChunkTimes times;
    const auto appendStart = Clock::now();
    for (qint64 i = 0; i < Chunks; ++i)
        times.append(ChunkBytes, 1'800'000'000'000'000 + i * 250);
    const double appendSeconds = seconds(appendStart);
    if (times.recordCount() != Chunks) std::abort();

    std::vector<HexChunkTimes::Record> plain;
    plain.reserve(size_t(Chunks));
    const auto plainStart = Clock::now();
    for (qint64 i = 0; i < Chunks; ++i)
        plain.push_back({i * ChunkBytes, 1'800'000'000'000'000 + i * 250});
    const double plainSeconds = seconds(plainStart);
    if (plain[size_t(Chunks) / 2].offset != Chunks / 2 * ChunkBytes) std::abort();

    print("chunktimes_append_ns", appendSeconds * 1e9 / double(Chunks), "ns/chunk");
    print("chunktimes_vector_push_ns", plainSeconds * 1e9 / double(Chunks), "ns/chunk");
    print("chunktimes_bytes_per_chunk", double(times.memoryBytes()) / double(Chunks), "bytes");

    const qint64 length = times.length();
    print("chunktimes_edit_start_us", editMicros(times, 0, 1000), "us/op");
    print("chunktimes_edit_middle_us", editMicros(times, length / 2, 1000), "us/op");
    print("chunktimes_edit_end_us", editMicros(times, length - 2000, 1000), "us/op");
    if (times.recordCount() != Chunks || times.length() != length) std::abort();

    uint64_t state = 12345;
    qint64 found = 0;
    const auto lookupStart = Clock::now();
    for (int i = 0; i < Lookups; ++i)
        found += times.lookup(qint64(next(state) % uint64_t(length))).has_value();
    const double lookupSeconds = seconds(lookupStart);
    if (found != Lookups) std::abort();
    print("chunktimes_lookup_ns", lookupSeconds * 1e9 / Lookups, "ns/op");

    // A cut of a million chunks from the middle and its undo: the undo step holds the times.
    const auto bigStart = Clock::now();
    const HexChunkTimes::Slice cut = times.remove(length / 4, ChunkBytes * 1'000'000);
    times.exchange(length / 4, 0, cut);
    print("chunktimes_cut_1m_chunks_and_undo_ms", seconds(bigStart) * 1e3, "ms");
    if (times.length() != length) std::abort();
    times.clear();

    documentOverhead();
    return 0;
}
