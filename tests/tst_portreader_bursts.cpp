// The reader thread's record of its reads: each read's length and time reach the taker with
// the bytes, split where a take ends inside a read, and bounded when reads are tiny.

#include "comport/portreader.h"
#include "fifo.h"
#include "hexview/hexarrivaltimes.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <mutex>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Writes `data` and waits until the reader thread has fetched it, so it is one read.
bool writeAsOneRead(const Fifo& fifo, PortReader& reader, const QByteArray& data) {
    const quint64 target = reader.fetched() + quint64(data.size());
    if (::write(fifo.writeFd, data.constData(), size_t(data.size())) != data.size()) return false;
    QDeadlineTimer deadline(5000);
    while (reader.fetched() < target && !deadline.hasExpired())
        ::usleep(200);
    return reader.fetched() == target;
}

qint64 total(const std::vector<ReceivedBurst>& bursts) {
    qint64 sum = 0;
    for (const ReceivedBurst& c : bursts)
        sum += c.length;
    return sum;
}

// The record a receiver builds from what it takes.
void appendTo(HexArrivalTimes& times, const std::vector<ReceivedBurst>& bursts) {
    for (const ReceivedBurst& c : bursts)
        times.append(c.length, c.time, c.last - c.time);
}

qint64 steadyMicros() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

class TestPortReaderBursts : public QObject {
    Q_OBJECT

private slots:
    void takesCarryTheirReads();
    void tinyReadsStayBounded();
    void sameBurstsWhetherGatheredOrNot();
    void readAfterAPauseIsToldAtOnce();
};

void TestPortReaderBursts::takesCarryTheirReads() {
    Fifo fifo;
    QVERIFY(fifo.writeFd >= 0);
    PortReader reader;
    QCOMPARE(reader.open(fifo.path), 0);
    // Each read is stamped by the test's clock as it returns.
    std::atomic<qint64> now{100};
    reader.setClock([&now] { return now.load(); });
    reader.start([] {});
    QVERIFY(writeAsOneRead(fifo, reader, "aaaa"));
    now = 200;
    QVERIFY(writeAsOneRead(fifo, reader, "bbbbbb"));
    now = 300;
    QVERIFY(writeAsOneRead(fifo, reader, "cc"));
    now = 400;

    // Takes of 3, 5 and the rest cut the first two reads.
    char buffer[16];
    std::vector<ReceivedBurst> first, second, third;
    QCOMPARE(reader.take(buffer, 3, &first), 3);
    QCOMPARE(reader.take(buffer, 5, &second), 5);
    QCOMPARE(reader.take(buffer, 16, &third), 4);
    QCOMPARE(first.size(), size_t(1));
    QCOMPARE(first[0].length, 3);
    QCOMPARE(second.size(), size_t(2));
    QCOMPARE(second[0].length, 1);
    QCOMPARE(second[0].time, first[0].time);
    QCOMPARE(second[1].length, 4);
    QCOMPARE(third.size(), size_t(2));
    QCOMPARE(third[0].length, 2);
    QCOMPARE(third[0].time, second[1].time);
    QCOMPARE(third[1].length, 2);
    QCOMPARE(first[0].time, 100);
    QCOMPARE(second[1].time, 200);
    QCOMPARE(third[1].time, 300);
    reader.stop();
}

void TestPortReaderBursts::tinyReadsStayBounded() {
    Fifo fifo;
    QVERIFY(fifo.writeFd >= 0);
    constexpr std::size_t Limit = 1024; // a quarter of it holds 16 reads
    PortReader reader(Limit);
    QCOMPARE(reader.open(fifo.path), 0);
    reader.start([] {});
    for (int i = 0; i < 40; ++i)
        QVERIFY(writeAsOneRead(fifo, reader, "x"));
    char buffer[64];
    std::vector<ReceivedBurst> bursts;
    QCOMPARE(reader.take(buffer, sizeof buffer, &bursts), 40);
    QCOMPARE(total(bursts), 40);
    QCOMPARE(bursts.size(), (Limit / 4 + sizeof(ReceivedBurst) - 1) / sizeof(ReceivedBurst));
    reader.stop();
}

// The stamps decide the bursts, not when the GUI thread hears of them or how it takes them:
// told of every read and taking each at once, or gathering and taking all in odd pieces.
void TestPortReaderBursts::sameBurstsWhetherGatheredOrNot() {
    // One-byte and longer reads; at 115200 8N1 a burst ends after a gap of more than 173 us.
    const QList<QByteArray> reads = {"a", "b", "cc", "d", "eeee", "f", "g", "hh"};
    const QList<qint64> stamps = {1000, 1087, 1260, 1434, 1520, 9000, 9173, 9350};
    HexArrivalTimes told, gathered;
    for (const bool gather : {false, true}) {
        Fifo fifo;
        QVERIFY(fifo.writeFd >= 0);
        PortReader reader;
        QCOMPARE(reader.open(fifo.path), 0);
        reader.setBurstGap(173);
        reader.setGathering(gather ? PortReader::GatherMicroseconds : 0);
        std::mutex lock;
        QList<qint64> clock = stamps;
        reader.setClock([&] {
            const std::lock_guard guard(lock);
            return clock.takeFirst();
        });
        std::atomic<int> notifications{0};
        reader.start([&] { ++notifications; });
        HexArrivalTimes& times = gather ? gathered : told;
        char buffer[64];
        qint64 taken = 0;
        for (const QByteArray& read : reads) {
            QVERIFY(writeAsOneRead(fifo, reader, read));
            if (gather) continue;
            QTRY_VERIFY(notifications > 0);
            notifications = 0;
            std::vector<ReceivedBurst> bursts;
            taken += reader.take(buffer, sizeof buffer, &bursts);
            appendTo(times, bursts);
        }
        for (const qint64 piece : {3, 1, 64}) {
            std::vector<ReceivedBurst> bursts;
            taken += reader.take(buffer, piece, &bursts);
            appendTo(times, bursts);
        }
        QCOMPARE(taken, 13);
        reader.stop();
    }
    using Records = std::vector<HexArrivalTimes::Record>;
    const Records bursts{{0, 1000, 260}, {4, 1434, 86}, {9, 9000, 173}, {11, 9350, 0}};
    QCOMPARE(told.slice(0, told.length()).records, bursts);
    QCOMPARE(gathered.slice(0, gathered.length()).records, bursts);
}

// While bytes stream the GUI thread hears of them once per gathering time; the first read
// after a quiet spell is told at once.
void TestPortReaderBursts::readAfterAPauseIsToldAtOnce() {
    // Long enough that a loaded machine cannot blur told-at-once with gathered.
    constexpr qint64 Gather = 1'500'000;
    Fifo fifo;
    QVERIFY(fifo.writeFd >= 0);
    PortReader reader;
    QCOMPARE(reader.open(fifo.path), 0);
    reader.setGathering(Gather);
    std::mutex lock;
    QList<qint64> told;
    reader.start([&] {
        const std::lock_guard guard(lock);
        told << steadyMicros();
    });
    const auto toldCount = [&] {
        const std::lock_guard guard(lock);
        return told.size();
    };
    char buffer[16];
    const qint64 firstWritten = steadyMicros();
    QVERIFY(writeAsOneRead(fifo, reader, "first"));
    QTRY_COMPARE(toldCount(), 1);
    QCOMPARE(reader.take(buffer, sizeof buffer), 5);
    QVERIFY(writeAsOneRead(fifo, reader, "next"));
    QTRY_COMPARE_WITH_TIMEOUT(toldCount(), 2, 10000);
    QCOMPARE(reader.take(buffer, sizeof buffer), 4);
    // Out of the quiet, at once; straight after, only when the gathering time is over.
    QVERIFY2(told[0] - firstWritten < Gather, qPrintable(QString::number(told[0] - firstWritten)));
    QVERIFY2(told[1] - told[0] >= Gather, qPrintable(QString::number(told[1] - told[0])));
    // A quiet spell as long as the gathering time: the next read is told at once again.
    QTRY_VERIFY_WITH_TIMEOUT(steadyMicros() - told[1] > Gather, 10000);
    const qint64 lastWritten = steadyMicros();
    QVERIFY(writeAsOneRead(fifo, reader, "again"));
    QTRY_COMPARE(toldCount(), 3);
    QVERIFY2(told[2] - lastWritten < Gather, qPrintable(QString::number(told[2] - lastWritten)));
    reader.stop();
}

QTEST_GUILESS_MAIN(TestPortReaderBursts)
#include "tst_portreader_bursts.moc"
