// TComPort line settings on an open port, read back from the terminal with tcgetattr.

#include "comport/comport_p.h"
#include "comportrig.h"

#include <QSignalSpy>
#include <QTest>

#include <termios.h>

// One test drives the setters through the port's own interface and checks that traffic still
// flows. The other goes past that interface to the descriptor, because the getters alone cannot
// show which flags reached the terminal.
class TestComPortLine : public QObject {
    Q_OBJECT
private slots:
    void lineSettingsWhileOpen_data();
    void lineSettingsWhileOpen();
    void parityFlagsFollowEachPick_data();
    void parityFlagsFollowEachPick();
};

void TestComPortLine::lineSettingsWhileOpen_data() {
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("dataBits");
    QTest::addColumn<int>("parity");
    QTest::addColumn<int>("stopBits");
    QTest::newRow("custom rate") << int(brCustom) << int(dbEight) << int(prNone) << int(sbOneStopBit);
    QTest::newRow("115200 7E2") << int(br115200) << int(dbSeven) << int(prEven) << int(sbTwoStopBits);
    QTest::newRow("non-standard 14400") << int(br14400) << int(dbEight) << int(prOdd) << int(sbOneStopBit);
    QTest::newRow("256000 mark") << int(br256000) << int(dbEight) << int(prMark) << int(sbOneStopBit);
    QTest::newRow("110 5 bits space") << int(br110) << int(dbFive) << int(prSpace) << int(sbOneStopBit);
}

void TestComPortLine::lineSettingsWhileOpen() {
    QFETCH(int, baud);
    QFETCH(int, dataBits);
    QFETCH(int, parity);
    QFETCH(int, stopBits);
    OpenLink link;
    QVERIFY(link.start());
    // Created after start(), so the opening itself is not counted. A count of 0 further down shows
    // that no setter closed and reopened the port.
    QSignalSpy changed(&link.port, &TComPort::connectedChanged);
    link.port.setBaudRate(TBaudRate(baud));
    link.port.setDataBits(TDataBits(dataBits));
    TComParity p;
    p.Bits = TParityBits(parity);
    link.port.setParity(p);
    link.port.setStopBits(TStopBits(stopBits));
    QVERIFY(link.port.connected());
    QCOMPARE(changed.count(), 0);
    QCOMPARE(int(link.port.baudRate()), baud);
    QCOMPARE(int(link.port.dataBits()), dataBits);
    QCOMPARE(int(link.port.parity().Bits), parity);
    QCOMPARE(int(link.port.stopBits()), stopBits);
    // Still the same open device.
    link.port.writeBytes("ok");
    QCOMPARE(PtyPair::readSome(link.far, 2), QByteArray("ok"));

    // A pty cannot frame bytes differently (some kernels refuse it outright), yet a stored
    // framing must not keep a virtual cable from opening.
    link.port.close();
    link.port.open();
    QVERIFY(link.port.connected());
    QVERIFY(PtyPair::writeAll(link.far, "in"));
    // No receiver is connected to take the bytes, so both stay queued and the count settles at 2.
    QTRY_COMPARE(link.port.inputCount(), qint64(2));
}

void TestComPortLine::parityFlagsFollowEachPick_data() {
    // Picks run in order on one open port, so each starts from the flags the previous one left.
    // After mark, for example, none has to clear both PARODD and CMSPAR.
    QTest::addColumn<QList<int>>("picks");
    QTest::newRow("space, even") << QList<int>{prSpace, prEven};
    QTest::newRow("mark, odd") << QList<int>{prMark, prOdd};
    QTest::newRow("mark, none") << QList<int>{prMark, prNone};
    QTest::newRow("space, none") << QList<int>{prSpace, prNone};
    QTest::newRow("odd, even") << QList<int>{prOdd, prEven};
    QTest::newRow("mark, space, odd, mark, even") << QList<int>{prMark, prSpace, prOdd, prMark, prEven};
}

void TestComPortLine::parityFlagsFollowEachPick() {
    // Each choice sets all three parity flags; what an earlier one set must not stay behind.
    QFETCH(QList<int>, picks);
    OpenLink link;
    QVERIFY(link.start());
    // The flags are read through the descriptor of the QSerialPort, which must be a child object
    // of the port for this lookup to find it.
    const auto* serial = link.port.findChild<QSerialPort*>();
    QVERIFY(serial);
    for (const int pick : picks) {
        TComParity p;
        p.Bits = TParityBits(pick);
        link.port.setParity(p);
        // prNone has no case below, so it keeps 0 and expects all three flags clear.
        tcflag_t wanted = 0;
        switch (pick) {
        case prOdd:
            wanted = PARENB | PARODD;
            break;
        case prEven:
            wanted = PARENB;
            break;
        // CMSPAR makes the parity bit constant: 1 with PARODD, 0 without it. A CMSPAR left over
        // from space would therefore turn even back into space.
        case prMark:
            wanted = PARENB | PARODD | CMSPAR;
            break;
        case prSpace:
            wanted = PARENB | CMSPAR;
            break;
        }
        // Read afresh after every pick, so a wrong intermediate step fails too, not just the last
        // one.
        termios tio{};
        QCOMPARE(::tcgetattr(int(serial->handle()), &tio), 0);
        const QByteArray step = parityBitsName(TParityBits(pick)).toLatin1();
        // A pseudo-terminal turns PARENB off whatever is asked, and keeps the other two.
        QVERIFY2((tio.c_cflag & (PARODD | CMSPAR)) == (wanted & (PARODD | CMSPAR)), step.constData());
        // Checked in one direction only: PARENB may be missing when asked for, but it must not be
        // set for prNone.
        if (tio.c_cflag & PARENB) QVERIFY2(wanted & PARENB, step.constData());
    }
}

QTEST_MAIN(TestComPortLine)
#include "tst_comport_line.moc"
