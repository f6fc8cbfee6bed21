// CPU share of the whole program while a line sends small bursts at a steady pace, with
// the window shown: what a user pays every minute a sensor or a console talks. The far end
// is a forked writer, so its own CPU time is not counted. The references are a plain
// poll-and-read loop over the same kind of line at the same pace, and the floor: a minimal
// window (rxpace_floor, beside this program) that reads the line and paints a hex dump of it
// at the same frame rate; the program's share over the floor's is what its window costs more.
// The window shows the timeline panel, as it does by default; one more run hides it, so the
// two shares tell what the panel costs (rx_pace_panel_ratio_*: each round's shown over hidden).

#include "../tests/ptypair.h"
#include "../tests/scriptedui.h"
#include "../tests/windowparts.h"
#include "app/umain.h"
#include "benchstats.h"
#include "comport/comport.h"
#include "hexview/widget/hexeditor.h"
#include "serial/capturejournal.h"
#include "serial/seriallink.h"
#include "capture/journalformat.h"
#include "timeline/timelinecommands.h"

#include <QApplication>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int Seconds = 5;

constexpr const char* ChildVariable = "BENCH_RXPACE_SUFFIX";

void report(const QByteArray& name, double value, const char* unit) {
    std::printf("BENCH %s %.3f %s\n", name.constData(), value, unit);
    std::fflush(stdout);
}

double processCpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A child process writes `burst` bytes every `intervalUs` for `seconds` to the far end.
// Only async-signal-safe calls run in the child.
pid_t startPacedWriter(const QString& path, int burst, int intervalUs, int seconds) {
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
        while (done < burst) {
            const ssize_t n = ::write(fd, data + (round * burst + done) % 4096, size_t(burst - done));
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
    double journalBytesPerByte = 0; // the journal's file per received byte
    double burstSize = 0;           // received bytes per burst the journal holds
};

PaceRun windowPace(int burst, int intervalUs, bool journal = true, bool panel = true) {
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
    QDockWidget& dock = window.timelineCommands().dock();
    if (!panel) window.timelineCommands().acViewTimelineExecute();
    QCoreApplication::processEvents();
    if (dock.isVisible() != panel) {
        std::fprintf(stderr, "the timeline panel is %s\n", panel ? "not shown" : "still shown");
        return run;
    }
    part<TComPort>(window, "cp")->setPort(pty.a());
    window.link().Open_btnClick();
    if (!part<TComPort>(window, "cp")->connected()) {
        std::fprintf(stderr, "port did not open\n");
        return run;
    }
    const HexDocument& doc = part<THexEditorEx>(window, "HexEditorEx1")->document();
    const pid_t writer = startPacedWriter(pty.b(), burst, intervalUs, Seconds);
    if (writer < 0) return run;
    const double cpuBefore = processCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    // A real event loop: processEvents() with a time limit never blocks. The harness looks
    // for the writer's end only when it is due, so the window's share holds no polling of
    // its own (the floor's harness waits outside the floor's process).
    QEventLoop loop;
    QTimer poll;
    poll.setTimerType(Qt::PreciseTimer);
    poll.setSingleShot(true);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (!writerRunning(writer))
            loop.quit();
        else
            poll.start(10);
    });
    poll.start(Seconds * 1000 + 200);
    loop.exec();
    const double cpu = processCpuSeconds() - cpuBefore;
    const double seconds = double(wall.nsecsElapsed()) / 1e9;
    run.cpuPercent = 100.0 * cpu / seconds;
    run.expected = qint64(Seconds) * 1000000 / intervalUs * burst;
    run.received = doc.dataLength();
    window.link().Open_btnClick();
    if (CaptureJournal* capture = window.captureJournal()) {
        const journal::Content content = journal::read(capture->journalPath());
        if (content.byteCount > 0)
            run.journalBytesPerByte =
                double(QFileInfo(capture->journalPath()).size()) / double(content.byteCount);
        run.burstSize = content.runs.empty() ? 0 : double(content.byteCount) / double(content.runs.size());
    }
    return run;
}

// The floor window's share while it shows the same line; -1 when it did not run.
double floorPace(int burst, int intervalUs, qint64* received) {
    PtyPair pty;
    if (!pty.isValid()) return -1;
    const std::string floor =
        QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(u'/', 0, -2).toStdString() +
        "/rxpace_floor";
    const QByteArray device = QFile::encodeName(pty.a());
    int toFloor[2], fromFloor[2];
    if (::pipe(toFloor) != 0) return -1;
    if (::pipe(fromFloor) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        ::dup2(toFloor[0], STDIN_FILENO);
        ::dup2(fromFloor[1], STDOUT_FILENO);
        for (const int fd : {toFloor[0], toFloor[1], fromFloor[0], fromFloor[1]})
            ::close(fd);
        ::execl(floor.c_str(), floor.c_str(), device.constData(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(toFloor[0]);
    ::close(fromFloor[1]);
    FILE* answers = ::fdopen(fromFloor[0], "r");
    char line[128] = {};
    double cpu = -1;
    if (answers && std::fgets(line, sizeof line, answers) && std::strncmp(line, "ready", 5) == 0) {
        const pid_t writer = startPacedWriter(pty.b(), burst, intervalUs, Seconds);
        if (writer > 0) {
            int status = 0;
            ::waitpid(writer, &status, 0);
        }
        if (::write(toFloor[1], "stop\n", 5) == 5 && std::fgets(line, sizeof line, answers)) {
            long long bytes = 0;
            if (std::sscanf(line, "%lf %lld", &cpu, &bytes) != 2) cpu = -1;
            *received = bytes;
        }
    }
    ::close(toFloor[1]);
    if (answers) std::fclose(answers);
    ::waitpid(pid, nullptr, 0);
    if (cpu < 0) std::fprintf(stderr, "the floor window did not run (%s)\n", floor.c_str());
    return cpu;
}

double plainReaderPace(int burst, int intervalUs) {
    PtyPair pty;
    if (!pty.isValid()) return -1;
    const int fd = PtyPair::openRaw(pty.a());
    if (fd < 0) return -1;
    const pid_t writer = startPacedWriter(pty.b(), burst, intervalUs, Seconds);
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

// The plain reader, the floor window and the window with and without the capture journal
// take turns, so all see the same load on the machine; the figures are the medians of the
// rounds, the floor ratio the median of each round's own.
void pace(const QByteArray& name, const QByteArray& paceName, int burst, int intervalUs,
          const QByteArray& suffix) {
    constexpr int Rounds = 3;
    // BENCH_PACE_WINDOW=shown or hidden runs only that window, for a profiler.
    const QByteArray onlyWindow = qgetenv("BENCH_PACE_WINDOW");
    if (!onlyWindow.isEmpty()) {
        std::vector<double> cpu;
        for (int round = 0; round < Rounds; ++round)
            cpu.push_back(windowPace(burst, intervalUs, true, onlyWindow != "hidden").cpuPercent);
        report(name + "_" + onlyWindow + suffix, median(cpu), "%");
        return;
    }
    std::vector<double> reference, floor, ratio, journaled, bare, panelHidden, panelRatio;
    PaceRun first;
    for (int round = 0; round < Rounds; ++round) {
        reference.push_back(plainReaderPace(burst, intervalUs));
        qint64 floorReceived = 0;
        floor.push_back(floorPace(burst, intervalUs, &floorReceived));
        const qint64 expected = qint64(Seconds) * 1000000 / intervalUs * burst;
        if (floorReceived != expected)
            std::fprintf(stderr, "%s%s: the floor received %lld of %lld bytes\n", name.constData(),
                         suffix.constData(), (long long)floorReceived, (long long)expected);
        const PaceRun run = windowPace(burst, intervalUs);
        if (floor.back() > 0) ratio.push_back(run.cpuPercent / floor.back());
        const PaceRun plain = windowPace(burst, intervalUs, false);
        const PaceRun hidden = windowPace(burst, intervalUs, true, false);
        if (round == 0) first = run;
        journaled.push_back(run.cpuPercent);
        bare.push_back(plain.cpuPercent);
        panelHidden.push_back(hidden.cpuPercent);
        if (hidden.cpuPercent > 0) panelRatio.push_back(run.cpuPercent / hidden.cpuPercent);
        for (const PaceRun& r : {run, plain, hidden})
            if (r.received != r.expected)
                std::fprintf(stderr, "%s%s: received %lld of %lld bytes\n", name.constData(),
                             suffix.constData(), (long long)r.received, (long long)r.expected);
    }
    report(name + "_plain_reader" + suffix, median(reference), "%");
    report(name + "_plain_reader" + suffix + "_spread", spread(reference), "%");
    report("rx_pace_floor_cpu_pct_" + paceName + suffix, median(floor), "%");
    report("rx_pace_floor_cpu_pct_" + paceName + suffix + "_spread", spread(floor), "%");
    report("rx_pace_floor_ratio_" + paceName + suffix, median(ratio), "x");
    report("rx_pace_floor_ratio_" + paceName + suffix + "_spread", spread(ratio), "x");
    report(name + suffix, median(journaled), "%");
    report(name + suffix + "_spread", spread(journaled), "%");
    report(name + "_nojournal" + suffix, median(bare), "%");
    report(name + "_nojournal" + suffix + "_spread", spread(bare), "%");
    report(name + "_panel_hidden" + suffix, median(panelHidden), "%");
    report(name + "_panel_hidden" + suffix + "_spread", spread(panelHidden), "%");
    // The panel's cost as the median of each round's shown over hidden: the machine's load
    // moves both runs of a round alike.
    report("rx_pace_panel_ratio_" + paceName + suffix, median(panelRatio), "x");
    report("rx_pace_panel_ratio_" + paceName + suffix + "_spread", spread(panelRatio), "x");
    report(name + "_journal_bytes_per_byte" + suffix, first.journalBytesPerByte, "bytes");
    report(name + "_bytes_per_burst" + suffix, first.burstSize, "bytes");
}

// The offscreen platform says so for every window shown; the figures are what matters here.
void quietPlatformNotes(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (message.contains(QLatin1String("does not support propagateSizeHints"))) return;
    std::fprintf(stderr, "%s%s\n", type == QtDebugMsg ? "" : "warning: ", qPrintable(message));
}

int measure(int argc, char** argv, const QByteArray& suffix) {
    std::signal(SIGPIPE, SIG_IGN);
    qInstallMessageHandler(quietPlatformNotes);
    QApplication app(argc, argv);
    ScriptedUi ui;
    // BENCH_PACE=100 or 1000 runs one of the two, for a profiler.
    const QByteArray only = qgetenv("BENCH_PACE");
    if (only.isEmpty() || only == "100") pace("rx_pace_cpu_pct_100", "100", 115, 10000, suffix);
    if (only.isEmpty() || only == "1000") pace("rx_pace_cpu_pct_1000", "1000", 12, 1000, suffix);
    if (!ui.errors.isEmpty())
        std::fprintf(stderr, "errors: %s\n", qPrintable(ui.errors.join(QStringLiteral(" | "))));
    return 0;
}

// Runs this program again with `platform`; the measuring child reads ChildVariable.
int runChild(const char* self, const char* platform, const char* suffix) {
    const pid_t pid = ::fork();
    if (pid < 0) return 1;
    if (pid == 0) {
        ::setenv("QT_QPA_PLATFORM", platform, 1);
        ::setenv(ChildVariable, suffix, 1);
        ::execl(self, self, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

// A private X server for a machine without a display; its display number, or -1.
int startXvfb(pid_t* server) {
    int numberPipe[2];
    if (::pipe(numberPipe) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        ::close(numberPipe[0]);
        const std::string fd = std::to_string(numberPipe[1]);
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) ::dup2(null, STDERR_FILENO);
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(numberPipe[1]);
    std::string number;
    char c;
    while (::read(numberPipe[0], &c, 1) == 1 && c != '\n')
        number += c;
    ::close(numberPipe[0]);
    *server = pid;
    if (number.empty()) {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
        return -1;
    }
    return std::stoi(number);
}

} // namespace

// Offscreen draws into memory only; a window system adds the real cost of showing a frame,
// so the figures without suffix come from an X display (a private Xvfb when none is set).
int main(int argc, char** argv) {
    if (const char* suffix = std::getenv(ChildVariable)) return measure(argc, argv, suffix);
    const char* self = "/proc/self/exe";
    int failed = runChild(self, "offscreen", "_offscreen");
    pid_t server = -1;
    if (!std::getenv("DISPLAY")) {
        const int display = startXvfb(&server);
        if (display < 0) {
            std::fprintf(stderr, "Xvfb did not start: no figures for a window system\n");
            return 1;
        }
        char name[16];
        std::snprintf(name, sizeof name, ":%d", display);
        ::setenv("DISPLAY", name, 1);
    }
    // No accessibility bridge: a desktop without one is what the figures describe.
    ::setenv("NO_AT_BRIDGE", "1", 1);
    failed |= runChild(self, "xcb", "");
    if (server > 0) {
        ::kill(server, SIGTERM);
        ::waitpid(server, nullptr, 0);
    }
    return failed;
}
