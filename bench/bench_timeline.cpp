// The timeline export of a 64 MiB capture in one million bursts, as text to /dev/null, beside
// xxd dumping the same bytes and analyzer-timeline printing the saved capture. Figures are in
// MiB of received bytes per second, the median of a few runs.

#include "benchstats.h"
#include "capture/capturefile.h"
#include "capture/capturelog.h"
#include "capture/timeline.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

// 1,048,576 bursts of 64 bytes make 67,108,864 bytes, so TotalMiB is exactly 64.
constexpr qint64 Bursts = qint64(1) << 20;
constexpr qint64 BurstBytes = 64;
constexpr qint64 TotalBytes = Bursts * BurstBytes;
constexpr double TotalMiB = double(TotalBytes) / double(1 << 20);
constexpr int Runs = 3;

// Bytes of a binary protocol with some text in it.
QByteArray traffic() {
    // A linear congruential generator with a fixed seed gives the same bytes in every run; its
    // unsigned overflow is well defined. Every fourth byte becomes a letter from A to Z. The upper
    // bits are used because the low bits of such a generator repeat quickly.
    QByteArray out(TotalBytes, Qt::Uninitialized);
    quint32 x = 12345;
    for (qint64 i = 0; i < TotalBytes; ++i) {
        x = x * 1103515245u + 12345u;
        out[qsizetype(i)] = i % 4 == 0 ? char('A' + (x >> 16) % 26) : char(x >> 24);
    }
    return out;
}

std::unique_ptr<capture::CaptureLog> captureOf(const QByteArray& bytes) {
    // The log gets a constant clock and each burst its own time, 1,250 after the one before, so
    // the capture does not depend on when the benchmark runs.
    auto log = std::make_unique<capture::CaptureLog>([] { return qint64(1'800'000'000'000'000); });
    qint64 time = 1'800'000'000'000'000;
    log->appendPortOpened("/dev/ttyUSB0", capture::LineSettings{});
    for (qint64 b = 0; b < Bursts; ++b, time += 1'250)
        log->appendReceived(bytes.constData() + b * BurstBytes, BurstBytes, time, true);
    log->appendPortClosed();
    return log;
}

// Seconds a program takes for `args` with its output to /dev/null; negative when it failed.
double runSeconds(const QString& program, const QStringList& args) {
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    p.start(program, args);
    // A program that cannot start, runs over ten minutes, crashes or returns an error gives -1,
    // which report() leaves out. The time includes starting the process.
    if (!p.waitForFinished(600'000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return -1;
    return double(timer.nsecsElapsed()) / 1e9;
}

void report(const char* name, const std::vector<double>& seconds) {
    std::vector<double> rates;
    // A run of 0.5 s counts as 64 / 0.5 = 128 MiB/s. Failed runs are negative and drop out here,
    // which makes the sizes differ below.
    for (double s : seconds)
        if (s > 0) rates.push_back(TotalMiB / s);
    if (rates.size() != seconds.size()) rates.clear(); // a failed run: no figure
    printFigure(name, median(rates), "MiB/s");
}

} // namespace

int main() {
    QTemporaryDir dir;
    if (!dir.isValid()) return 1;
    const QByteArray bytes = traffic();
    const auto log = captureOf(bytes);

    std::vector<double> text, csv;
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    // Each piece the export hands over goes straight to write(), so the cost of these calls is
    // part of the figure. A short write is reported but does not stop the run.
    const auto toNull = [&](const char* data, qint64 size) {
        if (::write(null, data, std::size_t(size)) != size) std::fputs("short write to /dev/null\n", stderr);
    };
    for (int r = 0; r < Runs; ++r) {
        // Both formats are timed within each round, so a change in the machine's load affects them
        // alike.
        for (const auto format : {capture::TimelineFormat::Text, capture::TimelineFormat::Csv}) {
            QElapsedTimer timer;
            timer.start();
            capture::writeTimeline(*log, format, toNull);
            (format == capture::TimelineFormat::Text ? text : csv)
                .push_back(double(timer.nsecsElapsed()) / 1e9);
        }
    }
    ::close(null);
    report("export_text_mb_s", text);
    report("export_csv_mb_s", csv);

    const QString raw = dir.filePath("traffic.bin");
    QFile rawFile(raw);
    if (!rawFile.open(QIODevice::WriteOnly) || rawFile.write(bytes) != bytes.size()) return 1;
    // Closing flushes the buffered bytes, so xxd finds the complete file.
    rawFile.close();
    std::vector<double> xxd;
    const QString xxdProgram = QStandardPaths::findExecutable(QStringLiteral("xxd"));
    // A missing xxd only costs its reference figure; the other measurements still run.
    if (xxdProgram.isEmpty())
        std::fputs("bench_timeline: xxd not found\n", stderr);
    else
        for (int r = 0; r < Runs; ++r)
            xxd.push_back(runSeconds(xxdProgram, {raw}));
    report("export_reference_xxd_mb_s", xxd);

    const QString saved = dir.filePath("traffic.capture");
    // Saving is not timed. The command-line program has to start and read this file, while the
    // exports above work on the log already in memory.
    capturefile::save(*log, saved);
    std::vector<double> cli;
    for (int r = 0; r < Runs; ++r)
        cli.push_back(runSeconds(QStringLiteral(TIMELINE_PROGRAM), {saved}));
    report("export_cli_mb_s", cli);
    return 0;
}
