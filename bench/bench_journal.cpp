// The capture journal: recovering a 1 GiB journal into a document (speed, and the peak memory
// it takes over the bytes recovered), the journal's file per received byte for a line that
// delivers one byte a read and one that delivers 115, paced as a 115200 baud line, and the
// file an event costs amid a burst of one-byte reads.

#include "benchstats.h"
#include "capture/captureevent.h"
#include "capture/journalformat.h"
#include "capture/journalwriter.h"
#include "hexview/hexdocument.h"
#include "serial/capturejournal.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

constexpr qint64 JournalSize = qint64(1) << 30;
constexpr qint64 BytesPerSecond = 11520; // 115200 baud, 8N1
constexpr int PacedSeconds = 3;

// A journal of 1 GiB in bursts of 64 reads of 4 KiB, as a fast line leaves it.
QString writeLargeJournal(const QString& folder) {
    JournalWriter j;
    if (!j.create(folder, {}, nullptr)) std::abort();
    QByteArray read(4096, '\0');
    qint64 time = 1'700'000'000'000'000;
    for (qint64 done = 0, i = 0; done < JournalSize; done += read.size(), ++i) {
        for (int k = 0; k < read.size(); k += 64)
            read[k] = char(i + k);
        j.append(read.constData(), read.size(), time += 300, i % 64 == 0);
    }
    const QString path = j.path();
    j.sync();
    return path; // the destructor leaves the file, as a crash would
}

void recoverCase(const QTemporaryDir& dir) {
    const QString path = writeLargeJournal(dir.filePath(QStringLiteral("large")));
    HexDocument document;
    resetPeakRss();
    const qint64 before = statusValue("VmHWM:");
    const auto start = Clock::now();
    const journal::Content content = journal::read(path);
    if (!appendJournalBytes(document, path, content) || document.dataLength() != JournalSize) std::abort();
    const double secs = std::chrono::duration<double>(Clock::now() - start).count();
    const double ratio = double(statusValue("VmHWM:") - before) / double(document.dataLength());
    printFigure("journal_recover_mb_s", double(document.dataLength()) / double(1 << 20) / secs, "MB/s");
    printFigure("journal_recover_rss_ratio", ratio, "x");
}

// Reads of `readSize` bytes paced at the line's rate, in one burst, with the journal's own
// once-a-second sync.
void sizeCase(const QTemporaryDir& dir, int readSize, const char* name) {
    JournalWriter j;
    if (!j.create(dir.filePath(QString::fromLatin1(name)), {}, nullptr)) std::abort();
    const qint64 startSize = QFileInfo(j.path()).size();
    const QByteArray read(readSize, 'r');
    const auto start = Clock::now();
    const auto interval = std::chrono::nanoseconds(qint64(1'000'000'000) * readSize / BytesPerSecond);
    qint64 received = 0;
    for (qint64 i = 0; received < BytesPerSecond * PacedSeconds; ++i) {
        std::this_thread::sleep_until(start + interval * i);
        j.append(read.constData(), read.size(), i, i == 0);
        received += read.size();
    }
    printFigure(name, double(QFileInfo(j.path()).size() - startSize) / double(received), "bytes");
}

// File size of a burst of one-byte reads with an error-counter event before every
// `eventEvery`th read (none for 0).
qint64 burstWithEvents(const QString& folder, qint64 reads, qint64 eventEvery) {
    JournalWriter j;
    if (!j.create(folder, {}, nullptr)) std::abort();
    const QByteArray moved = capture::lineErrorsPayload({0, 1, 0, 0, 0});
    for (qint64 i = 0; i < reads; ++i) {
        if (eventEvery > 0 && i % eventEvery == 0 && !j.appendEvent(capture::Kind::LineErrors, 0, i, moved))
            std::abort();
        j.append("e", 1, i, i == 0);
    }
    return QFileInfo(j.path()).size();
}

// What an event adds to the file: its record and the head of the data record after it.
void eventCase(const QTemporaryDir& dir) {
    constexpr qint64 Reads = 100000, Every = 100;
    const qint64 plain = burstWithEvents(dir.filePath(QStringLiteral("plain")), Reads, 0);
    const qint64 withEvents = burstWithEvents(dir.filePath(QStringLiteral("events")), Reads, Every);
    printFigure("journal_bytes_per_event", double(withEvents - plain) / double(Reads / Every), "bytes");
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid()) return 1;
    sizeCase(dir, 1, "journal_bytes_per_byte_1b_reads");
    sizeCase(dir, 115, "journal_bytes_per_byte_115b_reads");
    eventCase(dir);
    recoverCase(dir);
    return 0;
}
