// Memory of the arrival times for a device that returns one byte per read, as a native UART
// at a low FIFO threshold does: a far end writes one byte per character time at 115200 baud
// 8N1 and the port reader's bursts go into an arrival-time record. Beside it the same stream
// with every read its own record.

#include "../tests/ptypair.h"
#include "benchstats.h"
#include "comport/portreader.h"
#include "comport/readbursts.h"
#include "hexview/hexarrivaltimes.h"

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <thread>
#include <vector>

namespace {

constexpr int Seconds = 3;
constexpr int Rounds = 3;
constexpr long CharacterNanoseconds = 86806; // 10 bits at 115200 baud

void report(const char* name, double value, const char* unit) {
    std::printf("BENCH %s %.3f %s\n", name, value, unit);
    std::fflush(stdout);
}

struct Run {
    double bytesPerByte = -1;
    double bytesPerRecord = -1;
    qint64 bytes = 0;
};

Run oneByteReads(qint64 burstGap) {
    Run run;
    PtyPair pty;
    if (!pty.isValid()) return run;
    const int far = PtyPair::openRaw(pty.b());
    if (far < 0) return run;
    PortReader reader;
    if (reader.open(pty.a()) != 0) return run;
    reader.setBurstGap(burstGap);
    std::atomic<bool> told{false};
    reader.start([&] { told = true; });
    std::atomic<bool> done{false};
    std::thread writer([&] {
        timespec next{};
        ::clock_gettime(CLOCK_MONOTONIC, &next);
        const long long count = (long long)Seconds * 1000000000 / CharacterNanoseconds;
        for (long long i = 0; i < count; ++i) {
            const char byte = char(i);
            while (::write(far, &byte, 1) != 1)
                ::usleep(50);
            next.tv_nsec += CharacterNanoseconds;
            if (next.tv_nsec >= 1000000000) {
                next.tv_nsec -= 1000000000;
                ++next.tv_sec;
            }
            ::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
        }
        ::usleep(200000);
        done = true;
    });
    HexArrivalTimes times;
    std::vector<char> buffer(4096);
    std::vector<ReceivedBurst> bursts;
    const auto takeAll = [&] {
        for (;;) {
            bursts.clear();
            const qint64 got = reader.take(buffer.data(), qint64(buffer.size()), &bursts);
            if (got <= 0) break;
            for (const ReceivedBurst& c : bursts)
                times.append(c.length, c.time, c.last - c.time);
        }
    };
    while (!done) {
        if (told.exchange(false)) takeAll();
        ::usleep(2000);
    }
    writer.join();
    takeAll();
    reader.stop();
    ::close(far);
    run.bytes = times.length();
    run.bytesPerByte = double(times.memoryBytes()) / double(std::max<qint64>(times.length(), 1));
    run.bytesPerRecord = double(times.memoryBytes()) / double(std::max<qsizetype>(times.recordCount(), 1));
    return run;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::vector<double> bursts, reads, perRecord;
    for (int round = 0; round < Rounds; ++round) {
        const Run burst = oneByteReads(twoCharacterMicroseconds(115200, dbEight, prNone, sbOneStopBit));
        const Run each = oneByteReads(0);
        if (burst.bytes == 0 || each.bytes == 0) {
            std::fprintf(stderr, "socat pty pair not available\n");
            return 1;
        }
        bursts.push_back(burst.bytesPerByte);
        perRecord.push_back(burst.bytesPerRecord);
        reads.push_back(each.bytesPerByte);
    }
    report("times_bytes_per_byte_1b_reads", median(bursts), "bytes");
    report("times_bytes_per_byte_1b_reads_spread", spread(bursts), "bytes");
    // Records with the block held for the next ones; arrivaltimes_bytes_per_burst gives the
    // figure of a long record.
    report("times_bytes_per_burst_1b_reads", median(perRecord), "bytes");
    // Without bursts: one record per read, as the record kept them before.
    report("times_bytes_per_byte_1b_reads_one_record_per_read", median(reads), "bytes");
    return 0;
}
