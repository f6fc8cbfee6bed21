// CPU share of the whole program while a line sends small chunks at a steady pace, with
// the window shown: what a user pays every minute a sensor or a console talks. The far end
// is a forked writer, so its own CPU time is not counted. The reference is a plain
// poll-and-read loop over the same kind of line at the same pace.

#include "../tests/ptypair.h"
#include "../tests/scriptedui.h"
#include "app/umain.h"
#include "comport/comport.h"
#include "hexview/widget/hexeditor.h"
#include "serial/capturejournal.h"
#include "serial/seriallink.h"
#include "storage/journalformat.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <vector>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

constexpr int Seconds = 6;

void report(const char* name, double value, const char* unit) {
    std::printf("BENCH %s %.3f %s\n", name, value, unit);
    std::fflush(stdout);
}

double processCpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A child process writes `chunk` bytes every `intervalUs` for `seconds` to the far end.
// Only async-signal-safe calls run in the child.
pid_t startPacedWriter(const QString& path, int chunk, int intervalUs, int seconds) {
    const QByteArray file = QFile::encodeName(path);
    const int fd = PtyPair::openRaw(path);
    if (fd < 0) return -1;
    const pid_t pid = ::fork();
    if (pid != 0) {
        ::close(fd);
        return pid;
    }
    char data[65536];
    for (int i = 0; i < int(sizeof data); ++i)
        data[i] = char(i * 7);
    timespec next{};
    ::clock_gettime(CLOCK_MONOTONIC, &next);
    const long long rounds = (long long)seconds * 1000000 / intervalUs;
    for (long long round = 0; round < rounds; ++round) {
        int done = 0;
        while (done < chunk) {
            const ssize_t n = ::write(fd, data + (round * chunk + done) % 4096, size_t(chunk - done));
            if (n > 0)
                done += int(n);
            else if (n < 0 && errno != EAGAIN && errno != EINTR)
                ::_exit(1);
            else {
                pollfd p{fd, POLLOUT, 0};
                ::poll(&p, 1, 5);
            }
        }
        next.tv_nsec += long(intervalUs) * 1000;
        while (next.tv_nsec >= 1000000000) {
            next.tv_nsec -= 1000000000;
            ++next.tv_sec;
        }
        ::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
    }
    // Let the reader take the tail before the line hangs up.
    ::usleep(200000);
    ::_exit(0);
}

bool writerRunning(pid_t pid) {
    int status = 0;
    return ::waitpid(pid, &status, WNOHANG) == 0;
}

struct PaceRun {
    double cpuPercent = -1;
    qint64 received = 0;
    qint64 expected = 0;
    double journalBytesPerRead = 0; // the journal's file per device read
    double readSize = 0;            // received bytes per device read
};

PaceRun windowPace(int chunk, int intervalUs, bool journal = true) {
    PaceRun run;
    PtyPair pty;
    if (!pty.isValid()) {
        std::fprintf(stderr, "socat pty pair not available\n");
        return run;
    }
    QTemporaryDir dir;
    TfmMainOptions options;
    options.settingsFileName = dir.filePath(QStringLiteral("analyzer.xml"));
    options.bookmarkFileName = dir.filePath(QStringLiteral("analyzer.ini"));
    options.journalFolder = dir.filePath(QStringLiteral("journal"));
    options.receiveJournal = journal;
    TfmMain window(options);
    window.show();
    QCoreApplication::processEvents();
    window.cp->setPort(pty.a());
    window.link().Open_btnClick();
    if (!window.cp->connected()) {
        std::fprintf(stderr, "port did not open\n");
        return run;
    }
    const HexDocument& doc = window.HexEditorEx1->document();
    const pid_t writer = startPacedWriter(pty.b(), chunk, intervalUs, Seconds);
    if (writer < 0) return run;
    const double cpuBefore = processCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    // A real event loop: processEvents() with a time limit never blocks.
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (!writerRunning(writer)) loop.quit();
    });
    poll.start(50);
    loop.exec();
    const double cpu = processCpuSeconds() - cpuBefore;
    const double seconds = double(wall.nsecsElapsed()) / 1e9;
    run.cpuPercent = 100.0 * cpu / seconds;
    run.expected = qint64(Seconds) * 1000000 / intervalUs * chunk;
    run.received = doc.dataLength();
    window.link().Open_btnClick();
    if (CaptureJournal* capture = window.captureJournal()) {
        const journal::Content content = journal::read(capture->journalPath());
        if (!content.reads.empty())
            run.journalBytesPerRead =
                double(QFileInfo(capture->journalPath()).size()) / double(content.reads.size());
        run.readSize = content.reads.empty() ? 0 : double(content.bytes.size()) / double(content.reads.size());
    }
    return run;
}

double plainReaderPace(int chunk, int intervalUs) {
    PtyPair pty;
    if (!pty.isValid()) return -1;
    const int fd = PtyPair::openRaw(pty.a());
    if (fd < 0) return -1;
    const pid_t writer = startPacedWriter(pty.b(), chunk, intervalUs, Seconds);
    const double cpuBefore = processCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    char buffer[4096];
    while (writerRunning(writer)) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) > 0 && (p.revents & POLLIN))
            while (::read(fd, buffer, sizeof buffer) > 0) {
            }
    }
    const double cpu = processCpuSeconds() - cpuBefore;
    ::close(fd);
    return 100.0 * cpu / (double(wall.nsecsElapsed()) / 1e9);
}

double medianOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

void pace(const char* name, int chunk, int intervalUs) {
    const double reference = plainReaderPace(chunk, intervalUs);
    // With and without the receive journal in turns, so both see the same machine; the
    // figures are the medians of the rounds.
    constexpr int Rounds = 3;
    std::vector<double> journaled, bare;
    PaceRun first;
    for (int round = 0; round < Rounds; ++round) {
        const PaceRun run = windowPace(chunk, intervalUs);
        const PaceRun plain = windowPace(chunk, intervalUs, false);
        if (round == 0) first = run;
        journaled.push_back(run.cpuPercent);
        bare.push_back(plain.cpuPercent);
        for (const PaceRun& r : {run, plain})
            if (r.received != r.expected)
                std::fprintf(stderr, "%s: received %lld of %lld bytes\n", name, (long long)r.received,
                             (long long)r.expected);
    }
    report((QByteArray(name) + "_plain_reader").constData(), reference, "%");
    report(name, medianOf(journaled), "%");
    report((QByteArray(name) + "_nojournal").constData(), medianOf(bare), "%");
    const auto [low, high] = std::minmax_element(journaled.begin(), journaled.end());
    report((QByteArray(name) + "_spread").constData(), *high - *low, "%");
    report((QByteArray(name) + "_journal_bytes_per_read").constData(), first.journalBytesPerRead, "bytes");
    report((QByteArray(name) + "_bytes_per_read").constData(), first.readSize, "bytes");
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    std::signal(SIGPIPE, SIG_IGN);
    QApplication app(argc, argv);
    ScriptedUi ui;
    // BENCH_PACE=100 or 1000 runs one of the two, for a profiler.
    const QByteArray only = qgetenv("BENCH_PACE");
    if (only.isEmpty() || only == "100") pace("rx_pace_cpu_pct_100", 115, 10000);
    if (only.isEmpty() || only == "1000") pace("rx_pace_cpu_pct_1000", 12, 1000);
    if (!ui.errors.isEmpty())
        std::fprintf(stderr, "errors: %s\n", qPrintable(ui.errors.join(QStringLiteral(" | "))));
    return 0;
}
