// What the file layer's care costs: a small file (the size of the settings) and a large one
// replaced by rename and written in place (a hard link), beside the plain calls a careful
// writer needs at least (write, fdatasync, rename) in the same run; and a read of a small
// file beside QFile::readAll.

#include "benchstats.h"
#include "core/privatefolder.h"
#include "core/regularfile.h"
#include "core/safewrite.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point since) {
    return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

// The least a writer that keeps the old file on failure does.
void plainReplace(const QString& path, const QByteArray& bytes) {
    const QByteArray target = QFile::encodeName(path);
    const QByteArray temporary = target + ".plain";
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size() ||
        ::fdatasync(fd) != 0 || ::close(fd) != 0 || ::rename(temporary.constData(), target.constData()) != 0)
        std::abort();
}

double averageMs(int rounds, const std::function<void()>& step) {
    const auto start = Clock::now();
    for (int i = 0; i < rounds; ++i)
        step();
    return millisecondsSince(start) / rounds;
}

} // namespace

int main() {
    QTemporaryDir dir;
    QTemporaryDir cache;
    files::setCacheRoot(cache.path());
    const QString small = dir.filePath(QStringLiteral("analyzer.xml"));
    const QByteArray settings(1024, 'x');
    constexpr int SmallRounds = 200;
    printFigure("filelayer_small_write", averageMs(SmallRounds, [&] { files::writeFile(small, settings); }),
                "ms");
    printFigure("filelayer_small_write_reference_plain",
                averageMs(SmallRounds, [&] { plainReplace(small, settings); }), "ms");

    const QByteArray large(qint64(64) << 20, 'd');
    const QString data = dir.filePath(QStringLiteral("data.bin"));
    plainReplace(data, large);
    constexpr int LargeRounds = 5;
    printFigure("filelayer_64MiB_replace", averageMs(LargeRounds, [&] { files::writeFile(data, large); }),
                "ms");
    printFigure("filelayer_64MiB_reference_plain", averageMs(LargeRounds, [&] { plainReplace(data, large); }),
                "ms");
    // A second name makes every write go in place, after a private copy of the old bytes.
    const QString second = dir.filePath(QStringLiteral("second.bin"));
    if (::link(QFile::encodeName(data).constData(), QFile::encodeName(second).constData()) != 0) return 1;
    printFigure("filelayer_64MiB_in_place", averageMs(LargeRounds, [&] { files::writeFile(data, large); }),
                "ms");

    constexpr int ReadRounds = 2000;
    printFigure("filelayer_small_read",
                averageMs(ReadRounds, [&] { files::readRegularFile(small, files::SettingsLimit); }) * 1000,
                "us");
    printFigure("filelayer_small_read_reference_qfile",
                averageMs(ReadRounds,
                          [&] {
                              QFile file(small);
                              if (!file.open(QIODevice::ReadOnly) || file.readAll().size() != settings.size())
                                  std::abort();
                          }) *
                    1000,
                "us");
    return 0;
}
