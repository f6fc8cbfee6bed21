// The line monitor over the test's line preload (tests/lineioctl.cpp), as no adapter is at
// hand: how long stop() takes with the thread asleep in TIOCMIWAIT (the wake signal and the
// join), and how long from a line change to its report. The preload's wait is a futex, so
// the figures are the monitor's own cost, not a driver's. Runs itself again with the preload
// in LD_PRELOAD.

#include "../tests/linescript.h"
#include "../tests/ptypair.h"
#include "benchstats.h"
#include "comport/linemonitor.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

// Each run gives one stop time and four report times, so the medians rest on 50 and 200 samples.
constexpr int Runs = 50;

void report(const char* name, double value, const char* unit) {
    std::printf("BENCH %s %.3f %s\n", name, value, unit);
    std::fflush(stdout);
}

double microsecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}

// Counts the reported line changes for measure(), which polls the counter while the monitor's
// thread raises it; hence the atomic. The other two callbacks do nothing, so they cannot end that
// poll.
struct TimingSink : LineSink {
    std::atomic<int> changes{0};
    void lineStateUnknown(qint64, quint64) override {}
    void lineChanged(quint8, quint8, qint64, quint64) override { ++changes; }
    void lineErrors(const LineErrorCounts&, qint64, quint64) override {}
};

// Polls until the script shows a waiting thread. The ten-second limit turns a monitor that never
// goes to sleep into a failure instead of a hang.
bool waitAsleep(const linescript::Script& script) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (script.waiting.load() == 0)
        if (std::chrono::steady_clock::now() > deadline) return false;
    return true;
}

int measure() {
    const int scriptFd = ::open(qgetenv(linescript::LineScriptVariable).constData(), O_RDWR | O_CLOEXEC);
    linescript::Script* script = scriptFd >= 0 ? linescript::map(scriptFd) : nullptr;
    PtyPair pty;
    const int fd = ::open(QFile::encodeName(pty.a()).constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    struct stat status {};
    if (!script || fd < 0 || ::fstat(fd, &status) != 0) {
        std::fprintf(stderr, "no scripted pty\n");
        return 1;
    }
    script->answers = linescript::AnswerAll;
    // The script is told the device number of the pty just opened, which is why fstat has to
    // succeed first.
    script->device = status.st_rdev;

    std::vector<double> stops;
    std::vector<double> reports;
    TimingSink sink;
    // Declared after the sink and so destroyed before it: the monitor never outlives the object it
    // reports to.
    LineMonitor monitor;
    monitor.setSink(&sink);
    for (int run = 0; run < Runs; ++run) {
        monitor.start(fd, [] { return quint64(0); });
        // Timing starts only with the thread asleep in the wait; in another mode the figures would
        // measure something else.
        if (monitor.mode() != LineMonitor::Mode::Waiting || !waitAsleep(*script)) return 1;
        for (int change = 0; change < 4; ++change) {
            // Read before the change is made. Read afterwards, it could already include the
            // report, and the loop below would never end.
            const int before = sink.changes.load();
            const auto start = std::chrono::steady_clock::now();
            // Flips CTS, so the four changes of a run leave the line as it was. State and count
            // are updated before bump, so that a woken thread finds both in place.
            script->lines.fetch_xor(TIOCM_CTS);
            script->counts[linescript::Cts].fetch_add(1);
            linescript::bump(*script);
            // Spins on purpose, since a sleep here would add its own wake-up delay to a figure in
            // microseconds.
            while (sink.changes.load() == before) {
            }
            reports.push_back(microsecondsSince(start));
            // The next change, or stop() after the last one, must again find the thread asleep.
            if (!waitAsleep(*script)) return 1;
        }
        const auto start = std::chrono::steady_clock::now();
        monitor.stop();
        stops.push_back(microsecondsSince(start));
    }
    report("linemonitor_stop_in_wait", median(stops), "us");
    report("linemonitor_stop_in_wait_spread", spread(stops), "us");
    report("linemonitor_change_to_report", median(reports), "us");
    ::close(fd);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The variable tells the two processes apart: the first finds it empty, sets it for the child
    // and only waits, while the child goes straight to measure().
    if (qEnvironmentVariableIsEmpty(linescript::LineScriptVariable)) {
        QTemporaryDir folder;
        const QString scriptPath = folder.filePath(QStringLiteral("line.script"));
        QFile file(scriptPath);
        // The file gets the full size of the struct before it is mapped, because touching mapped
        // pages beyond the end of a file raises SIGBUS.
        if (!file.open(QIODevice::WriteOnly) || !file.resize(sizeof(linescript::Script))) return 1;
        file.close();
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The dynamic loader reads LD_PRELOAD at program start, so setting it in the running
        // process would have no effect.
        environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(LINE_PRELOAD_LIBRARY));
        environment.insert(QString::fromLatin1(linescript::LineScriptVariable), scriptPath);
        child.setProcessEnvironment(environment);
        // Lets the child's BENCH lines and errors appear in this process's own output.
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), {});
        // Allows ten minutes. The temporary folder with the script lives until this block is left,
        // so it outlasts a child that finishes in time.
        if (!child.waitForFinished(600000)) return 1;
        return child.exitCode();
    }
    return measure();
}
