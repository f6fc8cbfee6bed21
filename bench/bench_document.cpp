// Byte document benchmarks: appending receive-sized chunks, undo accounting, search speed,
// and the idle pass's question whether an emptied document differs from its file.

#include "benchstats.h"
#include "hexview/hexdocument.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string.h>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// Peak resident set of this process, in bytes.
qint64 peakRss() {
    std::ifstream status("/proc/self/status");
    std::string line;
    // A matching line looks like "VmHWM:   2048 kB". atoll starts after the six-character label,
    // skips the blanks and stops at the unit, so 2048 becomes 2097152 bytes.
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atoll(line.c_str() + 6) * 1024;
    return 0;
}

// Chunk has to divide DataSize: the loops below step by whole chunks, and a remainder would make
// the memcpy loop write past its target. Here it takes 65536 steps.
constexpr qint64 Chunk = 4096;
constexpr qint64 DataSize = qint64(256) << 20;

std::vector<uint8_t> chunkBytes() {
    std::vector<uint8_t> chunk(Chunk);
    // 131 is odd, so each run of 256 bytes holds every byte value once: 7, 138, then 269 cut to
    // 13, and so on.
    for (qint64 i = 0; i < Chunk; ++i)
        chunk[size_t(i)] = uint8_t(i * 131 + 7);
    return chunk;
}

// Measured first, so no earlier allocation raises the peak.
void appendBench() {
    const std::vector<uint8_t> chunk = chunkBytes();
    // The peak never falls by itself, so the growth since this reading is what the document adds.
    // The chunk is already allocated and stays out of it.
    const qint64 baseline = peakRss();
    double appendSeconds = 0;
    {
        HexDocument doc;
        const auto start = Clock::now();
        for (qint64 done = 0; done < DataSize; done += Chunk)
            doc.appendBytes(chunk.data(), Chunk);
        appendSeconds = seconds(start);
        // A figure for bytes that did not arrive would be worthless, so a wrong length ends the
        // run.
        if (doc.dataLength() != DataSize) std::abort();
    }
    // The document is destroyed by now, but its peak remains readable. Growth of 384 MiB for the
    // 256 MiB appended would give 1.5.
    const double ratio = double(peakRss() - baseline) / double(DataSize);

    // Allocated after the ratio is taken, so the reference copy cannot raise the peak that is
    // charged to the document.
    auto* target = static_cast<uint8_t*>(std::malloc(size_t(DataSize)));
    const auto start = Clock::now();
    for (qint64 done = 0; done < DataSize; done += Chunk)
        std::memcpy(target + done, chunk.data(), size_t(Chunk));
    const double copySeconds = seconds(start);
    // Reading a copied byte into a volatile gives the copy a visible use, so the optimizer cannot
    // drop the loop.
    volatile uint8_t sink = target[DataSize / 2];
    (void)sink;
    std::free(target);

    const double mb = double(DataSize) / double(1 << 20);
    printFigure("append_mb_s", mb / appendSeconds, "MB/s");
    printFigure("memcpy_mb_s", mb / copySeconds, "MB/s");
    printFigure("append_peak_rss_ratio", ratio, "x");
}

void undoBench() {
    HexDocument doc;
    const uint8_t byte = 0x55;
    // One byte per call makes any cost per append stand out against the one million bytes of data.
    // The undo limit is printed beside the result for comparison.
    for (int i = 0; i < 1000000; ++i)
        doc.appendBytes(&byte, 1);
    printFigure("undo_bytes_after_1m_appends", double(doc.undoAccountedBytes()), "bytes");
    printFigure("undo_max_undo", double(doc.maxUndo()), "bytes");
}

void findBench() {
    // Pseudo-random bytes; the pattern is checked to be absent.
    QByteArray data(DataSize, Qt::Uninitialized);
    // The xorshift steps below would keep a zero state at zero forever, so the seed must not be 0.
    // Being fixed, it gives the same data in every run.
    uint64_t state = 88172645463325252ull;
    for (qint64 i = 0; i < DataSize; i += 8) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        std::memcpy(data.data() + i, &state, 8);
    }
    QByteArray pattern("\x01\x7F\xFE\x42", 4);
    // About 2^28 positions against 2^32 patterns give a chance of roughly 1 in 16 that the pattern
    // occurs. On a hit the last byte goes from 0x42 to 0x43 and the search repeats.
    while (memmem(data.constData(), size_t(data.size()), pattern.constData(), 4))
        pattern[3] = char(pattern[3] + 1);

    const double gb = double(DataSize) / double(1 << 30);
    const auto memStart = Clock::now();
    // With the pattern absent, the search has to cross the whole buffer, which is what dividing
    // the full size by the time assumes.
    const void* hit = memmem(data.constData(), size_t(data.size()), pattern.constData(), 4);
    const double memSeconds = seconds(memStart);
    if (hit) std::abort();

    HexDocument doc;
    doc.appendBytes(data.constData(), data.size());
    // Frees this function's 256 MiB copy before the edit and the searches.
    data = QByteArray();
    // A replacement in the middle leaves the gap there, as edits do.
    doc.setSelectionStart(DataSize / 2);
    doc.setSelectionEnd(DataSize / 2);
    // The byte written back is the one read from the same offset.
    doc.replaceSelection(doc.bytes(DataSize / 2, 1));

    const auto findStart = Clock::now();
    const qint64 found = doc.findBytes(pattern, 0, doc.dataLength() - 1, false);
    const double findSeconds = seconds(findStart);

    // The pattern starts with a letter because ignoring case makes no difference to a byte such as
    // 0x01.
    const QByteArray folded = doc.prepareSearchBytes(QByteArray("q\x7F\xFE\x42", 4), true, false);
    const auto caseStart = Clock::now();
    const qint64 foundFolded = doc.findBytes(folded, 0, doc.dataLength() - 1, true);
    const double caseSeconds = seconds(caseStart);
    // The first pattern is known to be absent, so any offset is an error. The folded one was not
    // checked against the data, so an offset passes as well as -1.
    if (found >= 0 || foundFolded < -1) std::abort();

    printFigure("find_gb_s", gb / findSeconds, "GB/s");
    printFigure("memmem_gb_s", gb / memSeconds, "GB/s");
    printFigure("find_nocase_gb_s", gb / caseSeconds, "GB/s");
}

// Asked on every idle pass: an emptied document whose file exists is still changed.
void changedBench() {
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("one.bin"));
    QFile file(name);
    if (!file.open(QIODevice::WriteOnly) || file.write("a", 1) != 1) std::abort();
    file.close();
    HexDocument doc;
    doc.loadFromFile(name);
    doc.selectAll();
    doc.deleteSelection();
    constexpr int Calls = 200000;
    int changed = 0;
    const auto start = Clock::now();
    // Adding up the answers uses each result and lets the check below prove that every call said
    // changed.
    for (int i = 0; i < Calls; ++i)
        changed += doc.isChanged() ? 1 : 0;
    const double elapsed = seconds(start);
    if (changed != Calls) std::abort();
    printFigure("changed_empty_ns", elapsed * 1e9 / Calls, "ns");
}

} // namespace

int main(int argc, char** argv) {
    const QCoreApplication app(argc, argv); // the document watches its file through events
    appendBench();
    undoBench();
    findBench();
    changedBench();
    return 0;
}
