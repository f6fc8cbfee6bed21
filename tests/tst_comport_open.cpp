// TComPort opening and closing over pty pairs: failures, RTS, a port changed while open, a lost device.

#include "comport/comport_p.h"
#include "comportrig.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

class TestComPortOpen : public QObject {
    Q_OBJECT
private slots:
    void openMissingPort_data();
    void openMissingPort();
    void openPortInUse();
    void openFailureCodes_data();
    void openFailureCodes();
    void openWhatIsNoPortReportsSystemCode_data();
    void openWhatIsNoPortReportsSystemCode();
    void openCloseTwice();
    void rts();
    void portChangeWhileOpenReopens();
    void portChangeToMissingPortCloses();
    void portChangeWhileClosedOnlyRecords();
    void deviceLoss();
    void deviceLossDeliversQueuedBytesFirst_data();
    void deviceLossDeliversQueuedBytesFirst();
    void portChangeFromReceiverOfLostDevice();
    void reopenWhileFarEndWrites_data();
    void reopenWhileFarEndWrites();
};

void TestComPortOpen::openMissingPort_data() {
    QTest::addColumn<QString>("name");
    const qint64 pid = QCoreApplication::applicationPid();
    QTest::newRow("path") << QStringLiteral("/nonexistent-dir-h4/ttyX%1").arg(pid);
    QTest::newRow("device name") << QStringLiteral("ttyNoSuchDeviceH4_%1").arg(pid);
}

void TestComPortOpen::openMissingPort() {
    QFETCH(QString, name);
    TComPort port;
    port.setPort(name);
    QSignalSpy changed(&port, &TComPort::connectedChanged);
    QString message;
    QCOMPARE(comPortError([&] { port.open(); }, &message), 1);
    QCOMPARE(message, QStringLiteral("Unable to open com port (win error code: 2)"));
    QVERIFY(!port.connected());
    QCOMPARE(changed.count(), 0);
    // Still closed: the port operations that need it refuse.
    QCOMPARE(comPortError([&] { port.setRTS(true); }), 12);
}

void TestComPortOpen::openPortInUse() {
    OpenLink link;
    QVERIFY(link.start());
    TComPort second;
    second.setPort(link.pty.a());
    QString message;
    QCOMPARE(comPortError([&] { second.open(); }, &message), 1);
    // In use (EBUSY), from the lock or the exclusive open that refused it, not a stale errno.
    QCOMPARE(message, QStringLiteral("Unable to open com port (win error code: %1)").arg(EBUSY));
    QVERIFY(!second.connected());
    QVERIFY(link.port.connected());
    // Once the holder lets go, the port opens.
    link.port.close();
    second.open();
    QVERIFY(second.connected());
}

void TestComPortOpen::openFailureCodes_data() {
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("code");
    QTest::newRow("lock held elsewhere")
        << int(QSerialPort::PermissionError) << QSerialPort::tr("Permission error while locking the device")
        << EBUSY;
    QTest::newRow("device refused") << int(QSerialPort::PermissionError) << qt_error_string(EACCES) << EACCES;
    QTest::newRow("device busy") << int(QSerialPort::PermissionError) << qt_error_string(EBUSY) << EBUSY;
    QTest::newRow("device gone") << int(QSerialPort::DeviceNotFoundError) << qt_error_string(ENOENT)
                                 << ENOENT;
    QTest::newRow("unknown text: the category") << int(QSerialPort::OpenError) << "something else" << EBUSY;
}

void TestComPortOpen::openFailureCodes() {
    QFETCH(int, error);
    QFETCH(QString, text);
    QFETCH(int, code);
    QCOMPARE(ComPortDetail::openFailureCode(QSerialPort::SerialPortError(error), text), code);
}

void TestComPortOpen::openWhatIsNoPortReportsSystemCode_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("code");
    QTest::newRow("folder") << "folder" << EISDIR;
    QTest::newRow("plain file") << "file" << ENOTTY;
    QTest::newRow("missing") << "missing" << ENOENT;
}

void TestComPortOpen::openWhatIsNoPortReportsSystemCode() {
    QFETCH(QString, kind);
    QFETCH(int, code);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString path = dir.filePath(QStringLiteral("missing"));
    if (kind == QLatin1String("folder")) {
        path = dir.path();
    } else if (kind == QLatin1String("file")) {
        path = dir.filePath(QStringLiteral("plain"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    TComPort port;
    port.setPort(path);
    try {
        port.open();
        QFAIL("opened");
    } catch (const EComPort& e) {
        QCOMPARE(e.errorNumber(), 1);
        QCOMPARE(e.systemCode(), code);
        QCOMPARE(e.message(), QStringLiteral("Unable to open com port (win error code: %1)").arg(code));
    }
    QVERIFY(!port.connected());
}

void TestComPortOpen::openCloseTwice() {
    PtyPair pty;
    QVERIFY(pty.isValid());
    TComPort port;
    port.setPort(pty.a());
    QSignalSpy changed(&port, &TComPort::connectedChanged);
    for (int round = 0; round < 2; ++round) {
        port.open();
        QVERIFY(port.connected());
        port.open(); // already open: nothing
        port.close();
        QVERIFY(!port.connected());
        port.close(); // already closed: nothing
    }
    QCOMPARE(changed.count(), 4);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(changed.at(i).at(0).toBool(), i % 2 == 0);
    // The device was released: another opener gets it.
    TComPort other;
    other.setPort(pty.a());
    other.open();
    QVERIFY(other.connected());
}

void TestComPortOpen::rts() {
    TComPort closed;
    QString message;
    QCOMPARE(comPortError([&] { closed.setRTS(false); }, &message), 12);
    QVERIFY2(message.startsWith(QStringLiteral("EscapeCommFunction function failed (win error code: ")),
             qPrintable(message));
    QCOMPARE(comPortError([&] { closed.setRTS(true); }), 12);

    // A pseudo-terminal has no modem lines: raising and dropping RTS succeed as no-ops.
    OpenLink link;
    QVERIFY(link.start());
    link.port.setRTS(true);
    link.port.setRTS(false);
    link.port.setRTS(true);
    QVERIFY(link.port.connected());
}

void TestComPortOpen::portChangeWhileOpenReopens() {
    OpenLink first;
    QVERIFY(first.start());
    PtyPair second;
    QVERIFY(second.isValid());
    const int secondFar = PtyPair::openRaw(second.b());
    QVERIFY(secondFar >= 0);
    QSignalSpy changed(&first.port, &TComPort::connectedChanged);

    first.port.setPort(second.a());
    QVERIFY(first.port.connected());
    QCOMPARE(first.port.port(), second.a());
    QCOMPARE(changed.count(), 2);
    QCOMPARE(changed.at(0).at(0).toBool(), false);
    QCOMPARE(changed.at(1).at(0).toBool(), true);

    first.port.writeBytes("new");
    QCOMPARE(PtyPair::readSome(secondFar, 3), QByteArray("new"));
    // The old device was let go.
    TComPort other;
    other.setPort(first.pty.a());
    other.open();
    QVERIFY(other.connected());
    ::close(secondFar);
}

void TestComPortOpen::portChangeToMissingPortCloses() {
    OpenLink link;
    QVERIFY(link.start());
    QSignalSpy changed(&link.port, &TComPort::connectedChanged);
    const QString missing = link.pty.dir() + QStringLiteral("/missing");
    QString message;
    QCOMPARE(comPortError([&] { link.port.setPort(missing); }, &message), 1);
    QCOMPARE(message, QStringLiteral("Unable to open com port (win error code: 2)"));
    QVERIFY(!link.port.connected());
    QCOMPARE(link.port.port(), missing);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toBool(), false);
    // Back to a good port opens again.
    link.port.setPort(link.pty.a());
    link.port.open();
    QVERIFY(link.port.connected());
}

void TestComPortOpen::portChangeWhileClosedOnlyRecords() {
    TComPort port;
    QSignalSpy changed(&port, &TComPort::connectedChanged);
    port.setPort(QStringLiteral("/nonexistent-dir-h4/ttyY"));
    QCOMPARE(port.port(), QStringLiteral("/nonexistent-dir-h4/ttyY"));
    QVERIFY(!port.connected());
    QCOMPARE(changed.count(), 0);
}

void TestComPortOpen::deviceLoss() {
    OpenLink link;
    QVERIFY(link.start());
    QSignalSpy lost(&link.port, &TComPort::deviceLost);
    QSignalSpy changed(&link.port, &TComPort::connectedChanged);
    QSignalSpy rx(&link.port, &TComPort::rxChar);
    ::close(link.far);
    link.far = -1;
    link.pty.unplug();

    QTRY_COMPARE(lost.count(), 1);
    QVERIFY(!link.port.connected());
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toBool(), false);
    const QString message = lost.at(0).at(0).toString();
    QVERIFY2(message.contains(link.pty.a()) && message.contains(QStringLiteral("disconnected")),
             qPrintable(message));

    // Nothing keeps firing once the device is gone.
    turnEventLoop();
    QCOMPARE(lost.count(), 1);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(rx.count(), 0);
    link.port.close(); // already closed: nothing
    QCOMPARE(changed.count(), 1);
    QCOMPARE(comPortError([&] { link.port.open(); }), 1);
}

void TestComPortOpen::deviceLossDeliversQueuedBytesFirst_data() {
    QTest::addColumn<int>("piece"); // most bytes the receiver takes per event
    QTest::newRow("receiver takes all") << 0;
    QTest::newRow("receiver takes one buffer per event") << 4096;
}

void TestComPortOpen::deviceLossDeliversQueuedBytesFirst() {
    QFETCH(int, piece);
    OpenLink link;
    QVERIFY(link.start());
    QByteArray received;
    qint64 receivedAtLoss = -1;
    int eventsAfterLoss = 0;
    connect(&link.port, &TComPort::rxChar, this, [&](int) {
        if (receivedAtLoss >= 0) ++eventsAfterLoss;
        if (piece == 0) {
            received += drain(link.port);
            return;
        }
        char buffer[4096];
        const qint64 n = link.port.read(buffer, std::min<qint64>(link.port.inputCount(), piece));
        received.append(buffer, n);
    });
    connect(&link.port, &TComPort::deviceLost, this, [&] { receivedAtLoss = received.size(); });

    // Everything waits in the port's queue, with its notifications unprocessed, when the
    // device goes away.
    const QByteArray sent = pattern(100000);
    QVERIFY(PtyPair::writeAll(link.far, sent));
    QVERIFY(waitQueued(link.port, sent.size()));
    ::close(link.far);
    link.far = -1;
    link.pty.unplug();

    QTRY_VERIFY_WITH_TIMEOUT(receivedAtLoss >= 0, 10000);
    QCOMPARE(receivedAtLoss, qint64(sent.size()));
    QCOMPARE(received, sent);
    QCOMPARE(eventsAfterLoss, 0);
    QVERIFY(!link.port.connected());
}

void TestComPortOpen::portChangeFromReceiverOfLostDevice() {
    // The receiver of the lost device's last bytes switches to another port (as a user
    // could from a dialog shown there); the loss must not close the new connection.
    PtyPair first;
    PtyPair second;
    QVERIFY(first.isValid() && second.isValid());
    const int watch = PtyPair::openRaw(first.a()); // sees the hangup; never reads
    QVERIFY(watch >= 0);
    TComPort port;
    port.setPort(first.a());
    port.open();
    const int far = PtyPair::openRaw(first.b());
    QVERIFY(far >= 0);
    QSignalSpy lost(&port, &TComPort::deviceLost);
    QByteArray received;
    connect(&port, &TComPort::rxChar, this, [&](int) {
        received += drain(port);
        if (port.port() == first.a()) port.setPort(second.a());
    });

    QVERIFY(PtyPair::writeAll(far, "abc"));
    QVERIFY(waitQueued(port, 3));
    ::close(far);
    first.unplug();
    QVERIFY(waitHangup(watch));
    // The reader thread notes the hangup too, before any event runs.
    QDeadlineTimer noted(10000);
    while (!port.lineHungUp() && !noted.hasExpired())
        QThread::msleep(1);
    QVERIFY(port.lineHungUp());
    QTRY_COMPARE(received, QByteArray("abc"));
    QCoreApplication::processEvents();

    QVERIFY(port.connected());
    QCOMPARE(port.port(), second.a());
    QCOMPARE(lost.count(), 0);
    const int secondFar = PtyPair::openRaw(second.b());
    QVERIFY(secondFar >= 0);
    QVERIFY(PtyPair::writeAll(secondFar, "new"));
    QTRY_COMPARE(received, QByteArray("abcnew"));
    QVERIFY(port.connected());
    ::close(secondFar);
    ::close(watch);
}

void TestComPortOpen::reopenWhileFarEndWrites_data() {
    QTest::addColumn<bool>("byPortChange");
    QTest::newRow("close and open") << false;
    QTest::newRow("port change") << true;
}

void TestComPortOpen::reopenWhileFarEndWrites() {
    QFETCH(bool, byPortChange);
    PtyPair pairs[2];
    QVERIFY(pairs[0].isValid() && pairs[1].isValid());
    // Kept open so that socat keeps the cable up while our end is closed; they never read.
    const int holders[2] = {PtyPair::openRaw(pairs[0].a()), PtyPair::openRaw(pairs[1].a())};
    const int fars[2] = {PtyPair::openRaw(pairs[0].b()), PtyPair::openRaw(pairs[1].b())};
    for (int fd : {holders[0], holders[1], fars[0], fars[1]})
        QVERIFY(fd >= 0);

    TComPort port;
    port.setPort(pairs[0].a());
    qint64 session = 0; // bytes of the current connection
    unsigned char last = 0;
    bool receivedWhileClosed = false;
    bool brokenSequence = false;
    connect(&port, &TComPort::rxChar, this, [&](int count) {
        if (!port.connected() || count < 1) receivedWhileClosed = true;
        // Only what the event reports: with a writer that never pauses, draining until the
        // queue is empty could go on for ever.
        unsigned char buffer[4096];
        for (qint64 left = count; left > 0;) {
            const qint64 n = port.read(buffer, std::min<qint64>(left, sizeof buffer));
            if (n <= 0) break;
            // Within one connection the counter runs on without a gap; a fresh connection
            // may start anywhere, as bytes that waited at opening or closing are not kept.
            for (qint64 i = 0; i < n; ++i) {
                if (session > 0 && (unsigned char)(last + 1) != buffer[i]) brokenSequence = true;
                last = buffer[i];
                ++session;
            }
            left -= n;
        }
    });

    {
        CounterWriter writers[2] = {CounterWriter(fars[0]), CounterWriter(fars[1])};
        constexpr int Rounds = 25;
        for (int round = 0; round < Rounds; ++round) {
            if (byPortChange && port.connected())
                port.setPort(pairs[round % 2].a());
            else
                port.open();
            QVERIFY(port.connected());
            // A port change first hands over the old connection's last bytes; the new one's
            // come in later events.
            session = 0;
            QTRY_VERIFY_WITH_TIMEOUT(session >= 1000, 10000);
            if (!byPortChange || round == Rounds - 1) port.close();
            QVERIFY2(!brokenSequence, qPrintable(QStringLiteral("round %1").arg(round)));
            QVERIFY(!receivedWhileClosed);
        }
        QVERIFY(!port.connected());
        // Notifications still queued for the closed port raise nothing.
        const qint64 atClose = session;
        QCoreApplication::processEvents();
        QCOMPARE(session, atClose);
        QVERIFY(writers[0].written() > 0 && writers[1].written() > 0);
    }
    QVERIFY(!receivedWhileClosed);
    for (int fd : {holders[0], holders[1], fars[0], fars[1]})
        ::close(fd);
}

QTEST_MAIN(TestComPortOpen)
#include "tst_comport_open.moc"
