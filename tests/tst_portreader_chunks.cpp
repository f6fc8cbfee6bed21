// The reader thread's record of its reads: each read's length and time reach the taker with
// the bytes, split where a take ends inside a read, and bounded when reads are tiny.

#include "comport/portreader.h"
#include "fifo.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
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

qint64 total(const std::vector<ReceivedChunk>& chunks) {
    qint64 sum = 0;
    for (const ReceivedChunk& c : chunks)
        sum += c.length;
    return sum;
}

} // namespace

class TestPortReaderChunks : public QObject {
    Q_OBJECT

private slots:
    void takesCarryTheirReads();
    void tinyReadsStayBounded();
};

void TestPortReaderChunks::takesCarryTheirReads() {
    Fifo fifo;
    QVERIFY(fifo.writeFd >= 0);
    PortReader reader;
    QCOMPARE(reader.open(fifo.path), 0);
    reader.start([] {});
    const qint64 before = QDateTime::currentMSecsSinceEpoch() * 1000;
    QVERIFY(writeAsOneRead(fifo, reader, "aaaa"));
    QVERIFY(writeAsOneRead(fifo, reader, "bbbbbb"));
    QVERIFY(writeAsOneRead(fifo, reader, "cc"));

    // Takes of 3, 5 and the rest cut the first two reads.
    char buffer[16];
    std::vector<ReceivedChunk> first, second, third;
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
    QVERIFY(first[0].time >= before - 1000);
    QVERIFY(first[0].time <= second[1].time && second[1].time <= third[1].time);
    QVERIFY(third[1].time <= QDateTime::currentMSecsSinceEpoch() * 1000 + 1000);
    reader.stop();
}

void TestPortReaderChunks::tinyReadsStayBounded() {
    Fifo fifo;
    QVERIFY(fifo.writeFd >= 0);
    constexpr std::size_t Limit = 1024; // a quarter of it holds 16 reads
    PortReader reader(Limit);
    QCOMPARE(reader.open(fifo.path), 0);
    reader.start([] {});
    for (int i = 0; i < 40; ++i)
        QVERIFY(writeAsOneRead(fifo, reader, "x"));
    char buffer[64];
    std::vector<ReceivedChunk> chunks;
    QCOMPARE(reader.take(buffer, sizeof buffer, &chunks), 40);
    QCOMPARE(total(chunks), 40);
    QCOMPARE(chunks.size(), Limit / 4 / sizeof(ReceivedChunk));
    reader.stop();
}

QTEST_GUILESS_MAIN(TestPortReaderChunks)
#include "tst_portreader_chunks.moc"
