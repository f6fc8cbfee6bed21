// The serial link over real pseudo-terminal pairs: receive, "Senden", "Clear All", the
// open/close toggle, device loss and the close query's port step.

#include "comport/comport.h"
#include "core/guard.h"
#include "hexview/widget/hexeditor.h"
#include "linkrig.h"
#include "ptypair.h"
#include "scriptedui.h"
#include "serial/seriallink.h"

#include <QDeadlineTimer>
#include <QPushButton>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>
#include <QtTest>
#include <memory>

namespace {

// Checks the link in both directions: bytes written at the far end of a pty pair must reach the
// incoming document as undoable appends, and the outgoing document must reach the far end. The rig
// also keeps the open or closed state the link last reported, which can differ from the port's
// real state, so tests compare the two separately. Errors and messages are collected by a scripted
// UI and counted there. Arrivals are waited for with the event loop running, except where a test
// holds the receive events back to let bytes pile up.
constexpr int ArrivalTimeout = 5000;

// Bytes that repeat as little as possible, so lost or swapped blocks show. The factor 7 alone
// would repeat every 256 bytes; i / 251 shifts later rounds. With seed 0, byte 0 is 0, while byte
// 256 is (1792 + 0 + 1) & 0xFF = 1. Different seeds tell apart the pieces of one test.
QByteArray pattern(int size, int seed = 0) {
    QByteArray data(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        data[i] = char((i * 7 + seed + i / 251) & 0xFF);
    return data;
}

using Rig = LinkRig;

// Data written at the far end, waited for until it has been appended.
#define SEND_AND_WAIT(rig, bytes, total)                                                                     \
    do {                                                                                                     \
        QVERIFY((rig).send(bytes));                                                                          \
        QTRY_COMPARE_WITH_TIMEOUT((rig).in().dataLength(), qint64(total), ArrivalTimeout);                   \
    } while (false)

} // namespace

class TestSerialLink : public QObject {
    Q_OBJECT
private slots:
    void receiveEventsBecomeUndoSteps();
    void receiveAppendsWhatever_data();
    void receiveAppendsWhatever();
    void receiveMoreThanOneBufferInOrder_data();
    void receiveMoreThanOneBufferInOrder();
    void receiveErrorShowsDatenfehler();
    void receivedBytesKeepTheirPlaceInTheStream_data();
    void receivedBytesKeepTheirPlaceInTheStream();
    void sendWritesOutgoingData();
    void sendEmptyWritesNothing();
    void sendWithPortClosedShowsOneMessage();
    void clearAllRemovesAndUndoRestores();
    void clearAllOnEmptyView();
    void openMissingPortKeepsOpenCaption();
    void openTwiceReturnsToClosed();
    void portChangeWhileOpenReopens();
    void failedReopenKeepsCloseCaption();
    void deviceLossClosesOnceAndKeepsData();
    void deviceLossAppendsQueuedBytesBeforeTheMessage();
    void toggleWhileFarEndWrites();
    void closeQueryStepClosesPort();
    void pumpDelayProcessesEvents_data();
    void pumpDelayProcessesEvents();
};

// Waits for each piece before sending the next; sent together, they could arrive as one receive
// event and leave a single undo step.
void TestSerialLink::receiveEventsBecomeUndoSteps() {
    Rig rig;
    REQUIRE_RIG(rig);
    rig.press();
    QVERIFY(rig.cp.connected());

    const QByteArray first = pattern(5, 1), second = pattern(1, 2), third = pattern(12, 3);
    SEND_AND_WAIT(rig, first, 5);
    SEND_AND_WAIT(rig, second, 6);
    SEND_AND_WAIT(rig, third, 18);

    QCOMPARE(rig.in().wholeData(), first + second + third);
    // The last append is selected with the caret on its first byte: 5 + 1 bytes came before it, so
    // the caret is at 6 and the 12 bytes end at 17, as selectionHigh is inclusive.
    QCOMPARE(rig.in().caretPosition(), qint64(6));
    QCOMPARE(rig.in().caret().selectionLow(), qint64(6));
    QCOMPARE(rig.in().caret().selectionHigh(), qint64(17));
    QCOMPARE(rig.in().caret().selectionLength(), qint64(12));

    // Each undo takes back exactly one receive event.
    const QList<qint64> lengthsAfterUndo{6, 5, 0};
    // Starting from 18 bytes, the undos remove 12, then 1, then 5.
    for (qint64 expected : lengthsAfterUndo) {
        QVERIFY(rig.in().canUndo());
        QCOMPARE(rig.in().undoDescription(), QStringLiteral("Append Buffer"));
        rig.in().undo();
        QCOMPARE(rig.in().dataLength(), expected);
        QCOMPARE(rig.in().wholeData(), (first + second + third).left(expected));
    }
    QVERIFY(!rig.in().canUndo());
    QVERIFY(rig.ui.errors.isEmpty());
    QVERIFY(rig.ui.messages.isEmpty());
}

void TestSerialLink::receivedBytesKeepTheirPlaceInTheStream_data() {
    QTest::addColumn<QString>("between");
    QTest::addColumn<qint64>("nextOrigin"); // of the first byte received after it
    // Before the next piece 5 + 7 = 12 bytes were received, numbered 0 to 11, so a stream that
    // goes on continues at 12.
    QTest::newRow("nothing") << "nothing" << qint64(12);
    QTest::newRow("Clear All starts again") << "clear" << qint64(0);
    QTest::newRow("New starts again") << "new" << qint64(0);
    QTest::newRow("Open starts again") << "open" << qint64(0);
    // The user's edits change the document, not what the line received.
    QTest::newRow("bytes deleted by hand") << "delete" << qint64(12);
}

// Each received byte's origin is its index in the bytes taken from the port, across receive
// events, since Clear All, New or Open.
void TestSerialLink::receivedBytesKeepTheirPlaceInTheStream() {
    QFETCH(QString, between);
    QFETCH(qint64, nextOrigin);
    Rig rig;
    REQUIRE_RIG(rig);
    rig.press();
    QVERIFY(rig.cp.connected());
    SEND_AND_WAIT(rig, pattern(5, 1), 5);
    SEND_AND_WAIT(rig, pattern(7, 2), 12);
    // The second event begins at index 5, so this also shows that the numbering does not restart
    // with each event.
    for (qint64 i = 0; i < 12; ++i)
        QCOMPARE(rig.in().originOf(i), i);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    if (between == QLatin1String("clear")) {
        QVERIFY(guarded([&] { rig.link.SpeedButton1Click(); }));
    } else if (between == QLatin1String("new")) {
        rig.in().newDocument();
    } else if (between == QLatin1String("open")) {
        // The saved bytes are loaded again, so the document still holds 12 bytes while the
        // numbering starts at 0. Position and origin differ here.
        const QString file = folder.filePath(QStringLiteral("opened.bin"));
        rig.in().saveToFile(file, true);
        rig.in().loadFromFile(file);
    } else if (between == QLatin1String("delete")) {
        rig.in().selectAll();
        rig.in().deleteSelection();
    }
    // Read after the step in between, because the length by then depends on the row: 12 after
    // "nothing" and "open", 0 after the others.
    const qint64 before = rig.in().dataLength();
    SEND_AND_WAIT(rig, pattern(4, 3), before + 4);
    for (qint64 i = 0; i < 4; ++i)
        QCOMPARE(rig.in().originOf(before + i), nextOrigin + i);
    QVERIFY(rig.ui.errors.isEmpty());
}

enum class ViewSetup { ReadOnlyView, NewDocumentAfterData };

void TestSerialLink::receiveAppendsWhatever_data() {
    QTest::addColumn<ViewSetup>("setup");
    QTest::newRow("No Editing on") << ViewSetup::ReadOnlyView;
    QTest::newRow("empty new document") << ViewSetup::NewDocumentAfterData;
}

void TestSerialLink::receiveAppendsWhatever() {
    QFETCH(ViewSetup, setup);
    Rig rig;
    REQUIRE_RIG(rig);
    if (setup == ViewSetup::ReadOnlyView) {
        // The read-only setting applies to the user's editing; received bytes must be appended all
        // the same.
        rig.in().setReadOnlyView(true);
    } else {
        rig.in().appendBytes("old", 3);
        rig.in().newDocument();
        QCOMPARE(rig.in().dataLength(), qint64(0));
    }
    rig.press();
    QVERIFY(rig.cp.connected());

    const QByteArray data = pattern(7);
    SEND_AND_WAIT(rig, data, 7);
    QCOMPARE(rig.in().wholeData(), data);
    // The document was empty, so the received block starts at 0 and all 7 bytes are selected.
    QCOMPARE(rig.in().caretPosition(), qint64(0));
    QCOMPARE(rig.in().caret().selectionLength(), qint64(7));
    QCOMPARE(rig.in().undoDescription(), QStringLiteral("Append Buffer"));
}

void TestSerialLink::receiveMoreThanOneBufferInOrder_data() {
    QTest::addColumn<int>("reported"); // the count the receive event carries
    QTest::addColumn<int>("steps");    // undo steps both events leave
    // The two events together leave the steps. With 100 reported, the first event makes one step
    // and the remaining 19900 bytes make five; with all 20000 reported, there is one event of five
    // steps.
    QTest::newRow("all waiting bytes reported") << 20000 << 5;
    QTest::newRow("fewer than wait") << 100 << 6;
    QTest::newRow("one of many") << 1 << 6;
}

void TestSerialLink::receiveMoreThanOneBufferInOrder() {
    QFETCH(int, reported);
    QFETCH(int, steps);
    Rig rig;
    REQUIRE_RIG(rig);
    rig.press();
    QVERIFY(rig.cp.connected());

    // A pty hands over at most 4095 bytes at a time; hold the port's receive events back
    // until everything waits at once, then raise the events by hand.
    const QByteArray data = pattern(20000, 5);
    // With its signals blocked the port cannot tell the link about data, so the bytes stay in the
    // input queue even though the wait below runs the event loop.
    rig.cp.blockSignals(true);
    QVERIFY(rig.send(data));
    QTRY_COMPARE_WITH_TIMEOUT(rig.cp.inputCount(), qint64(data.size()), ArrivalTimeout);
    // Unblocked before the handler is called by hand. No event loop turn lies between these direct
    // calls, so the chosen count decides what is read.
    rig.cp.blockSignals(false);
    // An event takes what it reports and no more; the rest is the next event's.
    rig.link.cpRxChar(reported);
    QCOMPARE(rig.in().wholeData(), data.left(reported));
    const qint64 rest = rig.cp.inputCount();
    // Shows that the handler left the unreported bytes in the port: 19900 when 100 were reported,
    // none when all were.
    QCOMPARE(rest, qint64(data.size() - reported));
    if (rest > 0) rig.link.cpRxChar(int(rest));

    QCOMPARE(rig.in().wholeData(), data);
    QVERIFY(rig.ui.messages.isEmpty());
    // The last piece is selected, the caret on its first byte.
    const qint64 lastPiece =
        rest > 0 ? rest % SerialLink::ReceiveBufferSize : data.size() % SerialLink::ReceiveBufferSize;
    // A remainder of zero means that the last piece filled the buffer completely, not that it was
    // empty.
    const qint64 lastLength = lastPiece == 0 ? SerialLink::ReceiveBufferSize : lastPiece;
    QCOMPARE(rig.in().caret().selectionLength(), lastLength);
    QCOMPARE(rig.in().caretPosition(), data.size() - lastLength);

    // No single append may be larger than the receive buffer.
    qint64 before = rig.in().dataLength();
    int undone = 0;
    while (rig.in().canUndo()) {
        rig.in().undo();
        const qint64 after = rig.in().dataLength();
        // Each undo must shorten the document. As a failed check returns from the test, this also
        // keeps the loop from running forever on a step that removes nothing.
        QVERIFY2(before > after && before - after <= SerialLink::ReceiveBufferSize,
                 qPrintable(QStringLiteral("one step appended %1 bytes").arg(before - after)));
        before = after;
        ++undone;
    }
    QCOMPARE(before, qint64(0));
    QCOMPARE(undone, steps);
}

void TestSerialLink::receiveErrorShowsDatenfehler() {
    Rig rig;
    REQUIRE_RIG(rig);
    rig.in().appendBytes("abc", 3);
    // The port is closed, so the read fails.
    rig.link.cpRxChar(5);
    // A failed read is shown as a message, not raised as an error, and the document keeps its
    // bytes.
    QCOMPARE(rig.ui.messages, QStringList{QStringLiteral("Datenfehler")});
    QVERIFY(rig.ui.errors.isEmpty());
    QCOMPARE(rig.in().wholeData(), QByteArray("abc"));
}

void TestSerialLink::sendWritesOutgoingData() {
    Rig rig;
    REQUIRE_RIG(rig);
    rig.press();
    QVERIFY(rig.cp.connected());
    const QByteArray data = pattern(300, 9);
    rig.out().appendBytes(data.constData(), data.size());

    // The second round shows that sending does not use up the outgoing document: the same 300
    // bytes go out again.
    for (int round = 0; round < 2; ++round) {
        QVERIFY(guarded([&] { rig.link.Button1Click(); }));
        QCOMPARE(PtyPair::readSome(rig.farEnd, data.size()), data);
        QCOMPARE(rig.out().wholeData(), data);
    }
    QVERIFY(rig.ui.errors.isEmpty());
}

void TestSerialLink::sendEmptyWritesNothing() {
    Rig rig;
    REQUIRE_RIG(rig);
    rig.press();
    QVERIFY(rig.cp.connected());
    QVERIFY(guarded([&] { rig.link.Button1Click(); }));
    QVERIFY(rig.ui.errors.isEmpty());
    QVERIFY(rig.cp.connected());
    // Anything the empty send wrote would arrive before this marker.
    rig.out().appendBytes("M", 1);
    QVERIFY(guarded([&] { rig.link.Button1Click(); }));
    // The result holds all that was read up to the marker, so stray bytes from the empty send
    // would stand in front of the M.
    QCOMPARE(PtyPair::readThrough(rig.farEnd, "M"), QByteArray("M"));
}

void TestSerialLink::sendWithPortClosedShowsOneMessage() {
    Rig rig;
    REQUIRE_RIG(rig);
    rig.out().appendBytes("hello", 5);
    QVERIFY(!guarded([&] { rig.link.Button1Click(); }));
    QCOMPARE(rig.ui.errors.size(), 1);
    // The error number depends on the system and may be negative, so only the text around it is
    // fixed.
    static const QRegularExpression text(
        QStringLiteral("^EscapeCommFunction function failed \\(win error code: -?\\d+\\)$"));
    QVERIFY2(text.match(rig.ui.errors.first()).hasMatch(), qPrintable(rig.ui.errors.first()));
    QCOMPARE(rig.ui.shownCount(), 1);
    QCOMPARE(rig.out().wholeData(), QByteArray("hello"));
    // Nothing of the failed send waits to go out once the port opens: the marker comes first.
    rig.press();
    QVERIFY(rig.cp.connected());
    // Written straight to the port, because the outgoing document still holds "hello" and would
    // send that along.
    rig.cp.writeBytes("M");
    QCOMPARE(PtyPair::readThrough(rig.farEnd, "M"), QByteArray("M"));
}

void TestSerialLink::clearAllRemovesAndUndoRestores() {
    Rig rig;
    const QByteArray data = pattern(40);
    rig.in().appendBytes(data.constData(), data.size());
    // The caret stands inside the data to show that Clear All removes everything, not just what
    // lies behind it.
    rig.in().setCaret(10);

    QVERIFY(guarded([&] { rig.link.SpeedButton1Click(); }));
    QCOMPARE(rig.in().dataLength(), qint64(0));
    QCOMPARE(rig.in().undoDescription(), QStringLiteral("Remove Data"));
    rig.in().undo();
    QCOMPARE(rig.in().wholeData(), data);
}

void TestSerialLink::clearAllOnEmptyView() {
    Rig rig;
    // Clearing an empty document is reported as an error and must not leave an undo step behind.
    // No port is opened here, so the test runs without a pty pair.
    QVERIFY(!guarded([&] { rig.link.SpeedButton1Click(); }));
    QCOMPARE(rig.ui.errors, QStringList{QStringLiteral("Cannot update undo storage")});
    QCOMPARE(rig.in().dataLength(), qint64(0));
    QVERIFY(!rig.in().canUndo());
}

void TestSerialLink::openMissingPortKeepsOpenCaption() {
    Rig rig;
    REQUIRE_RIG(rig);
    // The port is still closed, so the new name is merely stored; the failure comes with the
    // press.
    rig.cp.setPort(rig.pty.dir() + QStringLiteral("/no-such-port"));
    rig.press();
    QVERIFY(!rig.cp.connected());
    QCOMPARE(rig.reportedOpen, false);
    QCOMPARE(rig.ui.errors.size(), 1);
    QVERIFY2(rig.ui.errors.first().startsWith(QStringLiteral("Unable to open com port (win error code: ")),
             qPrintable(rig.ui.errors.first()));
}

void TestSerialLink::openTwiceReturnsToClosed() {
    Rig rig;
    REQUIRE_RIG(rig);
    rig.press();
    QVERIFY(rig.cp.connected());
    QCOMPARE(rig.reportedOpen, true);
    // The same button closes, and the third press shows that a closed port can be opened again
    // with the reports following each time.
    rig.press();
    QVERIFY(!rig.cp.connected());
    QCOMPARE(rig.reportedOpen, false);
    rig.press();
    QVERIFY(rig.cp.connected());
    QCOMPARE(rig.reportedOpen, true);
    QVERIFY(rig.ui.errors.isEmpty());
}

void TestSerialLink::portChangeWhileOpenReopens() {
    Rig rig;
    REQUIRE_RIG(rig);
    PtyPair other;
    const int otherFar = PtyPair::openRaw(other.b());
    if (!other.isValid() || otherFar < 0) QFAIL("second socat pty pair not available");
    // The checks below return from the test when they fail, so the descriptor is closed by a guard
    // and not by a last statement.
    auto closeOther = qScopeGuard([&] { ::close(otherFar); });

    rig.press();
    QVERIFY(rig.cp.connected());
    QVERIFY(guarded([&] { rig.cp.setPort(other.a()); }));
    QVERIFY(rig.cp.connected());
    QCOMPARE(rig.reportedOpen, true);

    const QByteArray data = pattern(9);
    // Data through the second pair proves that the port really moved to the new device; a
    // connected state alone would not.
    QVERIFY(PtyPair::writeAll(otherFar, data));
    QTRY_COMPARE_WITH_TIMEOUT(rig.in().dataLength(), qint64(data.size()), ArrivalTimeout);
    QCOMPARE(rig.in().wholeData(), data);
    QVERIFY(rig.ui.errors.isEmpty());
}

void TestSerialLink::failedReopenKeepsCloseCaption() {
    Rig rig;
    REQUIRE_RIG(rig);
    rig.press();
    QVERIFY(rig.cp.connected());

    guarded([&] { rig.cp.setPort(rig.pty.dir() + QStringLiteral("/no-such-port")); });
    QCoreApplication::processEvents();
    QVERIFY(!rig.cp.connected());
    QCOMPARE(rig.ui.errors.size(), 1);
    // The failed reopening is not reported to the rig, so the last report still says open while
    // the port is closed.
    QCOMPARE(rig.reportedOpen, true);

    // The next press opens again.
    rig.cp.setPort(rig.pty.a());
    // The press follows the port's real state, not the last report: it opens here although "open"
    // was still being shown.
    rig.press();
    QVERIFY(rig.cp.connected());
    QCOMPARE(rig.reportedOpen, true);
}

void TestSerialLink::deviceLossClosesOnceAndKeepsData() {
    Rig rig;
    REQUIRE_RIG(rig);
    rig.press();
    QVERIFY(rig.cp.connected());
    const QByteArray data = pattern(20);
    SEND_AND_WAIT(rig, data, 20);

    QVERIFY(rig.unplug());
    QTRY_VERIFY_WITH_TIMEOUT(!rig.cp.connected(), ArrivalTimeout);
    // The message is waited for separately, since the port may already be closed before the error
    // is shown.
    QTRY_COMPARE_WITH_TIMEOUT(rig.ui.errors.size(), 1, ArrivalTimeout);
    QCOMPARE(rig.reportedOpen, false);

    // Let any late notifications of the loss through; the message stays single.
    turnEventLoop();
    QCOMPARE(rig.ui.errors.size(), 1);
    QVERIFY(rig.ui.messages.isEmpty());
    QCOMPARE(rig.in().wholeData(), data);
    QCOMPARE(rig.reportedOpen, false);
}

void TestSerialLink::deviceLossAppendsQueuedBytesBeforeTheMessage() {
    Rig rig;
    REQUIRE_RIG(rig);
    rig.press();
    QVERIFY(rig.cp.connected());
    // Starts at a length no document can have, so the test fails if the signal never comes.
    qint64 lengthAtMessage = -1;
    connect(&rig.cp, &TComPort::deviceLost, this, [&] { lengthAtMessage = rig.in().dataLength(); });

    // More than one receive buffer waits, unhandled, when the device goes away.
    const QByteArray data = pattern(50000, 3);
    QVERIFY(rig.send(data));
    QDeadlineTimer deadline(ArrivalTimeout);
    // Polls without an event loop. A QTRY macro would process events and let the link take the
    // bytes before the device is gone.
    while (rig.cp.inputCount() < data.size() && !deadline.hasExpired())
        QThread::msleep(5); // no events: the notifications stay queued
    QCOMPARE(rig.cp.inputCount(), qint64(data.size()));
    QVERIFY(rig.unplug());

    QTRY_COMPARE_WITH_TIMEOUT(rig.ui.errors.size(), 1, ArrivalTimeout);
    // Recorded inside the deviceLost signal, so all 50000 bytes must be in the document by then,
    // not just some time later.
    QCOMPARE(lengthAtMessage, qint64(data.size()));
    QCOMPARE(rig.in().wholeData(), data);
    QVERIFY(rig.ui.messages.isEmpty());
    QCOMPARE(rig.reportedOpen, false);
}

void TestSerialLink::toggleWhileFarEndWrites() {
    Rig rig;
    REQUIRE_RIG(rig);
    // Keeps the cable up while our end is closed; never reads.
    const int holder = PtyPair::openRaw(rig.pty.a());
    QVERIFY(holder >= 0);
    {
        // The writer lives only in this inner block, so its destructor runs before the holder and
        // the rig's own far end are closed.
        CounterWriter writer(rig.farEnd);
        for (int round = 0; round < 20; ++round) {
            const qint64 before = rig.in().dataLength();
            rig.press();
            QVERIFY(rig.cp.connected());
            QCOMPARE(rig.reportedOpen, true);
            // The receive handler must come back to the event loop although the far end
            // never pauses.
            QTRY_VERIFY_WITH_TIMEOUT(rig.in().dataLength() >= before + 1000, ArrivalTimeout);
            rig.press();
            QVERIFY(!rig.cp.connected());
            QCOMPARE(rig.reportedOpen, false);
            // Events still queued when the port closed must not append anything more, so the
            // length is taken before the event loop turns once.
            const qint64 atClose = rig.in().dataLength();
            QCoreApplication::processEvents();
            QCOMPARE(rig.in().dataLength(), atClose);
        }
    }
    QVERIFY(rig.ui.shownCount() == 0);
    ::close(holder);
}

void TestSerialLink::closeQueryStepClosesPort() {
    Rig rig;
    REQUIRE_RIG(rig);
    rig.press();
    QVERIFY(rig.cp.connected());
    // Does what a press would do on an open port, including the report; the second call below
    // shows that it never opens a closed one.
    rig.link.closeQueryPortStep();
    QVERIFY(!rig.cp.connected());
    QCOMPARE(rig.reportedOpen, false);

    // With the port closed the step leaves everything alone.
    rig.link.closeQueryPortStep();
    QVERIFY(!rig.cp.connected());
    QCOMPARE(rig.reportedOpen, false);
    QVERIFY(rig.ui.errors.isEmpty());
}

void TestSerialLink::pumpDelayProcessesEvents_data() {
    QTest::addColumn<double>("milliseconds");
    QTest::addColumn<bool>("processed");
    QTest::newRow("negative returns at once") << -5.0 << false;
    QTest::newRow("zero returns at once") << 0.0 << false;
    QTest::newRow("positive pumps") << 30.0 << true;
}

void TestSerialLink::pumpDelayProcessesEvents() {
    QFETCH(double, milliseconds);
    QFETCH(bool, processed);
    bool ran = false;
    // A zero timer fires only once the event loop turns, so `ran` tells whether PumpDelay
    // processed events at all. For 0 and -5 it must return without doing so.
    QTimer::singleShot(0, this, [&] { ran = true; });
    PumpDelay(milliseconds);
    QCOMPARE(ran, processed);
    QTRY_VERIFY(ran); // let the pending call run before `ran` goes out of scope
}

QTEST_MAIN(TestSerialLink)
#include "tst_seriallink.moc"
