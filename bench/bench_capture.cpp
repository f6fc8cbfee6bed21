// The capture log: one event appended from a writer thread while a reader reads the newest
// events as a view would; what the log keeps beyond the payloads, per event; the capture file
// a Save writes beside its data (staged and put in place as the save does, beside a plain
// write and fdatasync of the same bytes) and read back.

#include "benchstats.h"
#include "capture/capturefile.h"
#include "capture/capturelog.h"
#include "core/privatefolder.h"
#include "core/regularfile.h"
#include "core/safewrite.h"

#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using capture::CaptureLog;

double secondsSince(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

void print(const char* name, double value, const char* unit) {
    std::printf("BENCH %s %.3f %s\n", name, value, unit);
    std::fflush(stdout);
}

// What a line at speed gives: mostly short reads, now and then a line change or a write.
void appendTraffic(CaptureLog& log, qint64 events) {
    char bytes[64];
    for (int i = 0; i < 64; ++i)
        bytes[i] = char(i * 7);
    for (qint64 i = 0; i < events; ++i) {
        if (i % 64 == 63)
            log.appendLineState(quint8(i & 7), quint8(i & 15));
        else if (i % 256 == 127)
            log.appendSent(QByteArray(bytes, 16), i, i + 10, 0);
        else
            log.appendReceived(bytes, 1 + i % 32, i, i % 8 == 0);
    }
}

// The byte map of a document that holds every received byte: a run per burst.
std::vector<capturefile::Run> runsOf(const CaptureLog& log) {
    std::vector<capturefile::Run> runs;
    log.forEachEvent(
        log.count(),
        [&](const capture::EventInfo& e) {
            if (e.kind == capture::Kind::Received && (e.flags & capture::flag::BurstStart || runs.empty()))
                runs.push_back({e.position, e.time, 0, e.position});
        },
        [](const char*, qint64) {});
    return runs;
}

qint64 payloadBytes(const CaptureLog& log) {
    qint64 total = 0;
    for (qint64 i = 0; i < log.count(); ++i)
        total += log.event(i)->length;
    return total;
}

// A view's reads while the writer goes on: the newest event, its payload and the event of
// the newest byte.
double appendNsWhileReading(qint64 events) {
    CaptureLog log([] { return qint64(0); });
    std::atomic<bool> done{false};
    std::atomic<qint64> reads{0};
    std::atomic<bool> started{false};
    std::thread reader([&] {
        started = true;
        qint64 sum = 0;
        while (!done.load(std::memory_order_relaxed)) {
            const qint64 n = log.count();
            if (n == 0) continue;
            sum += log.event(n - 1)->length + log.payload(n - 1).size();
            if (const auto at = log.eventOfByte(log.receivedBytes() - 1)) sum += *at;
            reads.fetch_add(1, std::memory_order_relaxed);
        }
        if (sum < 0) std::abort();
    });
    // The writer starts once the reader runs, so it never appends alone.
    while (!started.load())
        std::this_thread::yield();
    const auto start = Clock::now();
    appendTraffic(log, events);
    const double seconds = secondsSince(start);
    done = true;
    reader.join();
    if (log.count() != events || reads.load() == 0) std::abort();
    return seconds * 1e9 / double(events);
}

// The least a writer that keeps its bytes on failure does.
void plainWrite(const QString& path, const QByteArray& bytes) {
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size() ||
        ::fdatasync(fd) != 0 || ::close(fd) != 0)
        std::abort();
}

} // namespace

int main() {
    std::vector<double> append;
    for (int round = 0; round < 5; ++round)
        append.push_back(appendNsWhileReading(2'000'000));
    print("capture_event_append_ns", median(append), "ns");
    // The same with no reader: what the reader's loads of the newest entries cost the writer.
    std::vector<double> alone;
    for (int round = 0; round < 5; ++round) {
        CaptureLog log([] { return qint64(0); });
        const auto start = Clock::now();
        appendTraffic(log, 2'000'000);
        alone.push_back(secondsSince(start) * 1e9 / 2e6);
    }
    print("capture_event_append_reference_alone_ns", median(alone), "ns");

    {
        // Ten million events, so the last partly filled block counts as it would in a long
        // capture.
        CaptureLog log([] { return qint64(0); });
        appendTraffic(log, 10'000'000);
        const qint64 beyond = log.indexBytes() + log.arenaBytes() - payloadBytes(log);
        print("capture_bytes_per_event", double(beyond) / double(log.count()), "B");
    }

    QTemporaryDir dir;
    QTemporaryDir cache;
    files::setCacheRoot(cache.path());
    CaptureLog log([] { return qint64(1); });
    appendTraffic(log, 4'000'000); // about 64 MiB of file
    const std::vector<capturefile::Run> runs = runsOf(log);
    const capturefile::Binding binding{log.receivedBytes(), 0x5EED};
    const QByteArray bytes = capturefile::encodeBeside(binding, runs, &log);
    const double mib = double(bytes.size()) / double(1 << 20);
    const QString path = dir.filePath(QStringLiteral("line.bin.capture"));
    const QString plain = dir.filePath(QStringLiteral("plain.bin"));
    std::vector<double> save, reference, recover;
    for (int round = 0; round < 5; ++round) {
        auto start = Clock::now();
        // As a Save: the runs taken from the document, the file staged, then put in place.
        files::StagedWrite staged(path, [&, map = runs](files::FileSink& sink) {
            capturefile::encodeBeside(binding, map, &log,
                                      [&](const char* data, qint64 size) { sink.write(data, size); });
        });
        staged.commit();
        save.push_back(mib / secondsSince(start));
        start = Clock::now();
        plainWrite(plain, bytes);
        reference.push_back(mib / secondsSince(start));
        start = Clock::now();
        const auto read = files::readRegularFile(path, qint64(1) << 30);
        if (!read || read->size() != bytes.size()) std::abort();
        const auto back = capturefile::parseBeside(read->constData(), read->size());
        if (!back || back->log->count() != log.count() || back->runs.size() != runs.size()) std::abort();
        recover.push_back(mib / secondsSince(start));
    }
    print("capture_file_save_mb_s", median(save), "MiB/s");
    print("capture_file_save_reference_plain_mb_s", median(reference), "MiB/s");
    print("capture_file_save_ratio", median(save) / median(reference), "x");
    print("capture_recover_mb_s", median(recover), "MiB/s");
    return 0;
}
