// Benchmarks of the application shell: the cost of one idle pass for a small and a huge
// incoming view, and receiving a fast serial stream into the real main window.

#include "benchstats.h"
#include "../tests/ptypair.h"
#include "../tests/scriptedui.h"
#include "../tests/windowparts.h"
#include "app/umain.h"
#include "capture/capturelog.h"
#include "comport/comport.h"
#include "hexview/widget/hexeditor.h"
#include "serial/capturejournal.h"
#include "serial/seriallink.h"
#include "capture/journalformat.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

namespace {

void report(const char* name, double value, const char* unit) {
    std::printf("BENCH %s %.3f %s\n", name, value, unit);
    std::fflush(stdout);
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[index];
}

qint64 residentBytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    return 0;
}

TfmMainOptions optionsIn(const QTemporaryDir& dir, bool journal = true) {
    TfmMainOptions options;
    options.settingsFileName = dir.filePath(QStringLiteral("analyzer.xml"));
    options.bookmarkFileName = dir.filePath(QStringLiteral("analyzer.ini"));
    options.journalFolder = dir.filePath(QStringLiteral("journal"));
    options.receiveJournal = journal;
    return options;
}

// Median microseconds of one idle pass; every pass has a moved caret and selection to show.
double idlePassMicroseconds(qint64 dataLength, const QTemporaryDir& dir) {
    TfmMain window(optionsIn(dir));
    window.show();
    HexDocument& doc = part<THexEditorEx>(window, "HexEditorEx1")->document();
    QByteArray seed(1024, 'a');
    doc.appendBytes(seed.constData(), seed.size());
    if (dataLength > seed.size()) doc.setDataLength(dataLength);
    window.applicationIdle();
    QCoreApplication::processEvents();

    std::vector<double> samples;
    QElapsedTimer timer;
    for (int i = 0; i < 2000; ++i) {
        const qint64 anchor = (dataLength / 2 + i * 37) % (dataLength - 100);
        doc.setCaretAndSelection(anchor + 50 + (i % 7), anchor);
        timer.start();
        window.applicationIdle();
        samples.push_back(double(timer.nsecsElapsed()) / 1000.0);
        if (i % 64 == 0) QCoreApplication::processEvents(); // let repaints happen outside the timing
    }
    return median(samples);
}

// Median milliseconds of one full render of the incoming view's viewport: with the
// receive path it bounds how many receive events a second the window can show.
double viewportRenderMilliseconds(const QTemporaryDir& dir) {
    TfmMain window(optionsIn(dir));
    window.show();
    QCoreApplication::processEvents();
    HexDocument& doc = part<THexEditorEx>(window, "HexEditorEx1")->document();
    const QByteArray data = QByteArray(64 * 1024, 'x');
    doc.appendBytes(data.constData(), data.size());
    QCoreApplication::processEvents();
    THexEditorEx* view = part<THexEditorEx>(window, "HexEditorEx1");
    QWidget* viewport = view->viewport();
    QImage image(viewport->size(), QImage::Format_ARGB32_Premultiplied);
    std::vector<double> samples;
    QElapsedTimer timer;
    for (int i = 0; i < 200; ++i) {
        QPainter painter(&image);
        timer.start();
        view->renderViewport(painter, viewport->rect());
        samples.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    return median(samples);
}

// Writes data to the far end of a pty pair at full speed.
class Writer {
public:
    Writer(const QString& path, const QByteArray& data)
        : m_fd(PtyPair::openRaw(path))
        , m_thread([this, data] {
            if (m_fd >= 0) m_ok = PtyPair::writeAll(m_fd, data, 120000);
        }) {}
    ~Writer() {
        join();
        if (m_fd >= 0) ::close(m_fd);
    }
    void join() {
        if (m_thread.joinable()) m_thread.join();
    }
    bool ok() const { return m_ok; }

private:
    int m_fd;
    std::atomic<bool> m_ok{false};
    std::thread m_thread;
};

QByteArray randomBytes(qint64 count) {
    QByteArray data(count, Qt::Uninitialized);
    QRandomGenerator generator(12345);
    generator.fillRange(reinterpret_cast<quint32*>(data.data()), count / 4);
    return data;
}

// Plain reader: poll + read on a pty pair of the same kind.
double rawReadMegabytesPerSecond(const QByteArray& data) {
    PtyPair pty;
    if (!pty.isValid()) return 0.0;
    const int fd = PtyPair::openRaw(pty.a());
    if (fd < 0) return 0.0;
    qint64 received = 0;
    QElapsedTimer timer;
    timer.start();
    {
        Writer writer(pty.b(), data);
        std::vector<char> buffer(65536);
        while (received < data.size()) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 5000) <= 0) break;
            const ssize_t n = ::read(fd, buffer.data(), buffer.size());
            if (n > 0)
                received += n;
            else if (n < 0 && errno != EAGAIN && errno != EINTR)
                break;
        }
    }
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    ::close(fd);
    return double(received) / (1024.0 * 1024.0) / seconds;
}

struct ReceiveRun {
    double megabytesPerSecond = 0;
    qint64 lostBytes = 0;
    double rssPerByte = 0;
    double latencyP90 = 0;
    qint64 undoBytes = 0;
    // The journal's file against what it holds: bytes per device read, and the reads.
    // The journal holds bursts, not device reads: its file per received byte, and its bursts.
    double journalBytesPerByte = 0;
    qint64 journalBursts = 0;
    // The line's record: its events, what it allocated per received byte, and whether it
    // holds every byte the window received.
    qint64 recordEvents = 0;
    double recordBytesPerByte = 0;
    bool recordWhole = false;
};

ReceiveRun receiveOnce(const QTemporaryDir& dir, const QByteArray& data, bool arrivalTimes = true,
                       bool journal = true, bool record = true) {
    const qint64 total = data.size();
    ReceiveRun run;
    run.lostBytes = total;
    PtyPair pty;
    if (!pty.isValid()) {
        std::fprintf(stderr, "socat pty pair not available\n");
        return run;
    }
    TfmMain window(optionsIn(dir, journal));
    // BENCH_HIDDEN=1 leaves the window unshown, which separates painting from the receive path.
    if (!qEnvironmentVariableIsSet("BENCH_HIDDEN")) window.show();
    QCoreApplication::processEvents();
    part<TComPort>(window, "cp")->setPort(pty.a());
    window.link().setKeepArrivalTimes(arrivalTimes);
    if (!record) window.link().setRecord(nullptr);
    window.link().Open_btnClick();
    if (!part<TComPort>(window, "cp")->connected()) {
        std::fprintf(stderr, "port did not open\n");
        return run;
    }
    HexDocument& doc = part<THexEditorEx>(window, "HexEditorEx1")->document();

    std::vector<double> lateness;
    QElapsedTimer tick;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        lateness.push_back(std::max(0.0, double(tick.nsecsElapsed()) / 1e6 - 10.0));
        tick.start();
    });

    const qint64 rssBefore = residentBytes();
    QElapsedTimer clock;
    clock.start();
    {
        Writer writer(pty.b(), data);
        tick.start();
        timer.start();
        QElapsedTimer quiet;
        quiet.start();
        qint64 last = 0;
        while (doc.dataLength() < total && quiet.elapsed() < 5000) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            if (doc.dataLength() != last) {
                last = doc.dataLength();
                quiet.start();
            }
        }
        timer.stop();
        writer.join();
    }
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    const qint64 rssAfter = residentBytes();
    const qint64 received = doc.dataLength();

    qint64 wrong = total - std::min(received, total);
    const qint64 compared = std::min(received, total);
    for (qint64 i = 0; i < compared;) {
        qint64 available = 0;
        const uint8_t* run = doc.contiguous(i, &available);
        available = std::min(available, compared - i);
        if (std::memcmp(run, data.constData() + i, size_t(available)) != 0)
            for (qint64 k = 0; k < available; ++k)
                wrong += run[k] != uint8_t(data[i + k]);
        i += available;
    }
    if (const auto* log = dynamic_cast<const capture::CaptureLog*>(window.record()); log && record) {
        run.recordEvents = log->count();
        if (received > 0)
            run.recordBytesPerByte = double(log->indexBytes() + log->arenaBytes()) / double(received);
        QByteArray copy(log->receivedBytes(), Qt::Uninitialized);
        log->copyReceived(0, copy.data(), copy.size());
        run.recordWhole = copy.size() == received && std::memcmp(copy.constData(), data.constData(),
                                                                 size_t(std::min(received, total))) == 0;
    }
    window.link().Open_btnClick();
    if (CaptureJournal* capture = window.captureJournal()) {
        const QString path = capture->journalPath();
        const journal::Content content = journal::read(path);
        const qint64 fileSize = QFileInfo(path).size();
        run.journalBursts = qint64(content.runs.size());
        if (content.byteCount > 0) run.journalBytesPerByte = double(fileSize) / double(content.byteCount);
        capture->end(); // as the close query would, so the next window finds no journal
    }

    run.megabytesPerSecond = double(received) / (1024.0 * 1024.0) / seconds;
    run.lostBytes = wrong;
    run.rssPerByte = received > 0 ? double(rssAfter - rssBefore) / double(received) : 0.0;
    run.latencyP90 = percentile(lateness, 0.9);
    run.undoBytes = doc.undoAccountedBytes();
    return run;
}

// The pty rate swings with the machine's load, so the plain reader and the window take
// turns and each figure is the median of its rounds.
void receiveBenchmark(const QTemporaryDir& dir) {
    const QByteArray data = randomBytes(64ll * 1024 * 1024);
    constexpr int Rounds = 5;
    std::vector<double> raw, rate, latency, untimedRate, unjournaledRate, unrecordedRate;
    qint64 lost = 0;
    ReceiveRun first;
    for (int round = 0; round < Rounds; ++round) {
        raw.push_back(rawReadMegabytesPerSecond(data));
        // Without the journal before or after the run with it, by turns, so neither gains
        // from its place in the round (the first round goes first with it, for memory).
        if (round % 2 == 1) unjournaledRate.push_back(receiveOnce(dir, data, true, false).megabytesPerSecond);
        const ReceiveRun run = receiveOnce(dir, data);
        if (round == 0) first = run;
        rate.push_back(run.megabytesPerSecond);
        latency.push_back(run.latencyP90);
        lost = std::max(lost, run.lostBytes);
        if (round % 2 == 0) unjournaledRate.push_back(receiveOnce(dir, data, true, false).megabytesPerSecond);
        // The same stream without arrival times, in turn with the timed runs.
        untimedRate.push_back(receiveOnce(dir, data, false).megabytesPerSecond);
        // And without the line's record (every other run keeps it).
        unrecordedRate.push_back(receiveOnce(dir, data, true, true, false).megabytesPerSecond);
    }
    report("rx_raw_mb_s", median(raw), "MB/s");
    report("rx_mb_s", median(rate), "MB/s");
    report("rx_lost_bytes", double(lost), "bytes");
    // Memory is measured on the first round, before earlier rounds' pages are reused.
    report("rx_rss_per_byte", first.rssPerByte, "ratio");
    report("rx_ui_latency_p90_ms", median(latency), "ms");
    report("rx_undo_steps_bytes", double(first.undoBytes), "bytes");
    const double untimed = median(untimedRate);
    report("rx_untimed_mb_s", untimed, "MB/s");
    report("timestamp_overhead_pct", untimed > 0 ? (untimed - median(rate)) / untimed * 100.0 : 0.0, "%");
    const double unjournaled = median(unjournaledRate);
    report("rx_nojournal_mb_s", unjournaled, "MB/s");
    report("journal_overhead_pct", unjournaled > 0 ? (unjournaled - median(rate)) / unjournaled * 100.0 : 0.0,
           "%");
    report("journal_bytes_per_byte", first.journalBytesPerByte, "bytes");
    report("journal_bursts", double(first.journalBursts), "bursts");
    const double unrecorded = median(unrecordedRate);
    report("rx_norecord_mb_s", unrecorded, "MB/s");
    report("record_overhead_pct", unrecorded > 0 ? (unrecorded - median(rate)) / unrecorded * 100.0 : 0.0, "%");
    report("rx_mb_s_per_raw", median(raw) > 0 ? median(rate) / median(raw) : 0.0, "ratio");
    report("capture_rx_events", double(first.recordEvents), "events");
    report("capture_rx_bytes_per_byte", first.recordBytesPerByte, "bytes");
    report("capture_rx_whole", first.recordWhole ? 1.0 : 0.0, "bool");
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ScriptedUi ui;
    QTemporaryDir dir;

    const double small = idlePassMicroseconds(1024, dir);
    const double huge = idlePassMicroseconds(1ll << 30, dir);
    report("idle_refresh_us_1k", small, "us");
    report("idle_refresh_us_1g", huge, "us");
    report("idle_refresh_ratio_1g_1k", small > 0 ? huge / small : 0.0, "ratio");

    report("paint_incoming_viewport_ms", viewportRenderMilliseconds(dir), "ms");
    receiveBenchmark(dir);
    if (!ui.errors.isEmpty())
        std::fprintf(stderr, "errors: %s\n", qPrintable(ui.errors.join(QStringLiteral(" | "))));
    return 0;
}
