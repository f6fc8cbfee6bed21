// Reading a 100 MB translation table file (junk lines before the two sections), beside
// reading the same file line by line without parsing, and the peak memory of the read.

#include "benchstats.h"
#include "view/translationtablefile.h"

#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// Finds the line that begins with field, colon included, and turns its kB figure into bytes: atoll
// skips the blanks after the name and stops at the unit, so 2048 kB gives 2097152. An unreadable
// file or a missing field gives 0.
qint64 residentBytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::atoll(line.c_str() + std::char_traits<char>::length(field)) * 1024;
    return 0;
}

constexpr qint64 FileSize = qint64(100) << 20;

} // namespace

int main() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.tbl"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) return 1;
        QByteArray block;
        // i % 13 keeps the junk sections at Section0 to Section12, so neither wanted name turns up
        // early. The block ends with the first entry that brings it to 1 MiB or more, and blocks
        // are written whole, so the file comes out a little over FileSize.
        for (int i = 0; block.size() < (1 << 20); ++i)
            block +=
                "[Section" + QByteArray::number(i % 13) + "]\r\nkey" + QByteArray::number(i) + "=0x41\r\n";
        for (qint64 written = 0; written < FileSize; written += block.size())
            file.write(block);
        // Placed last, so the values checked below lie behind all the junk.
        file.write("[From_Ansi]\r\n0x41=0x61\r\n[To_Ansi]\r\n0x61=0x41\r\n");
    }

    auto start = Clock::now();
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) return 1;
        qint64 lines = 0;
        while (!file.atEnd())
            lines += file.readLine().isEmpty() ? 0 : 1;
        if (lines == 0) return 1;
    }
    const double rawSeconds = seconds(start);

    const qint64 rssBefore = residentBytes("VmRSS:");
    start = Clock::now();
    const CustomTranslationTables tables = translationtablefile::read(path);
    const double readSeconds = seconds(start);
    // A read that missed either mapping ends the run with 1 before any figure is printed.
    if (tables.CustomFromAnsi[0x41] != 0x61 || tables.CustomToAnsi[0x61] != 0x41) return 1;

    printFigure("translationtable_read_100MB", readSeconds, "s");
    printFigure("translationtable_read_100MB_reference_readline", rawSeconds, "s");
    printFigure("translationtable_read_peak_rss_growth",
                double(residentBytes("VmHWM:") - rssBefore) / (1 << 20), "MiB");
    return 0;
}
