// File > "Export Timeline..." into a file (through the file layer, synced and renamed into
// place) beside the plain export of the same rows to /dev/null on one thread. A capture of
// 64 MiB in one million bursts; figures in MiB of received bytes per second, the median of a
// few runs.

#include "benchstats.h"
#include "capture/capturelog.h"
#include "capture/timeline.h"
#include "timeline/exportcommands.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <unistd.h>
#include <vector>

namespace {

constexpr qint64 Bursts = qint64(1) << 20;
constexpr qint64 BurstBytes = 64;
constexpr double TotalMiB = double(Bursts * BurstBytes) / double(1 << 20);
constexpr int Runs = 3;

std::unique_ptr<capture::CaptureLog> bursts() {
    auto log = std::make_unique<capture::CaptureLog>([] { return qint64(1'800'000'000'000'000); });
    QByteArray burst(BurstBytes, Qt::Uninitialized);
    quint32 x = 12345;
    qint64 time = 1'800'000'000'000'000;
    log->appendPortOpened("/dev/ttyUSB0", capture::LineSettings{});
    for (qint64 b = 0; b < Bursts; ++b, time += 1'250) {
        for (qsizetype i = 0; i < burst.size(); ++i) {
            x = x * 1103515245u + 12345u;
            burst[i] = i % 4 == 0 ? char('A' + (x >> 16) % 26) : char(x >> 24);
        }
        log->appendReceived(burst.constData(), burst.size(), time, true);
    }
    log->appendPortClosed();
    return log;
}

double seconds(const std::function<bool()>& run) {
    QElapsedTimer timer;
    timer.start();
    return run() ? double(timer.nsecsElapsed()) / 1e9 : -1;
}

void report(const char* name, const std::vector<double>& runs) {
    std::vector<double> rates;
    for (double s : runs)
        if (s > 0) rates.push_back(TotalMiB / s);
    if (rates.size() != runs.size()) rates.clear(); // a failed run: no figure
    printFigure(name, median(rates), "MiB/s");
}

} // namespace

int main() {
    QTemporaryDir dir;
    if (!dir.isValid()) return 1;
    const auto log = bursts();
    timeline::TimelineExportCommands command([&log] { return log.get(); }, {});
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const auto toNull = [&](const char* data, qint64 size) {
        if (::write(null, data, std::size_t(size)) != size) std::fputs("short write to /dev/null\n", stderr);
    };
    for (const bool csv : {false, true}) {
        const auto format = csv ? capture::TimelineFormat::Csv : capture::TimelineFormat::Text;
        const QString path = dir.filePath(csv ? "timeline.csv" : "timeline.txt");
        std::vector<double> toFile, reference;
        for (int r = 0; r < Runs; ++r) {
            reference.push_back(seconds([&] { return capture::writeTimeline(*log, format, toNull); }));
            toFile.push_back(seconds([&] { return command.exportTo(path, csv); }));
        }
        report(csv ? "export_command_csv_mb_s" : "export_command_text_mb_s", toFile);
        report(csv ? "export_command_reference_csv_null_mb_s" : "export_command_reference_text_null_mb_s",
               reference);
    }
    ::close(null);
    return 0;
}
