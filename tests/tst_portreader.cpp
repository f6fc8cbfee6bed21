// The port's reader thread over a FIFO: it keeps receiving whatever way the GUI thread takes
// the bytes, and gives back what a backlog grew.

#include "comport/portreader.h"
#include "fifo.h"

#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Writes `total` counter bytes from its own thread.
class CounterWriter {
public:
    CounterWriter(int fd, qint64 total)
        : m_thread([this, fd, total] {
            char block[16384];
            qint64 done = 0;
            while (done < total && !m_stop) {
                const qint64 n = std::min<qint64>(sizeof block, total - done);
                for (qint64 i = 0; i < n; ++i)
                    block[i] = char((done + i) % 251);
                qint64 sent = 0;
                while (sent < n && !m_stop) {
                    const ssize_t w = ::write(fd, block + sent, size_t(n - sent));
                    if (w > 0)
                        sent += w;
                    else
                        ::usleep(200);
                }
                done += sent;
            }
        }) {}
    ~CounterWriter() {
        m_stop = true;
        m_thread.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace

class TestPortReader : public QObject {
    Q_OBJECT
private slots:
    void smallTakesNeverStallTheReader();
    void backlogCapacityIsGivenBack();
};

void TestPortReader::smallTakesNeverStallTheReader() {
    // A limit far below one read batch: every swap hands the GUI thread more than the limit,
    // which it then takes in small pieces, as a receive event does.
    Fifo fifo;
    QVERIFY(fifo.writeFd >= 0);
    PortReader reader(4096);
    QCOMPARE(reader.open(fifo.path), 0);
    reader.start([] {});
    constexpr qint64 Total = 4 << 20;
    CounterWriter writer(fifo.writeFd, Total);
    qint64 received = 0;
    bool inOrder = true;
    char piece[4096];
    QDeadlineTimer deadline(10000);
    while (received < Total && !deadline.hasExpired()) {
        const qint64 got = reader.take(piece, sizeof piece);
        for (qint64 i = 0; i < got; ++i)
            inOrder &= piece[i] == char((received + i) % 251);
        received += got;
        if (got == 0) ::usleep(200);
    }
    QCOMPARE(received, Total);
    QVERIFY(inOrder);
    reader.stop();
}

void TestPortReader::backlogCapacityIsGivenBack() {
    Fifo fifo;
    QVERIFY(fifo.writeFd >= 0);
    constexpr qint64 Backlog = 6 << 20;
    PortReader reader(Backlog);
    QCOMPARE(reader.open(fifo.path), 0);
    reader.start([] {});
    CounterWriter writer(fifo.writeFd, Backlog);
    // Nobody takes while the backlog builds up.
    QTRY_VERIFY_WITH_TIMEOUT(reader.available() >= Backlog, 20000);
    QVERIFY(reader.heldCapacity() >= std::size_t(Backlog));
    std::vector<char> sink(1 << 20);
    qint64 taken = 0;
    while (qint64 got = reader.take(sink.data(), qint64(sink.size())))
        taken += got;
    QCOMPARE(taken, Backlog);
    QVERIFY2(reader.heldCapacity() <= std::size_t(2 << 20),
             qPrintable(QString::number(reader.heldCapacity())));
    reader.stop();
}

QTEST_GUILESS_MAIN(TestPortReader)
#include "tst_portreader.moc"
