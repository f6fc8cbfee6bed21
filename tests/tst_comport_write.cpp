// TComPort writing over pty pairs: what arrives, empty writes, timeouts, a closed port.

#include "comportrig.h"

#include <QTest>

class TestComPortWrite : public QObject {
    Q_OBJECT
private slots:
    void writeDeliversBytes_data();
    void writeDeliversBytes();
    void emptyWriteWritesNothing();
    void timedOutWriteLeavesNothingBehind();
    void writeWhenClosed();
};

void TestComPortWrite::writeDeliversBytes_data() {
    QTest::addColumn<int>("size");
    QTest::newRow("1") << 1;
    QTest::newRow("100") << 100;
    QTest::newRow("above OutputSize") << 3000;
}

void TestComPortWrite::writeDeliversBytes() {
    QFETCH(int, size);
    OpenLink link;
    QVERIFY(link.start());
    const QByteArray data = pattern(size);
    link.port.writeBytes(data);
    QCOMPARE(PtyPair::readSome(link.far, size), data);
    // The same bytes can go out again.
    link.port.writeBytes(data);
    QCOMPARE(PtyPair::readSome(link.far, size), data);
}

void TestComPortWrite::emptyWriteWritesNothing() {
    OpenLink link;
    QVERIFY(link.start());
    link.port.writeBytes(QByteArray());
    link.port.writeBytes("Z");
    // Anything written by the empty call would arrive before the marker.
    QCOMPARE(PtyPair::readThrough(link.far, "Z"), QByteArray("Z"));
}

void TestComPortWrite::timedOutWriteLeavesNothingBehind() {
    // The far end reads nothing, so a large write cannot finish within a short timeout.
    OpenLink link;
    QVERIFY(link.start());
    link.port.setWriteTimeouts(300, 0);
    const QByteArray data = pattern(4 << 20);
    link.port.writeBytes(data);
    // What got through before the timeout arrives; then the far end makes room, and
    // nothing of the rest may follow.
    // nothing of the rest may follow: a marker written now is the next thing to arrive.
    const QByteArray first = PtyPair::readAvailable(link.far, 200);
    QVERIFY(first.size() < data.size());
    QCOMPARE(first, data.left(first.size()));
    turnEventLoop();
    link.port.setWriteTimeouts(5000, 0);
    const QByteArray marker = QByteArrayLiteral("\xFE\xFD end \xFD\xFE");
    link.port.writeBytes(marker);
    const QByteArray later = PtyPair::readThrough(link.far, marker);
    QVERIFY2(later == marker, qPrintable(QStringLiteral("%1 more bytes").arg(later.size() - marker.size())));
}

void TestComPortWrite::writeWhenClosed() {
    TComPort port;
    port.writeBytes(QByteArray()); // nothing to do, so nothing fails
    QString message;
    QCOMPARE(comPortError([&] { port.writeBytes("abc"); }, &message), 2);
    QVERIFY(message.startsWith(QStringLiteral("WriteFile function failed (win error code: ")));
}

QTEST_MAIN(TestComPortWrite)
#include "tst_comport_write.moc"
