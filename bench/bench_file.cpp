// Loading and saving a 512 MiB document beside plain read and write calls on the same file
// in the same run, and the peak memory a load takes for the file's size.

#include "benchstats.h"
#include "hexview/hexdocument.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr qint64 FileSize = qint64(512) << 20;
constexpr size_t ReadBuffer = size_t(128) << 10; // as cat reads
constexpr int Rounds = 5;

double seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

double mbPerSecond(qint64 bytes, double secs) {
    return double(bytes) / double(1 << 20) / secs;
}

// Plain read calls into one reused buffer.
double catSeconds(const QByteArray& path) {
    // Allocated and zeroed before the clock starts, so only open, read and close are timed.
    std::vector<char> buffer(ReadBuffer);
    const auto start = Clock::now();
    const int fd = ::open(path.constData(), O_RDONLY);
    while (::read(fd, buffer.data(), buffer.size()) > 0) {
    }
    ::close(fd);
    return seconds(start);
}

// Plain write calls of the bytes and one fdatasync.
double writeSyncSeconds(const QByteArray& path, const std::vector<char>& bytes) {
    const auto start = Clock::now();
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // 512 MiB in pieces of 128 KiB makes 4096 writes; min shortens the last one when the size is
    // not a multiple.
    for (size_t done = 0; done < bytes.size(); done += ReadBuffer)
        if (::write(fd, bytes.data() + done, std::min(ReadBuffer, bytes.size() - done)) < 0) break;
    ::fdatasync(fd);
    ::close(fd);
    // Taken after fdatasync, so the time includes bringing the data to the device and not just
    // into the page cache.
    return seconds(start);
}

} // namespace

int main() {
    QTemporaryDir dir;
    if (!dir.isValid()) return 1;
    const QString source = dir.filePath(QStringLiteral("random.bin"));
    const QByteArray sourcePath = QFile::encodeName(source);
    std::vector<char> bytes(static_cast<size_t>(FileSize));
    // The fixed seed gives every run the same file contents.
    std::mt19937_64 random(12345);
    for (size_t i = 0; i + 8 <= bytes.size(); i += 8) {
        const uint64_t value = random();
        std::memcpy(bytes.data() + i, &value, 8);
    }
    {
        const QByteArray path = QFile::encodeName(source);
        // The returned time is dropped, as this call only creates the file that the rounds read.
        writeSyncSeconds(path, bytes);
    }

    // Load beside cat, alternating, so both see the same page cache and machine load.
    std::vector<double> loads, cats, saves, writes;
    // The worst round counts for memory, whereas the speeds use the median.
    double rssRatio = 0;
    for (int round = 0; round < Rounds; ++round) {
        cats.push_back(catSeconds(sourcePath));
        {
            HexDocument doc;
            // The order matters: reset the peak, note the current size, then load. Without the
            // reset, the peak of an earlier round could be taken for this one's.
            resetPeakRss();
            // The 512 MiB in bytes are resident too and are subtracted this way. From 520 MiB
            // before to a peak of 1032 MiB, the ratio is 1.0.
            const qint64 before = statusValue("VmRSS:");
            const auto start = Clock::now();
            doc.loadFromFile(source);
            loads.push_back(seconds(start));
            rssRatio = std::max(rssRatio, double(statusValue("VmHWM:") - before) / double(FileSize));

            const QString target = dir.filePath(QStringLiteral("saved.bin"));
            const auto saveStart = Clock::now();
            doc.saveToFile(target, true);
            saves.push_back(seconds(saveStart));
            // Removed so that the next round's save again creates a new file instead of replacing
            // one.
            QFile::remove(target);
        }
        const QByteArray plain = QFile::encodeName(dir.filePath(QStringLiteral("plain.bin")));
        // Runs after the block above has destroyed the document, yet within the round, so that
        // save and plain write meet similar machine load.
        writes.push_back(writeSyncSeconds(plain, bytes));
        ::unlink(plain.constData());
    }

    const double load = mbPerSecond(FileSize, median(loads));
    const double cat = mbPerSecond(FileSize, median(cats));
    const double save = mbPerSecond(FileSize, median(saves));
    const double write = mbPerSecond(FileSize, median(writes));
    printFigure("load_mb_s", load, "MB/s");
    printFigure("cat_mb_s", cat, "MB/s");
    // Both ratios divide speeds, so a value above 1 means the document is faster than the plain
    // calls, and 0.5 means it takes twice as long.
    printFigure("load_vs_cat", load / cat, "ratio");
    printFigure("save_mb_s", save, "MB/s");
    printFigure("write_sync_mb_s", write, "MB/s");
    printFigure("save_vs_write_sync", save / write, "ratio");
    printFigure("load_rss_ratio", rssRatio, "ratio");
    return 0;
}
