// TComPort and TComComboBox over real pseudo-terminal pairs.

#include "comport/comport.h"
#include "comport/comport_p.h"
#include "comport/widget/comcombobox.h"
#include "ptypair.h"
#include "scriptedui.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <termios.h>
#include <unistd.h>

namespace {

// One side of a pty pair opened by a TComPort, the other as a raw fd.
struct OpenLink {
    // Members are destroyed in reverse order, so the port goes before the pair it is connected to.
    // The descriptor is closed earlier still, in the destructor's body.
    PtyPair pty;
    TComPort port;
    // -1 means not open. A test that closes this end itself must set it back to -1, or the
    // destructor would close the same number a second time.
    int far = -1;

    // False means that the pair could not be made or its far end not opened. A failure of the port
    // itself comes out as an EComPort exception instead.
    bool start() {
        if (!pty.isValid()) return false;
        port.setPort(pty.a());
        port.open();
        far = PtyPair::openRaw(pty.b());
        return far >= 0;
    }
    ~OpenLink() {
        if (far >= 0) ::close(far);
    }
};

// The i / 251 term shifts the values by one every 251 bytes, so the data does not repeat with a
// period of 256. Byte 0 is 0, byte 256 is 1 and byte 4096 is 16, which makes a lost or doubled
// buffer of 4096 bytes visible.
QByteArray pattern(int size) {
    QByteArray data(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        data[i] = char((i * 7 + i / 251) & 0xff);
    return data;
}

// Reads everything waiting in pieces of at most 4096 bytes, as the receiver does.
QByteArray drain(TComPort& port) {
    QByteArray out;
    char buffer[4096];
    // The count is asked for again after each piece, so bytes that arrive meanwhile are taken too.
    // The break on a read of nothing keeps the loop from spinning. On a closed port inputCount()
    // throws, so this may be called only while connected.
    while (qint64 waiting = port.inputCount()) {
        const qint64 n = port.read(buffer, std::min<qint64>(waiting, sizeof buffer));
        if (n <= 0) break;
        out.append(buffer, n);
    }
    return out;
}

// Turns the exception into its error number so that a test can compare it, with 0 for no
// exception. `message` is written only on failure, and exceptions of other types pass through.
int comPortError(const std::function<void()>& body, QString* message = nullptr) {
    try {
        body();
    } catch (const EComPort& e) {
        if (message) *message = e.message();
        return e.errorNumber();
    }
    return 0;
}

// Waits without processing events, so notifications of the port stay queued meanwhile.
bool waitQueued(TComPort& port, qint64 count, int timeoutMs = 10000) {
    // Sleeping instead of running the event loop works because the port fetches bytes on a reader
    // thread of its own. The result is true only for exactly `count` bytes; more than that is a
    // failure too.
    QDeadlineTimer deadline(timeoutMs);
    while (port.inputCount() < count && !deadline.hasExpired())
        QThread::msleep(5);
    return port.inputCount() == count;
}

// Waits without processing events until the pty behind `fd` reports its hangup.
bool waitHangup(int fd, int timeoutMs = 10000) {
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        // poll() reports a hangup or an error even though only POLLIN is asked for. The 20 ms
        // limit lets the loop look at its deadline again when nothing happens.
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 20) > 0 && (p.revents & (POLLHUP | POLLERR))) return true;
    }
    return false;
}

} // namespace

// The port's reader thread puts incoming bytes into a queue, and rxChar is then raised on the
// test's thread from the event loop. The tests use this split: the QTRY macros run the loop and
// let events through, while plain sleeping loops let bytes pile up undelivered. Each test makes
// its own port, and its own pairs where it needs a line.
class TestComPort : public QObject {
    Q_OBJECT
private slots:
    void designSettings();
    void enumerationNames_data();
    void enumerationNames();
    void unknownEnumerationNames_data();
    void unknownEnumerationNames();
    void baudRateValues();
    void errorMessages_data();
    void errorMessages();

    void openMissingPort_data();
    void openMissingPort();
    void openPortInUse();
    void openFailureCodes_data();
    void openFailureCodes();
    void openWhatIsNoPortReportsSystemCode_data();
    void openWhatIsNoPortReportsSystemCode();
    void openCloseTwice();
    void rts();

    void receiveEventsInOrder_data();
    void receiveEventsInOrder();
    void moreThanOneBufferWaiting();
    void backlogArrivesInBoundedEvents();
    void receiveEventsContinueInsideNestedLoop();
    void readAndCountWhenClosed();
    void closeDeliversFetchedBytesFirst();

    void writeDeliversBytes_data();
    void writeDeliversBytes();
    void emptyWriteWritesNothing();
    void timedOutWriteLeavesNothingBehind();
    void writeWhenClosed();

    void lineSettingsWhileOpen_data();
    void lineSettingsWhileOpen();
    void parityFlagsFollowEachPick_data();
    void parityFlagsFollowEachPick();
    void portChangeWhileOpenReopens();
    void portChangeToMissingPortCloses();
    void portChangeWhileClosedOnlyRecords();

    void deviceLoss();
    void deviceLossDeliversQueuedBytesFirst_data();
    void deviceLossDeliversQueuedBytesFirst();
    void portChangeFromReceiverOfLostDevice();
    void reopenWhileFarEndWrites_data();
    void reopenWhileFarEndWrites();

    void sortPortNames();
    void enumeratePortsIsSorted();
    void enumeratePortsListsPtyLinksInFolder();

    void comboItems_data();
    void comboItems();
    void comboSelectsCurrentValue();
    void comboUserPickApplies_data();
    void comboUserPickApplies();
    void comboWithoutAutoApply();
    void comboQuietSelection();
    void comboPortPick();
    void comboShowsPortInUse();
    void comboPortToolTipIsFullPath();
    void comboFitsEntriesInItsFont_data();
    void comboFitsEntriesInItsFont();
    void comboErrorGoesToErrorDisplay();
};

// These are the settings of a port nobody has touched. The selector tests below build on them, for
// instance on 9600 being the selected rate.
void TestComPort::designSettings() {
    TComPort port;
    QCOMPARE(port.port(), QStringLiteral("COM1"));
    QCOMPARE(port.baudRate(), br9600);
    QCOMPARE(port.customBaudRate(), 9600);
    QCOMPARE(port.dataBits(), dbEight);
    QCOMPARE(port.parity().Bits, prNone);
    QVERIFY(!port.parity().Check);
    QVERIFY(!port.parity().Replace);
    QCOMPARE(port.parity().ReplaceChar, uint8_t(0));
    QCOMPARE(port.stopBits(), sbOneStopBit);
    QVERIFY(!port.connected());
}

void TestComPort::enumerationNames_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("name");
    const char* rates[] = {"brCustom", "br110",    "br300",    "br600",   "br1200",  "br2400",
                           "br4800",   "br9600",   "br14400",  "br19200", "br38400", "br56000",
                           "br57600",  "br115200", "br128000", "br256000"};
    // The index serves as the enumerator's value, so each array must list its names in the order
    // of the enumeration: br9600 is entry 7 and has the value 7.
    for (int i = 0; i < 16; ++i)
        QTest::addRow("%s", rates[i]) << "baud" << i << rates[i];
    const char* bits[] = {"dbFive", "dbSix", "dbSeven", "dbEight"};
    for (int i = 0; i < 4; ++i)
        QTest::addRow("%s", bits[i]) << "data" << i << bits[i];
    const char* parities[] = {"prNone", "prOdd", "prEven", "prMark", "prSpace"};
    for (int i = 0; i < 5; ++i)
        QTest::addRow("%s", parities[i]) << "parity" << i << parities[i];
    const char* stops[] = {"sbOneStopBit", "sbOne5StopBits", "sbTwoStopBits"};
    for (int i = 0; i < 3; ++i)
        QTest::addRow("%s", stops[i]) << "stop" << i << stops[i];
}

void TestComPort::enumerationNames() {
    QFETCH(QString, kind);
    QFETCH(int, value);
    QFETCH(QString, name);
    if (kind == "baud") {
        QCOMPARE(baudRateName(TBaudRate(value)), name);
        // The result starts at a fixed value, so a lookup that reports success without writing
        // fails in each row but the one for that very value. The other three kinds do the same.
        TBaudRate back = br110;
        QVERIFY(baudRateFromName(name, &back));
        QCOMPARE(int(back), value);
    } else if (kind == "data") {
        QCOMPARE(dataBitsName(TDataBits(value)), name);
        TDataBits back = dbFive;
        QVERIFY(dataBitsFromName(name, &back));
        QCOMPARE(int(back), value);
    } else if (kind == "parity") {
        QCOMPARE(parityBitsName(TParityBits(value)), name);
        TParityBits back = prOdd;
        QVERIFY(parityBitsFromName(name, &back));
        QCOMPARE(int(back), value);
    } else {
        QCOMPARE(stopBitsName(TStopBits(value)), name);
        TStopBits back = sbOne5StopBits;
        QVERIFY(stopBitsFromName(name, &back));
        QCOMPARE(int(back), value);
    }
}

// "dbEight" is a valid name, but of another enumeration, and the lookups for rates, parity and
// stop bits must refuse it. The trailing space shows that names are matched without trimming.
void TestComPort::unknownEnumerationNames_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("empty") << "";
    QTest::newRow("number") << "9600";
    QTest::newRow("unlisted rate") << "br9601";
    QTest::newRow("other enumeration") << "dbEight";
    QTest::newRow("trailing space") << "br9600 ";
}

void TestComPort::unknownEnumerationNames() {
    QFETCH(QString, name);
    TBaudRate rate = br4800;
    QVERIFY(!baudRateFromName(name, &rate));
    QCOMPARE(rate, br4800); // untouched on failure
    TParityBits parity = prMark;
    QVERIFY(!parityBitsFromName(name, &parity));
    QCOMPARE(parity, prMark);
    TStopBits stop = sbTwoStopBits;
    QVERIFY(!stopBitsFromName(name, &stop));
    TDataBits bits = dbSix;
    // The row "dbEight" would be a correct name here, so an x is appended to make it unknown. The
    // empty row is replaced by db8 rather than becoming a lone x.
    QVERIFY(!dataBitsFromName(name.isEmpty() ? QStringLiteral("db8") : name + "x", &bits));
    QCOMPARE(bits, dbSix);
}

// The second argument is the custom rate and counts only with brCustom. For the listed rates it is
// ignored: br14400 gives 14400 although 9600 is passed.
void TestComPort::baudRateValues() {
    QCOMPARE(baudRateValue(brCustom, 9600), 9600);
    QCOMPARE(baudRateValue(brCustom, 31250), 31250);
    QCOMPARE(baudRateValue(br110, 9600), 110);
    QCOMPARE(baudRateValue(br14400, 9600), 14400);
    QCOMPARE(baudRateValue(br56000, 9600), 56000);
    QCOMPARE(baudRateValue(br256000, 9600), 256000);
}

// The number selects the text and the system code is appended in decimal, with its sign. The
// wording is not uniform: number 8 has no "function" in it, so the texts cannot be built from one
// template with a name put in.
void TestComPort::errorMessages_data() {
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::newRow("1") << 1 << 2 << "Unable to open com port (win error code: 2)";
    QTest::newRow("2") << 2 << 5 << "WriteFile function failed (win error code: 5)";
    QTest::newRow("3") << 3 << 0 << "ReadFile function failed (win error code: 0)";
    QTest::newRow("5") << 5 << 1 << "PurgeComm function failed (win error code: 1)";
    QTest::newRow("7") << 7 << 22 << "SetCommState function failed (win error code: 22)";
    QTest::newRow("8") << 8 << 3 << "SetCommTimeouts failed (win error code: 3)";
    QTest::newRow("9") << 9 << 4 << "SetupComm function failed (win error code: 4)";
    QTest::newRow("10") << 10 << 6 << "ClearCommError function failed (win error code: 6)";
    QTest::newRow("12") << 12 << 9 << "EscapeCommFunction function failed (win error code: 9)";
    QTest::newRow("23") << 23 << -1 << "Registry error (win error code: -1)";
}

void TestComPort::errorMessages() {
    QFETCH(int, number);
    QFETCH(int, code);
    QFETCH(QString, message);
    const EComPort e(number, code);
    QCOMPARE(e.message(), message);
    QCOMPARE(e.errorNumber(), number);
    QCOMPARE(e.systemCode(), code);
}

void TestComPort::openMissingPort_data() {
    QTest::addColumn<QString>("name");
    // The process id makes it most unlikely that a device or folder of that name exists. One row
    // is a full path, the other a bare device name; both must end in the same message.
    const qint64 pid = QCoreApplication::applicationPid();
    QTest::newRow("path") << QStringLiteral("/nonexistent-dir-h4/ttyX%1").arg(pid);
    QTest::newRow("device name") << QStringLiteral("ttyNoSuchDeviceH4_%1").arg(pid);
}

void TestComPort::openMissingPort() {
    QFETCH(QString, name);
    TComPort port;
    port.setPort(name);
    QSignalSpy changed(&port, &TComPort::connectedChanged);
    QString message;
    QCOMPARE(comPortError([&] { port.open(); }, &message), 1);
    QCOMPARE(message, QStringLiteral("Unable to open com port (win error code: 2)"));
    QVERIFY(!port.connected());
    // A failed opening leaves the state as it was, so listeners hear nothing, not even a short
    // change to connected and back.
    QCOMPARE(changed.count(), 0);
    // Still closed: the port operations that need it refuse.
    QCOMPARE(comPortError([&] { port.setRTS(true); }), 12);
}

void TestComPort::openPortInUse() {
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
    // This succeeds only if close() gave up both the lock and the device before it returned, as
    // nothing waits in between.
    second.open();
    QVERIFY(second.connected());
}

// The error category alone is too coarse, as one PermissionError stands for a held lock, a refused
// device and a busy one. The text decides first, and the category serves only when the text is
// unknown. The expected texts come from tr() and qt_error_string(), so they match in whatever
// language the test runs.
void TestComPort::openFailureCodes_data() {
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("code");
    QTest::newRow("lock held elsewhere") << int(QSerialPort::PermissionError)
                                         << QSerialPort::tr("Permission error while locking the device") << EBUSY;
    QTest::newRow("device refused") << int(QSerialPort::PermissionError) << qt_error_string(EACCES) << EACCES;
    QTest::newRow("device busy") << int(QSerialPort::PermissionError) << qt_error_string(EBUSY) << EBUSY;
    QTest::newRow("device gone") << int(QSerialPort::DeviceNotFoundError) << qt_error_string(ENOENT) << ENOENT;
    QTest::newRow("unknown text: the category") << int(QSerialPort::OpenError) << "something else" << EBUSY;
}

void TestComPort::openFailureCodes() {
    QFETCH(int, error);
    QFETCH(QString, text);
    QFETCH(int, code);
    QCOMPARE(ComPortDetail::openFailureCode(QSerialPort::SerialPortError(error), text), code);
}

void TestComPort::openCloseTwice() {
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
    // Two rounds with one opening and one closing each make four signals, true at the even places
    // and false at the odd ones. The repeated open() and close() calls in each round add none.
    QCOMPARE(changed.count(), 4);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(changed.at(i).at(0).toBool(), i % 2 == 0);
    // The device was released: another opener gets it.
    TComPort other;
    other.setPort(pty.a());
    other.open();
    QVERIFY(other.connected());
}

void TestComPort::rts() {
    TComPort closed;
    QString message;
    // Lowering the line is refused as well as raising it. The system code is left out of the
    // comparison; only the text before it is checked.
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

void TestComPort::receiveEventsInOrder_data() {
    QTest::addColumn<QList<int>>("chunks");
    QTest::newRow("5 1 12") << QList<int>{5, 1, 12};
    QTest::newRow("single byte") << QList<int>{1};
    QTest::newRow("growing") << QList<int>{1, 2, 3, 100, 1000, 4096};
}

void TestComPort::receiveEventsInOrder() {
    QFETCH(QList<int>, chunks);
    OpenLink link;
    QVERIFY(link.start());
    QByteArray received;
    QList<int> counts;
    connect(&link.port, &TComPort::rxChar, this, [&](int count) {
        counts << count;
        received += drain(link.port);
    });
    QByteArray sent;
    for (int size : chunks) {
        // Each chunk is the next part of one running sequence: for 5, 1, 12 these are bytes 0 to
        // 4, byte 5 and bytes 6 to 17. All chunks joined thus equal pattern(18), and swapped
        // chunks would show.
        const QByteArray chunk = pattern(size + sent.size()).mid(sent.size());
        sent += chunk;
        QVERIFY(PtyPair::writeAll(link.far, chunk));
        // Waiting here keeps the next chunk from being merged into the event of this one. A chunk
        // may still be split over several events, so the count of events below is only a lower
        // bound.
        QTRY_COMPARE(received.size(), sent.size());
    }
    QCOMPARE(received, sent);
    QVERIFY(counts.size() >= chunks.size());
    for (int c : counts)
        QVERIFY2(c >= 1, qPrintable(QString::number(c)));
}

void TestComPort::moreThanOneBufferWaiting() {
    OpenLink link;
    QVERIFY(link.start());
    int lastCount = 0;
    // The handler leaves the bytes where they are. The count it gets is what waits in total, not
    // what is new since the last event, so it climbs to 10000 however the bytes were split on
    // their way.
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
    // 10000 bytes read through a 4096-byte buffer come as two full pieces and a rest of 1808. No
    // piece is cut short while enough bytes wait.
    QCOMPARE(pieces, (QList<qint64>{4096, 4096, 1808}));
    QCOMPARE(received, sent);
}

void TestComPort::backlogArrivesInBoundedEvents() {
    OpenLink link;
    QVERIFY(link.start());
    // Four full events and a remainder, so the backlog cannot fit into fewer than five events.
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
    // fetchedCount() tells all that the reader thread has queued, whereas inputCount() stops at
    // the limit for one event. Code that wants the real size of the backlog must ask the former.
    QCOMPARE(link.port.inputCount(), TComPort::ReceiveEventLimit);

    QByteArray received;
    QList<int> counts;
    int loopTurns = 0;
    int turnsAtLastEvent = -1;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&] { ++loopTurns; });
    // A timer with interval 0 fires about once per turn of the event loop, so its count measures
    // how often other work got a chance to run.
    ticker.start(0);
    connect(&link.port, &TComPort::rxChar, this, [&](int count) {
        turnsAtLastEvent = loopTurns;
        counts << count;
        char buffer[4096];
        // Exactly the reported count is read. Each read has to give something, since an event may
        // not announce more bytes than can be taken at once.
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

void TestComPort::receiveEventsContinueInsideNestedLoop() {
    // A receiver may show a modal dialog from its handler; bytes must keep arriving under it.
    OpenLink link;
    QVERIFY(link.start());
    QByteArray received;
    int depth = 0;
    int nestedEvents = 0;
    QEventLoop nested;
    // The first event drains "first" and enters the nested loop, where the zero timer writes
    // "second". Its event calls this handler again with depth 1, which takes the bytes and ends
    // the loop. The port must therefore allow rxChar to be raised while an earlier rxChar is still
    // being handled.
    connect(&link.port, &TComPort::rxChar, this, [&](int) {
        received += drain(link.port);
        if (depth > 0) {
            ++nestedEvents;
            nested.quit();
            return;
        }
        ++depth;
        QTimer::singleShot(0, [&] { PtyPair::writeAll(link.far, "second"); });
        // The timer is tied to `nested`, so it is dropped together with the loop object if the
        // test ends first.
        QTimer::singleShot(10000, &nested, &QEventLoop::quit); // safety net only
        nested.exec();
        --depth;
    });
    QVERIFY(PtyPair::writeAll(link.far, "first"));
    QTRY_COMPARE(received, QByteArray("firstsecond"));
    // Exactly one event inside the nested loop shows that the bytes came there, and not after the
    // outer handler had returned.
    QCOMPARE(nestedEvents, 1);
}

void TestComPort::readAndCountWhenClosed() {
    TComPort port;
    char buffer[8];
    // Both calls throw on a closed port instead of returning 0, with the number of the operation
    // that was refused: 3 for reading and 10 for counting.
    QCOMPARE(comPortError([&] { port.read(buffer, sizeof buffer); }), 3);
    QCOMPARE(comPortError([&] { port.inputCount(); }), 10);
}

void TestComPort::writeDeliversBytes_data() {
    QTest::addColumn<int>("size");
    QTest::newRow("1") << 1;
    QTest::newRow("100") << 100;
    QTest::newRow("above OutputSize") << 3000;
}

void TestComPort::writeDeliversBytes() {
    QFETCH(int, size);
    OpenLink link;
    QVERIFY(link.start());
    const QByteArray data = pattern(size);
    // The second round below would show bytes left over or lost by the first, as the far end must
    // then read exactly the same data again.
    link.port.writeBytes(data);
    QCOMPARE(PtyPair::readSome(link.far, size), data);
    // The same bytes can go out again.
    link.port.writeBytes(data);
    QCOMPARE(PtyPair::readSome(link.far, size), data);
}

void TestComPort::emptyWriteWritesNothing() {
    OpenLink link;
    QVERIFY(link.start());
    link.port.writeBytes(QByteArray());
    link.port.writeBytes("Z");
    // Anything written by the empty call would arrive before the marker.
    QCOMPARE(PtyPair::readThrough(link.far, "Z"), QByteArray("Z"));
}

void TestComPort::writeWhenClosed() {
    TComPort port;
    // The check for empty data comes before the check for an open port, so this call returns
    // quietly where the one with "abc" throws number 2.
    port.writeBytes(QByteArray()); // nothing to do, so nothing fails
    QString message;
    QCOMPARE(comPortError([&] { port.writeBytes("abc"); }, &message), 2);
    QVERIFY(message.startsWith(QStringLiteral("WriteFile function failed (win error code: ")));
}

void TestComPort::lineSettingsWhileOpen_data() {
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

void TestComPort::lineSettingsWhileOpen() {
    QFETCH(int, baud);
    QFETCH(int, dataBits);
    QFETCH(int, parity);
    QFETCH(int, stopBits);
    OpenLink link;
    QVERIFY(link.start());
    // The spy is set up after the opening, so any signal it catches comes from a change of
    // settings. None is expected: the settings apply to the open device without a reopening.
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
    // The far end's bytes must arrive after the reopening too, so the stored framing may not stop
    // the receiving side either.
    QTRY_COMPARE(link.port.inputCount(), qint64(2));
}

void TestComPort::parityFlagsFollowEachPick_data() {
    QTest::addColumn<QList<int>>("picks");
    QTest::newRow("space, even") << QList<int>{prSpace, prEven};
    QTest::newRow("mark, odd") << QList<int>{prMark, prOdd};
    QTest::newRow("mark, none") << QList<int>{prMark, prNone};
    QTest::newRow("space, none") << QList<int>{prSpace, prNone};
    QTest::newRow("odd, even") << QList<int>{prOdd, prEven};
    QTest::newRow("mark, space, odd, mark, even") << QList<int>{prMark, prSpace, prOdd, prMark, prEven};
}

void TestComPort::parityFlagsFollowEachPick() {
    // Each choice sets all three parity flags; what an earlier one set must not stay behind.
    QFETCH(QList<int>, picks);
    OpenLink link;
    QVERIFY(link.start());
    // The flags are read from the device itself, through the descriptor of the QSerialPort that is
    // a child of the port. What the port reports about its settings would not show a flag left
    // behind.
    const auto* serial = link.port.findChild<QSerialPort*>();
    QVERIFY(serial);
    for (const int pick : picks) {
        TComParity p;
        p.Bits = TParityBits(pick);
        link.port.setParity(p);
        // With no parity the value stays 0, so PARODD and CMSPAR must both be gone. After mark,
        // which sets the two, this is where a leftover would show.
        tcflag_t wanted = 0;
        switch (pick) {
        case prOdd:
            wanted = PARENB | PARODD;
            break;
        case prEven:
            wanted = PARENB;
            break;
        case prMark:
            // On Linux CMSPAR turns odd and even into a fixed parity bit: together with PARODD it
            // is mark, without it space.
            wanted = PARENB | PARODD | CMSPAR;
            break;
        case prSpace:
            wanted = PARENB | CMSPAR;
            break;
        }
        termios tio{};
        QCOMPARE(::tcgetattr(int(serial->handle()), &tio), 0);
        const QByteArray step = parityBitsName(TParityBits(pick)).toLatin1();
        // A pseudo-terminal turns PARENB off whatever is asked, and keeps the other two.
        QVERIFY2((tio.c_cflag & (PARODD | CMSPAR)) == (wanted & (PARODD | CMSPAR)), step.constData());
        // Should the terminal keep PARENB after all, then the pick must have asked for it. A
        // cleared PARENB proves nothing here and is not checked.
        if (tio.c_cflag & PARENB) QVERIFY2(wanted & PARENB, step.constData());
    }
}

void TestComPort::portChangeWhileOpenReopens() {
    OpenLink first;
    QVERIFY(first.start());
    PtyPair second;
    QVERIFY(second.isValid());
    const int secondFar = PtyPair::openRaw(second.b());
    QVERIFY(secondFar >= 0);
    QSignalSpy changed(&first.port, &TComPort::connectedChanged);

    // A new name on an open port closes the old device and opens the new one within the call, so
    // the checks can follow directly. Listeners hear it as two changes, first false and then true.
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
    // Opening the first device again would fail as busy if the port still held it.
    other.setPort(first.pty.a());
    other.open();
    QVERIFY(other.connected());
    ::close(secondFar);
}

void TestComPort::portChangeToMissingPortCloses() {
    OpenLink link;
    QVERIFY(link.start());
    QSignalSpy changed(&link.port, &TComPort::connectedChanged);
    const QString missing = link.pty.dir() + QStringLiteral("/missing");
    QString message;
    // The old device is closed before the new one is tried, and the new name is kept although
    // opening it failed. The caller ends with a closed port that bears the missing name, and with
    // a single signal, false.
    QCOMPARE(comPortError([&] { link.port.setPort(missing); }, &message), 1);
    QCOMPARE(message, QStringLiteral("Unable to open com port (win error code: 2)"));
    QVERIFY(!link.port.connected());
    QCOMPARE(link.port.port(), missing);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toBool(), false);
    // Back to a good port opens again.
    link.port.setPort(link.pty.a());
    // Since the port is now closed, setPort() only records the name and the opening has to be
    // asked for.
    link.port.open();
    QVERIFY(link.port.connected());
}

void TestComPort::portChangeWhileClosedOnlyRecords() {
    TComPort port;
    QSignalSpy changed(&port, &TComPort::connectedChanged);
    // The name is not checked against existing devices while the port is closed; an error would
    // come only with open().
    port.setPort(QStringLiteral("/nonexistent-dir-h4/ttyY"));
    QCOMPARE(port.port(), QStringLiteral("/nonexistent-dir-h4/ttyY"));
    QVERIFY(!port.connected());
    QCOMPARE(changed.count(), 0);
}

void TestComPort::deviceLoss() {
    OpenLink link;
    QVERIFY(link.start());
    QSignalSpy lost(&link.port, &TComPort::deviceLost);
    QSignalSpy changed(&link.port, &TComPort::connectedChanged);
    QSignalSpy rx(&link.port, &TComPort::rxChar);
    ::close(link.far);
    link.far = -1;
    // The far end is closed before the cable itself goes, and no bytes wait. The loss is thus the
    // only thing to report, and the spy on rxChar must stay empty to the end.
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
    // The device is gone, so opening again fails with number 1. The port keeps the name, or there
    // would be nothing to try.
    QCOMPARE(comPortError([&] { link.port.open(); }), 1);
}

void TestComPort::deviceLossDeliversQueuedBytesFirst_data() {
    // With 4096 bytes per event, 100000 bytes take 25 events. The port has to go on raising rxChar
    // for what the receiver left behind, and may report the loss only when the queue is empty. 0
    // stands for taking everything at once.
    QTest::addColumn<int>("piece"); // most bytes the receiver takes per event
    QTest::newRow("receiver takes all") << 0;
    QTest::newRow("receiver takes one buffer per event") << 4096;
}

void TestComPort::deviceLossDeliversQueuedBytesFirst() {
    QFETCH(int, piece);
    OpenLink link;
    QVERIFY(link.start());
    QByteArray received;
    // -1 stands for no loss yet. The handler of deviceLost stores how much had arrived by then,
    // which is how the order of the two signals is checked.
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
    // No event may run before the unplugging, otherwise part of the bytes would be delivered while
    // the device was still there.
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

void TestComPort::portChangeFromReceiverOfLostDevice() {
    // The receiver of the lost device's last bytes switches to another port (as a user
    // could from a dialog shown there); the loss must not close the new connection.
    PtyPair first;
    PtyPair second;
    QVERIFY(first.isValid() && second.isValid());
    // This descriptor is opened before the port takes the device for itself, as the port refuses
    // other openers afterwards.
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
        // The switch happens inside the handler, so the port closes and reopens while it is still
        // delivering. The comparison limits it to the first device; without it, events of the
        // second would go through setPort() again.
        if (port.port() == first.a()) port.setPort(second.a());
    });

    QVERIFY(PtyPair::writeAll(far, "abc"));
    QVERIFY(waitQueued(port, 3));
    ::close(far);
    first.unplug();
    QVERIFY(waitHangup(watch));
    // The reader thread notes the hangup too, before any event runs.
    QDeadlineTimer noted(10000);
    // waitHangup() shows only that the system has reported the loss. The port's own note has to be
    // there as well, so that the loss is already pending when the receiver changes the port.
    while (!port.lineHungUp() && !noted.hasExpired())
        QThread::msleep(1);
    QVERIFY(port.lineHungUp());
    QTRY_COMPARE(received, QByteArray("abc"));
    // One more turn lets a leftover loss notice of the first device run. It must be recognised as
    // belonging to the old connection, with neither a signal nor a closing of the new one.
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

void TestComPort::reopenWhileFarEndWrites_data() {
    QTest::addColumn<bool>("byPortChange");
    QTest::newRow("close and open") << false;
    QTest::newRow("port change") << true;
}

void TestComPort::reopenWhileFarEndWrites() {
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
        // The flag is only set here and verified in the test's body, since a failed QVERIFY would
        // leave nothing but this handler.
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
                // The cast makes the counter wrap, so 0 is the right successor of 255. With
                // `session` at 0 there is no byte before this one in the connection, and the
                // comparison is skipped.
                if (session > 0 && (unsigned char)(last + 1) != buffer[i]) brokenSequence = true;
                last = buffer[i];
                ++session;
            }
            left -= n;
        }
    });

    {
        // The inner scope ends the writers before their descriptors are closed at the end of the
        // test.
        CounterWriter writers[2] = {CounterWriter(fars[0]), CounterWriter(fars[1])};
        constexpr int Rounds = 25;
        for (int round = 0; round < Rounds; ++round) {
            // Only round 0 finds the port closed and opens pair 0. Later rounds switch to pair 1,
            // pair 0 and so on, so each call really changes the device. In the other mode the port
            // stays on pair 0 and is closed after each round.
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

void TestComPort::sortPortNames() {
    // The order is that of text, not of numbers, so COM10 comes before com2. In the next case
    // ttyS0 is given twice and comes out once.
    QCOMPARE(TComPort::sortPortNames({"COM10", "com2", "COM1"}), (QStringList{"COM1", "COM10", "com2"}));
    QCOMPARE(TComPort::sortPortNames({"ttyUSB1", "ttyS0", "ttyACM0", "ttyS0"}),
             (QStringList{"ttyACM0", "ttyS0", "ttyUSB1"}));
    QCOMPARE(TComPort::sortPortNames({}), QStringList{});
}

void TestComPort::enumeratePortsIsSorted() {
    const QStringList ports = TComPort::enumeratePorts();
    // Sorting again changes nothing, which shows that the list is already in order and has no
    // duplicates.
    QCOMPARE(ports, TComPort::sortPortNames(ports));
}

void TestComPort::enumeratePortsListsPtyLinksInFolder() {
    PtyPair pty;
    QVERIFY(pty.isValid());
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString cable = folder.filePath(QStringLiteral("ttyCable"));
    const QString plain = folder.filePath(QStringLiteral("ttyPlain"));
    const QString toPlain = folder.filePath(QStringLiteral("ttyLinkToFile"));
    // The canonical path leads straight to the terminal device, so the new link does not depend on
    // the pair's own link.
    QVERIFY(QFile::link(QFileInfo(pty.a()).canonicalFilePath(), cable));
    QFile file(plain);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // This link is made like the one for the cable but ends at a plain file. Being a link is
    // therefore not enough to be listed; what it points to decides.
    QVERIFY(QFile::link(plain, toPlain));

    const QStringList ports = TComPort::enumeratePorts(folder.path());
    // Only membership is checked, so other entries in the list do not matter.
    QVERIFY2(ports.contains(cable), qPrintable(ports.join(',')));
    QVERIFY(!ports.contains(plain) && !ports.contains(toPlain));
    QCOMPARE(ports, TComPort::sortPortNames(ports));
}

// The lists are written out in full because entry numbers are used as values elsewhere: entry 8 of
// the rates is 14400. The last column is the entry for a setting nobody has changed.
void TestComPort::comboItems_data() {
    QTest::addColumn<int>("property");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<int>("designIndex");
    QTest::newRow("baud") << int(cpBaudRate)
                          << QStringList{"Custom", "110",    "300",    "600",   "1200",  "2400",
                                         "4800",   "9600",   "14400",  "19200", "38400", "56000",
                                         "57600",  "115200", "128000", "256000"}
                          << 7;
    QTest::newRow("data bits") << int(cpDataBits) << QStringList{"5", "6", "7", "8"} << 3;
    QTest::newRow("parity") << int(cpParity) << QStringList{"None", "Odd", "Even", "Mark", "Space"} << 0;
    QTest::newRow("stop bits") << int(cpStopBits) << QStringList{"1", "1.5", "2"} << 0;
}

void TestComPort::comboItems() {
    QFETCH(int, property);
    QFETCH(QStringList, items);
    QFETCH(int, designIndex);
    TComPort port;
    TComComboBox combo;
    combo.bind(&port, TComProperty(property));
    QVERIFY(!combo.isEditable());
    QStringList shown;
    for (int i = 0; i < combo.count(); ++i)
        shown << combo.itemText(i);
    QCOMPARE(shown, items);
    QCOMPARE(combo.currentIndex(), designIndex);
    QCOMPARE(combo.comPort(), &port);
    QCOMPARE(int(combo.comProperty()), property);
}

void TestComPort::comboSelectsCurrentValue() {
    TComPort port;
    port.setBaudRate(br115200);
    port.setStopBits(sbTwoStopBits);
    TComParity parity;
    parity.Bits = prSpace;
    port.setParity(parity);
    // The name is given to a closed port, which accepts it unseen. The selector has no entry for
    // it and must show no selection rather than some other port.
    port.setPort(QStringLiteral("noSuchPortH4"));

    TComComboBox baud, stop, par, ports;
    baud.bind(&port, cpBaudRate);
    stop.bind(&port, cpStopBits);
    par.bind(&port, cpParity);
    ports.bind(&port, cpPort);
    QCOMPARE(baud.currentText(), QStringLiteral("115200"));
    QCOMPARE(stop.currentText(), QStringLiteral("2"));
    QCOMPARE(par.currentText(), QStringLiteral("Space"));
    QCOMPARE(ports.currentIndex(), -1); // no port of that name
    QStringList listed;
    for (int i = 0; i < ports.count(); ++i)
        listed << ports.itemText(i);
    QCOMPARE(listed, TComPort::enumeratePorts());

    // Binding again refills rather than appending.
    baud.bind(&port, cpBaudRate);
    QCOMPARE(baud.count(), 16);
}

void TestComPort::comboUserPickApplies_data() {
    QTest::addColumn<int>("property");
    QTest::addColumn<int>("startIndex");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("expectedValue");
    QTest::newRow("baud down") << int(cpBaudRate) << 7 << int(Qt::Key_Down) << int(br14400);
    QTest::newRow("baud to Custom") << int(cpBaudRate) << 1 << int(Qt::Key_Up) << int(brCustom);
    QTest::newRow("data bits") << int(cpDataBits) << 3 << int(Qt::Key_Up) << int(dbSeven);
    QTest::newRow("parity") << int(cpParity) << 3 << int(Qt::Key_Down) << int(prSpace);
    QTest::newRow("stop bits") << int(cpStopBits) << 1 << int(Qt::Key_Down) << int(sbTwoStopBits);
}

// Starting entry and key are chosen so that one step reaches the wanted entry, and the value is
// then read from the port and not from the selector.
void TestComPort::comboUserPickApplies() {
    QFETCH(int, property);
    QFETCH(int, startIndex);
    QFETCH(int, key);
    QFETCH(int, expectedValue);
    TComPort port;
    TComComboBox combo;
    combo.bind(&port, TComProperty(property));
    combo.setItemIndexQuietly(startIndex);
    QTest::keyClick(&combo, Qt::Key(key));
    int value = -1;
    switch (property) {
    case cpBaudRate:
        value = port.baudRate();
        break;
    case cpDataBits:
        value = port.dataBits();
        break;
    case cpParity:
        value = port.parity().Bits;
        break;
    case cpStopBits:
        value = port.stopBits();
        break;
    }
    QCOMPARE(value, expectedValue);
}

void TestComPort::comboWithoutAutoApply() {
    TComPort port;
    TComComboBox combo;
    combo.bind(&port, cpBaudRate);
    // From here on a pick changes just the display, and the port gets the value with the explicit
    // call further down.
    combo.setAutoApply(false);
    QTest::keyClick(&combo, Qt::Key_Down);
    QCOMPARE(combo.currentText(), QStringLiteral("14400"));
    QCOMPARE(port.baudRate(), br9600);
    combo.applySetting();
    QCOMPARE(port.baudRate(), br14400);
}

void TestComPort::comboQuietSelection() {
    TComPort port;
    TComComboBox combo;
    combo.bind(&port, cpDataBits);
    combo.setItemIndexQuietly(0);
    QCOMPARE(combo.currentText(), QStringLiteral("5"));
    QCOMPARE(port.dataBits(), dbEight);
    // An index of -1 clears the selection. One beyond the list has the same effect, and neither
    // touches the port.
    combo.setItemIndexQuietly(-1);
    QCOMPARE(combo.currentIndex(), -1);
    combo.setItemIndexQuietly(99); // out of range: no selection, nothing applied
    QCOMPARE(combo.currentIndex(), -1);
    combo.applySetting(); // with no selection nothing is written
    QCOMPARE(port.dataBits(), dbEight);
    // The selector does not follow later changes of the port.
    combo.setItemIndexQuietly(3);
    port.setDataBits(dbSix);
    QCOMPARE(combo.currentText(), QStringLiteral("8"));
}

void TestComPort::comboPortPick() {
    OpenLink link;
    QVERIFY(link.start());
    PtyPair other;
    QVERIFY(other.isValid());
    TComComboBox combo;
    combo.bind(&link.port, cpPort);
    combo.addItem(other.a());
    // The new entry stands last, and the selection is placed one above it without applying
    // anything. The key press is then the first pick that reaches the port.
    combo.setItemIndexQuietly(combo.count() - 2);
    QTest::keyClick(&combo, Qt::Key_Down);
    QCOMPARE(link.port.port(), other.a());
    QVERIFY(link.port.connected()); // reopened on the picked port
}

void TestComPort::comboErrorGoesToErrorDisplay() {
    // Errors of the selector arrive in this object's list. The exact comparison also shows that
    // the failure is reported once and not twice.
    ScriptedUi ui;
    OpenLink link;
    QVERIFY(link.start());
    TComComboBox combo;
    combo.bind(&link.port, cpPort);
    combo.addItem(link.pty.dir() + QStringLiteral("/missing"));
    combo.setItemIndexQuietly(combo.count() - 2);
    QTest::keyClick(&combo, Qt::Key_Down); // the reopening fails; no exception escapes
    QCOMPARE(ui.errors, QStringList{QStringLiteral("Unable to open com port (win error code: 2)")});
    QVERIFY(!link.port.connected());
}

// All three fail with number 1 and differ only in the system code. A folder cannot be opened for
// writing; a plain file can, but is no terminal, so it is refused at a later step; a missing path
// is not found.
void TestComPort::openWhatIsNoPortReportsSystemCode_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("code");
    QTest::newRow("folder") << "folder" << EISDIR;
    QTest::newRow("plain file") << "file" << ENOTTY;
    QTest::newRow("missing") << "missing" << ENOENT;
}

void TestComPort::openWhatIsNoPortReportsSystemCode() {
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
        // Reached only if open() did not throw. QFAIL leaves the test there, so a port opened by
        // mistake cannot pass.
        QFAIL("opened");
    } catch (const EComPort& e) {
        QCOMPARE(e.errorNumber(), 1);
        QCOMPARE(e.systemCode(), code);
        QCOMPARE(e.message(), QStringLiteral("Unable to open com port (win error code: %1)").arg(code));
    }
    QVERIFY(!port.connected());
}

void TestComPort::closeDeliversFetchedBytesFirst() {
    OpenLink link;
    QVERIFY(link.start());
    // Three full buffers and 17 bytes make 12305 bytes, so the handler has to read several times
    // to empty the queue.
    const QByteArray sent = pattern(3 * 4096 + 17);
    QByteArray received;
    QList<bool> connectedAtEvent;
    connect(&link.port, &TComPort::rxChar, this, [&](int) {
        // The state is recorded at each event. Listeners must still see an open port while the
        // last bytes are handed over, or their reads would throw.
        connectedAtEvent << link.port.connected();
        received += drain(link.port);
    });
    QSignalSpy changed(&link.port, &TComPort::connectedChanged);
    QVERIFY(PtyPair::writeAll(link.far, sent));
    // Fetched by the reader, not yet delivered: no event has run.
    QDeadlineTimer deadline(10000);
    // The loop sleeps and runs no events, so the bytes end up in the port's queue with none of
    // them delivered.
    while (link.port.fetchedCount() < sent.size() && !deadline.hasExpired())
        QThread::msleep(1);
    QCOMPARE(link.port.fetchedCount(), qint64(sent.size()));
    QVERIFY(received.isEmpty());

    // close() raises rxChar itself before it returns: no event loop runs between this call and the
    // check that all bytes are there. A caller must expect its receiver to be called from within
    // close().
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

void TestComPort::comboShowsPortInUse() {
    // A pty outside /dev is not in the port list; open, the selector shows it all the same.
    OpenLink link;
    TComComboBox ports;
    // Binding comes before the opening, so the path can show up only if the selector follows the
    // port's connection.
    ports.bind(&link.port, cpPort);
    QVERIFY(link.start());
    QCOMPARE(ports.currentText(), link.pty.a());
    // Binding again while open keeps showing it.
    ports.bind(&link.port, cpPort);
    QCOMPARE(ports.currentText(), link.pty.a());
}

void TestComPort::comboPortToolTipIsFullPath() {
    // The port's own name first, then whatever the selector comes to show.
    OpenLink link;
    link.port.setPort(QStringLiteral("ttyNoSuchH4"));
    TComComboBox ports;
    ports.bind(&link.port, cpPort);
    QCOMPARE(ports.toolTip(), QStringLiteral("/dev/ttyNoSuchH4"));
    ports.addItem(QStringLiteral("ttyOtherH4"));
    // The tooltip belongs to the entry shown, not to the port: a quiet selection changes it
    // although the port keeps its name.
    ports.setItemIndexQuietly(ports.count() - 1);
    QCOMPARE(ports.toolTip(), QStringLiteral("/dev/ttyOtherH4"));
    QVERIFY(link.start());
    QCOMPARE(ports.currentText(), link.pty.a());
    QCOMPARE(ports.toolTip(), link.pty.a());
}

void TestComPort::comboFitsEntriesInItsFont_data() {
    QTest::addColumn<int>("pixelSize");
    QTest::newRow("small") << 8;
    QTest::newRow("large") << 24;
}

void TestComPort::comboFitsEntriesInItsFont() {
    // The design width is the least it gets; a larger font, or a longer entry, widens it.
    QFETCH(int, pixelSize);
    TComPort port;
    TComComboBox combo;
    combo.bind(&port, cpBaudRate);
    combo.setDesignWidth(65);
    QFont font = combo.font();
    font.setPixelSize(pixelSize);
    combo.setFont(font);
    // The longest rate so far has six digits. This one has seven and comes after the width was
    // set, so it tests that adding an entry widens the box.
    combo.addItem(QStringLiteral("1000000"));
    QVERIFY(combo.width() >= 65);
    QStyleOptionComboBox option;
    option.initFrom(&combo);
    option.rect = combo.rect();
    // The style needs to know about the frame to place the edit field, and initFrom() does not set
    // this member.
    option.frame = combo.hasFrame();
    const QRect text =
        combo.style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &combo);
    for (int i = 0; i < combo.count(); ++i)
        QVERIFY2(combo.fontMetrics().horizontalAdvance(combo.itemText(i)) <= text.width(),
                 qPrintable(combo.itemText(i)));
}

void TestComPort::timedOutWriteLeavesNothingBehind() {
    // The far end reads nothing, so a large write cannot finish within a short timeout.
    OpenLink link;
    QVERIFY(link.start());
    link.port.setWriteTimeouts(300, 0);
    // 4 << 20 is 4 MiB, far more than the terminal buffers while nobody reads at the other end.
    // The call is expected to return at the timeout without an exception.
    const QByteArray data = pattern(4 << 20);
    link.port.writeBytes(data);
    // What got through before the timeout arrives; then the far end makes room, and
    // nothing of the rest may follow.
    // nothing of the rest may follow: a marker written now is the next thing to arrive.
    const QByteArray first = PtyPair::readAvailable(link.far, 200);
    // A shorter result proves that the write was really cut off. If everything had got through,
    // the checks below would say nothing about leftovers.
    QVERIFY(first.size() < data.size());
    QCOMPARE(first, data.left(first.size()));
    // Running the event loop gives bytes still queued in the port a chance to go out now that
    // there is room, which is exactly what must not happen.
    turnEventLoop();
    // The marker gets a longer timeout, so that it is not cut off like the data before it.
    link.port.setWriteTimeouts(5000, 0);
    // Neighbouring bytes of the pattern rise by 7 or 8, wrapping at 256, so FE followed by FD
    // cannot occur in it. The marker therefore cannot be mistaken for part of the data.
    const QByteArray marker = QByteArrayLiteral("\xFE\xFD end \xFD\xFE");
    link.port.writeBytes(marker);
    // Reading stops at the marker and returns all that came up to its end. Equality with the
    // marker means that nothing of the cut-off write stood before it.
    const QByteArray later = PtyPair::readThrough(link.far, marker);
    QVERIFY2(later == marker, qPrintable(QStringLiteral("%1 more bytes").arg(later.size() - marker.size())));
}

// The selector tests in this class need a QApplication, so the plain core variant of main would
// not do.
QTEST_MAIN(TestComPort)
#include "tst_comport.moc"
