// TComPort receiving over pty pairs: its notifications, their order and bounds, and reads after close.

#include "comportrig.h"

#include <QEventLoop>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

class TestComPortReceive : public QObject {
    Q_OBJECT
private slots:
    void receiveEventsInOrder_data();
    void receiveEventsInOrder();
    void moreThanOneBufferWaiting();
    void backlogArrivesInBoundedEvents();
    void receiveEventsContinueInsideNestedLoop();
    void readAndCountWhenClosed();
    void closeDeliversFetchedBytesFirst();
};

void TestComPortReceive::receiveEventsInOrder_data() {
    QTest::addColumn<QList<int>>("bursts");
    QTest::newRow("5 1 12") << QList<int>{5, 1, 12};
    QTest::newRow("single byte") << QList<int>{1};
    QTest::newRow("growing") << QList<int>{1, 2, 3, 100, 1000, 4096};
}

void TestComPortReceive::receiveEventsInOrder() {
    QFETCH(QList<int>, bursts);
    OpenLink link;
    QVERIFY(link.start());
    QByteArray received;
    QList<int> counts;
    connect(&link.port, &TComPort::rxChar, this, [&](int count) {
        counts << count;
        received += drain(link.port);
    });
    QByteArray sent;
    for (int size : bursts) {
        const QByteArray burst = pattern(size + sent.size()).mid(sent.size());
        sent += burst;
        QVERIFY(PtyPair::writeAll(link.far, burst));
        QTRY_COMPARE(received.size(), sent.size());
    }
    QCOMPARE(received, sent);
    QVERIFY(counts.size() >= bursts.size());
    for (int c : counts)
        QVERIFY2(c >= 1, qPrintable(QString::number(c)));
}

void TestComPortReceive::moreThanOneBufferWaiting() {
    OpenLink link;
    QVERIFY(link.start());
    int lastCount = 0;
    connect(&link.port, &TComPort::rxChar, this, [&](int count) { lastCount = count; });
    const QByteArray sent = pattern(10000);
    QVERIFY(PtyPair::writeAll(link.far, sent));
    // Nobody reads at the events, so the count keeps telling everything that waits.
    QTRY_COMPARE(lastCount, 10000);
    QCOMPARE(link.port.inputCount(), qint64(10000));

    QByteArray received;
    char buffer[4096];
    QList<qint64> pieces;
    while (link.port.inputCount() > 0) {
        const qint64 n = link.port.read(buffer, sizeof buffer);
        pieces << n;
        received.append(buffer, n);
    }
    QCOMPARE(pieces, (QList<qint64>{4096, 4096, 1808}));
    QCOMPARE(received, sent);
}

void TestComPortReceive::backlogArrivesInBoundedEvents() {
    OpenLink link;
    QVERIFY(link.start());
    const qint64 total = 4 * TComPort::ReceiveEventLimit + 123;
    QByteArray sent = pattern(int(total));
    // The GUI thread is busy while the line delivers: the reader thread queues it all.
    QVERIFY(PtyPair::writeAll(link.far, sent));
    // The reader thread needs no event loop: wait for it without one, so that every event
    // below comes from the backlog.
    QDeadlineTimer deadline(10000);
    while (link.port.fetchedCount() < total && !deadline.hasExpired())
        QThread::msleep(1);
    QCOMPARE(link.port.fetchedCount(), total);
    QCOMPARE(link.port.inputCount(), TComPort::ReceiveEventLimit);

    QByteArray received;
    QList<int> counts;
    int loopTurns = 0;
    int turnsAtLastEvent = -1;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&] { ++loopTurns; });
    ticker.start(0);
    connect(&link.port, &TComPort::rxChar, this, [&](int count) {
        turnsAtLastEvent = loopTurns;
        counts << count;
        char buffer[4096];
        for (qint64 left = count; left > 0;) {
            const qint64 n = link.port.read(buffer, std::min<qint64>(left, sizeof buffer));
            QVERIFY(n > 0);
            received.append(buffer, n);
            left -= n;
        }
    });
    // The event that was raised before anyone listened took nothing; one more byte asks again.
    QTRY_VERIFY_WITH_TIMEOUT(!received.isEmpty() || loopTurns > 100, 10000);
    if (received.isEmpty()) {
        sent += 'z';
        QVERIFY(PtyPair::writeAll(link.far, QByteArray("z")));
    }
    QTRY_COMPARE_WITH_TIMEOUT(received.size(), sent.size(), 10000);
    QCOMPARE(received, sent);
    QVERIFY(counts.size() >= 5);
    for (int c : counts)
        QVERIFY2(c >= 1 && c <= TComPort::ReceiveEventLimit, qPrintable(QString::number(c)));
    // The backlog does not keep the event loop from its other work. Bytes still on their way
    // may add an event within the same turn, so allow two events a turn.
    QVERIFY2(turnsAtLastEvent >= (counts.size() - 1) / 2,
             qPrintable(QStringLiteral("%1 events, %2 turns").arg(counts.size()).arg(turnsAtLastEvent)));
}

void TestComPortReceive::receiveEventsContinueInsideNestedLoop() {
    // A receiver may show a modal dialog from its handler; bytes must keep arriving under it.
    OpenLink link;
    QVERIFY(link.start());
    QByteArray received;
    int depth = 0;
    int nestedEvents = 0;
    QEventLoop nested;
    connect(&link.port, &TComPort::rxChar, this, [&](int) {
        received += drain(link.port);
        if (depth > 0) {
            ++nestedEvents;
            nested.quit();
            return;
        }
        ++depth;
        QTimer::singleShot(0, [&] { PtyPair::writeAll(link.far, "second"); });
        QTimer::singleShot(10000, &nested, &QEventLoop::quit); // safety net only
        nested.exec();
        --depth;
    });
    QVERIFY(PtyPair::writeAll(link.far, "first"));
    QTRY_COMPARE(received, QByteArray("firstsecond"));
    QCOMPARE(nestedEvents, 1);
}

void TestComPortReceive::readAndCountWhenClosed() {
    TComPort port;
    char buffer[8];
    QCOMPARE(comPortError([&] { port.read(buffer, sizeof buffer); }), 3);
    QCOMPARE(comPortError([&] { port.inputCount(); }), 10);
}

void TestComPortReceive::closeDeliversFetchedBytesFirst() {
    OpenLink link;
    QVERIFY(link.start());
    const QByteArray sent = pattern(3 * 4096 + 17);
    QByteArray received;
    QList<bool> connectedAtEvent;
    connect(&link.port, &TComPort::rxChar, this, [&](int) {
        connectedAtEvent << link.port.connected();
        received += drain(link.port);
    });
    QSignalSpy changed(&link.port, &TComPort::connectedChanged);
    QVERIFY(PtyPair::writeAll(link.far, sent));
    // Fetched by the reader, not yet delivered: no event has run.
    QDeadlineTimer deadline(10000);
    while (link.port.fetchedCount() < sent.size() && !deadline.hasExpired())
        QThread::msleep(1);
    QCOMPARE(link.port.fetchedCount(), qint64(sent.size()));
    QVERIFY(received.isEmpty());

    link.port.close();
    QCOMPARE(received, sent);
    QVERIFY(!connectedAtEvent.isEmpty() && !connectedAtEvent.contains(false));
    QCOMPARE(changed.count(), 1);
    QVERIFY(!link.port.connected());
    // Nothing of the closed connection comes later.
    const int events = int(connectedAtEvent.size());
    turnEventLoop();
    QCOMPARE(int(connectedAtEvent.size()), events);
}

QTEST_MAIN(TestComPortReceive)
#include "tst_comport_receive.moc"
