// The line's record the serial subsystem keeps, over a pty cable with the test's clock: what
// each sequence of opening, receiving, sending, losing and changing the line appends, in
// order and with exact stamps; which commands begin a new record; and that the incoming
// document holds received bytes only.

#include "capture/capturelog.h"
#include "comport/comport.h"
#include "core/guard.h"
#include "hexview/widget/hexeditor.h"
#include "linerig.h"
#include "ptypair.h"
#include "scriptedui.h"
#include "serial/serialcommands.h"
#include "serial/seriallink.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <memory>
#include <unistd.h>

namespace {

// Milliseconds for one wait. receive() can spend it twice, first in fetch() and then on the
// delivery to the document.
constexpr int Timeout = 5000;
// Microseconds, as Second is a million of them. describe() subtracts it from each event's time, so
// expected texts hold small step numbers.
constexpr qint64 Base = 1'700'000'000'000'000;
// Steps a second apart: each step's reads are a burst of their own.
constexpr qint64 Second = 1'000'000;

// The whole serial subsystem on one end of a pty pair, with the test holding the other end. The
// commands work on the port and the two documents declared before them here, and the clock they
// are given reads `now`, which the test moves by hand.
struct Rig {
    ScriptedUi ui;
    QTemporaryDir dir;
    PtyPair pty;
    TComPort cp;
    THexEditorEx incoming;
    THexEditorEx outgoing;
    std::unique_ptr<SerialCommands> serial;
    QList<ButtonCommand> buttons;
    // Atomic because the reader thread reads the clock while the test's thread sets it.
    std::atomic<qint64> now{Base};
    // Descriptor of the test's end of the cable, owned by the rig; -1 means that none is open.
    int farEnd = -1;
    qint64 fetched = 0; // by the reader since the port last opened

    // A missing pty pair does not stop construction: farEnd stays at -1 and ready() tells the
    // test. Tests that don't open a port can use the rig without asking.
    Rig() {
        serial = std::make_unique<SerialCommands>(cp, incoming.document(), outgoing.document(),
                                                  SerialJournalOptions{dir.path(), false}, ShellContext{});
        // The lambda keeps a pointer to this rig, so the rig has to stay where it was built.
        serial->setClock([this] { return now.load(); });
        buttons = serial->buttonCommands();
        cp.setPort(pty.a());
        if (pty.isValid()) farEnd = PtyPair::openRaw(pty.b());
    }
    // The commands go first, while the clock value, the port and the documents they use still
    // exist. Left to the members' own order, `now` would be destroyed before `serial`, as it is
    // declared after it.
    ~Rig() {
        serial.reset();
        closeFarEnd();
    }
    // A copy would share the far end's descriptor, and the clock would still point at the first
    // rig.
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    bool ready() const { return pty.isValid() && farEnd >= 0; }
    // Asks for the current record at every call, because commands such as Clear All replace it. A
    // reference kept from here is good only as long as no such command runs. The record has to be
    // a CaptureLog, as the cast is dereferenced directly.
    const capture::CaptureLog& log() const {
        return *dynamic_cast<const capture::CaptureLog*>(serial->record());
    }

    // Runs the command as its button would, under guarded(). A name that matches no command runs
    // nothing, so callers check the effect afterwards.
    void click(const char* name) {
        for (const ButtonCommand& b : buttons)
            if (qstrcmp(b.name, name) == 0) guarded(b.run);
    }
    // Bytes from the far end, fetched by the reader while the GUI thread takes no events.
    bool fetch(const QByteArray& data) {
        if (!PtyPair::writeAll(farEnd, data)) return false;
        // The port's count runs on from its last opening, so the target is a total: after "ab" and
        // then "cd" the wait is for 4, not 2.
        fetched += data.size();
        QDeadlineTimer deadline(Timeout);
        // Sleeps instead of processing events. That keeps fetched bytes waiting for the GUI
        // thread, which the "queued" steps depend on.
        while (cp.fetchedCount() < fetched && !deadline.hasExpired())
            QThread::msleep(1);
        // Equality rather than "at least": a byte too many is a failure as well.
        return cp.fetchedCount() == fetched;
    }
    // Bytes from the far end, all fetched before the GUI thread takes any, so they come as
    // one piece.
    bool receive(const QByteArray& data) {
        // Measured first because the document need not be empty. With "file" loaded, 4 bytes,
        // receiving "after" waits for a length of 9.
        const qint64 before = incoming.document().dataLength();
        if (!fetch(data)) return false;
        QDeadlineTimer deadline(Timeout);
        // Only now do events run, so the delivery finds everything fetched already.
        while (incoming.document().dataLength() < before + data.size() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return incoming.document().dataLength() == before + data.size();
    }
    // May be called again without harm: the -1 keeps the destructor from closing a number that
    // "unplug" has closed and the system may have given out anew.
    void closeFarEnd() {
        if (farEnd >= 0) ::close(farEnd);
        farEnd = -1;
    }
};

// Gives for example "9600 8N1 flow0". The parity's value indexes the letters, so the enumerators
// have to keep this order from 0, and a new one needs its letter here.
QString settingsText(const capture::LineSettings& s) {
    return QStringLiteral("%1 %2%3%4 flow%5")
        .arg(s.baud)
        .arg(s.dataBits)
        .arg(QLatin1Char("NOEMS"[int(s.parity)]))
        .arg(QLatin1String(s.stopBits == capture::StopBits::One   ? "1"
                           : s.stopBits == capture::StopBits::Two ? "2"
                                                                  : "1.5"))
        .arg(int(s.flow));
}

// One event as "kind flags what @step", steps counted from Base by the second.
QString describe(const capture::CaptureLog& log, qint64 index) {
    using capture::Kind;
    // The index must be one the log holds, since the result is dereferenced unchecked;
    // describeAll() keeps to 0 up to count() - 1.
    const capture::EventInfo info = *log.event(index);
    const QByteArray payload = log.payload(index);
    QString what;
    switch (info.kind) {
    case Kind::Received:
        what = QStringLiteral("received ") + QString::fromLatin1(payload);
        break;
    // A send has two times: the event's own at the end of the text and the moment it was drained
    // here. The test's clock stands still during a step, so both show the same one, as in "sent
    // xyz drained @2 3 @2".
    case Kind::Sent: {
        const capture::SentEvent sent = *log.sentEvent(index);
        what = QStringLiteral("sent %1 drained @%2")
                   .arg(QString::fromLatin1(sent.bytes))
                   .arg((sent.drained - Base) / Second);
        if (!sent.error.isEmpty()) what += QStringLiteral(" error ") + sent.error;
        break;
    }
    case Kind::PortOpened: {
        const capture::OpenedEvent opened = *capture::openedOf(payload);
        what = QStringLiteral("opened %1 %2").arg(opened.device, settingsText(opened.settings));
        break;
    }
    case Kind::PortClosed:
        what = QStringLiteral("closed");
        break;
    case Kind::PortLost:
        what = QStringLiteral("lost ") + *capture::textOf(payload);
        break;
    case Kind::PortBack:
        what = QStringLiteral("back ") + *capture::textOf(payload);
        break;
    case Kind::SettingChanged: {
        const capture::SettingChange change = *capture::settingChangeOf(payload);
        what =
            QStringLiteral("setting %1 -> %2").arg(settingsText(change.before), settingsText(change.after));
        break;
    }
    case Kind::LineStateUnknown:
        what = QStringLiteral("no line state");
        break;
    // LineState and LineErrors events land here as a bare number; the tests about them read the
    // payloads themselves.
    default:
        what = QStringLiteral("kind %1").arg(int(info.kind));
    }
    const qint64 offset = info.time - Base;
    // Whole seconds print as the step number, anything else as raw microseconds: Base + 2'000'000
    // gives "2", Base + 1'001'000 gives "1001000". A stamp that is slightly off therefore cannot
    // pass for a step.
    const QString at = offset % Second == 0 ? QString::number(offset / Second) : QString::number(offset);
    return QStringLiteral("%1 %2 @%3").arg(what).arg(info.flags).arg(at);
}

// The list keeps the log's order, so one comparison finds missing, extra and misplaced events
// alike.
QStringList describeAll(const capture::CaptureLog& log) {
    QStringList all;
    for (qint64 i = 0; i < log.count(); ++i)
        all << describe(log, i);
    return all;
}

} // namespace

// Every test function builds its own Rig, so each data row starts with a closed port, empty
// documents and a new record.
class TestSerialRecord : public QObject {
    Q_OBJECT
private slots:
    void sequencesAppendWhatHappened_data();
    void sequencesAppendWhatHappened();
    void newRecordBegins_data();
    void newRecordBegins();
    void openedFileGoesOnWithItsRecord_data();
    void openedFileGoesOnWithItsRecord();
    void lineStateEntriesAppendAndTellOncePerPass();
    void monitorReportsReachTheRecord();
};

// A step's place in the list is its time: the first runs at @0, the next at @1. The expected
// stamps follow from that, so inserting a step shifts those after it.
void TestSerialRecord::sequencesAppendWhatHappened_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("events");
    // Flags: a received piece 1 when it begins a burst; a send 1 RTS dropped, 2 raised, 4
    // failed; a loss 2 for a device gone from its path.
    // A pty tells no line state: each open says so once.
    const QString opened = QStringLiteral("opened %dev 9600 8N1 flow0 0 @0");
    const QString noLines = QStringLiteral("no line state 0 @0");
    // "de" comes two seconds after "abc" and so begins a burst of its own, flag 1. The send's 3 is
    // 1 + 2: RTS was dropped and raised.
    QTest::newRow("open, receive, send, receive, close")
        << QStringList{"open", "recv abc", "send xyz", "recv de", "close"}
        << QStringList{opened, noLines, "received abc 1 @1", "sent xyz drained @2 3 @2", "received de 1 @3",
                       "closed 0 @4"};
    // Read by the port but not yet taken when the user acts: they happened first.
    QTest::newRow("bytes waiting at a send go first")
        << QStringList{"open", "queued ab", "send xyz"}
        << QStringList{opened, noLines, "received ab 1 @1", "sent xyz drained @2 3 @2"};
    QTest::newRow("bytes waiting at a setting change go first")
        << QStringList{"open", "queued ab", "baud 19200"}
        << QStringList{opened, noLines, "received ab 1 @1", "setting 9600 8N1 flow0 -> 19200 8N1 flow0 0 @2"};
    // A millisecond on is within two characters at 9600 baud: the burst goes on, stamped when
    // its own read returned.
    QTest::newRow("a burst taken in two pieces")
        << QStringList{"open", "recv ab", "recv+ cd", "close"}
        << QStringList{opened, noLines, "received ab 1 @1", "received cd 0 @1001000", "closed 0 @3"};
    // The space after "send" is needed: the step is recognised by "send " and what follows, here
    // nothing, is the data.
    QTest::newRow("empty send still moves RTS")
        << QStringList{"open", "send ", "close"}
        << QStringList{opened, noLines, "sent  drained @1 3 @1", "closed 0 @2"};
    // The send is step 0 and leaves no trace, so the record starts with the opening at @1 and the
    // shared texts for @0 do not fit.
    QTest::newRow("send while closed is no event")
        << QStringList{"send xyz", "open"}
        << QStringList{"opened %dev 9600 8N1 flow0 0 @1", "no line state 0 @1"};
    QTest::newRow("lost and back") << QStringList{"open", "recv ab", "unplug", "plug", "recv cd", "close"}
                                   << QStringList{opened, noLines,
                                                  "received ab 1 @1",
                                                  "lost The serial device %dev was disconnected. 2 @2",
                                                  "back %dev 0 @3",
                                                  "no line state 0 @3",
                                                  "received cd 1 @4",
                                                  "closed 0 @5"};
    // The last change comes after the close and adds no event: settings are recorded for an open
    // port.
    QTest::newRow("setting changed while open")
        << QStringList{"open", "recv ab", "baud 19200", "recv cd", "close", "baud 9600"}
        << QStringList{opened, noLines, "received ab 1 @1", "setting 9600 8N1 flow0 -> 19200 8N1 flow0 0 @2",
                       "received cd 1 @3", "closed 0 @4"};
    // The change is made at step 2 but stamped 3, when the device returns, and it stands between
    // the return and the new word on line state.
    QTest::newRow("setting changed while away comes back with the device")
        << QStringList{"open", "unplug", "baud 19200", "plug"}
        << QStringList{opened, noLines, "lost The serial device %dev was disconnected. 2 @1", "back %dev 0 @3",
                       "setting 9600 8N1 flow0 -> 19200 8N1 flow0 0 @3", "no line state 0 @3"};
    QTest::newRow("another port closes")
        << QStringList{"open", "other port"} << QStringList{opened, noLines, "closed 0 @1"};
    // Flag 4 stands alone, without the RTS flags. The failed send is recorded before the loss,
    // both at the same step.
    QTest::newRow("failed send") << QStringList{"open", "cable gone, send"}
                                 << QStringList{opened, noLines, "sent xyz drained @1 error %error 4 @1",
                                                "lost The serial device %dev was disconnected. 2 @1"};
}

void TestSerialRecord::sequencesAppendWhatHappened() {
    QFETCH(QStringList, steps);
    QFETCH(QStringList, events);
    Rig rig;
    QVERIFY2(rig.ready(), "socat pty pair not available (socat is in ./dev's package list)");
    QByteArray received;
    for (int step = 0; step < steps.size(); ++step) {
        const QString s = steps[step];
        // "recv+" goes one millisecond on from the step before; the others return to the grid of
        // seconds. In the two-piece row the times are 0, 1, 1.001 and then 3 seconds.
        rig.now = s.startsWith(QLatin1String("recv+ ")) ? rig.now + 1000 : Base + step * Second;
        // Everything after the first space, so "recv+ cd" gives "cd" and a step without a space
        // gives nothing.
        const QByteArray argument = s.section(QLatin1Char(' '), 1).toLatin1();
        if (s == QLatin1String("open")) {
            rig.click("Open_btn");
            QVERIFY(rig.cp.connected());
            // Opening starts the port's count again, so the expected total has to start again with
            // it.
            rig.fetched = 0;
        } else if (s == QLatin1String("close")) {
            rig.click("Open_btn");
            QVERIFY(!rig.cp.connected());
        } else if (s.startsWith(QLatin1String("recv"))) {
            QVERIFY(rig.receive(argument));
            received += argument;
        } else if (s.startsWith(QLatin1String("queued "))) {
            // The bytes stay undelivered here; the next step has to bring them into the record
            // ahead of its own event.
            QVERIFY(rig.fetch(argument));
            received += argument;
        } else if (s.startsWith(QLatin1String("send "))) {
            HexDocument& out = rig.outgoing.document();
            // An earlier send may have left its text in the outgoing document, and this send must
            // carry its own bytes alone.
            if (out.dataLength() > 0) {
                out.selectAll();
                out.deleteSelection(QString());
            }
            if (!argument.isEmpty()) out.appendBytes(argument.constData(), argument.size());
            // Noted before the click. A closed port sends nothing, so there would be nothing to
            // read at the far end.
            const bool open = rig.cp.connected();
            rig.click("Button1");
            if (open) QCOMPARE(PtyPair::readSome(rig.farEnd, argument.size()), argument);
        } else if (s == QLatin1String("unplug")) {
            rig.closeFarEnd();
            QVERIFY(rig.pty.unplug());
            // Waits for the loss to be noticed within this step. Otherwise the clock would move on
            // and the loss would carry a later stamp.
            QTRY_COMPARE_WITH_TIMEOUT(rig.serial->link().awaitedDevice(), rig.pty.a(), Timeout);
        } else if (s == QLatin1String("plug")) {
            QVERIFY(rig.pty.plug());
            // The old far end was closed with the cable, so the new pair needs a descriptor of its
            // own before anything can be received.
            rig.farEnd = PtyPair::openRaw(rig.pty.b());
            QTRY_VERIFY_WITH_TIMEOUT(rig.cp.connected(), Timeout);
            rig.fetched = 0;
        } else if (s.startsWith(QLatin1String("baud "))) {
            guarded([&] { rig.cp.setBaudRate(argument == "19200" ? br19200 : br9600); });
        } else if (s == QLatin1String("other port")) {
            guarded([&] { rig.cp.setPort(rig.pty.dir() + QStringLiteral("/no-such-port")); });
            QVERIFY(!rig.cp.connected());
        } else if (s == QLatin1String("cable gone, send")) {
            rig.outgoing.document().appendBytes("xyz", 3);
            // The cable is gone but the port has not heard yet: the send fails on the line.
            rig.closeFarEnd();
            QVERIFY(rig.pty.unplug());
            rig.click("Button1");
            QCOMPARE(rig.ui.errors.size(), 1);
            QTRY_COMPARE_WITH_TIMEOUT(rig.serial->link().awaitedDevice(), rig.pty.a(), Timeout);
        } else {
            // Catches a mistyped step, which would otherwise pass as a step that does nothing.
            QFAIL(qPrintable(QStringLiteral("unknown step ") + s));
        }
    }
    for (QString& e : events) {
        // The device path is known only at run time. The list is this row's fetched copy, so it
        // can be filled in here.
        e.replace(QLatin1String("%dev"), rig.pty.a());
        if (e.contains(QLatin1String("%error"))) e.replace(QLatin1String("%error"), rig.ui.errors.value(0));
    }
    QCOMPARE(describeAll(rig.log()), events);
    // The incoming document and the record hold what came in, and nothing that went out.
    QCOMPARE(rig.incoming.document().wholeData(), received);
    // Sized by the log's own count, so a record with too many or too few bytes fails the
    // comparison as well.
    QByteArray recorded(rig.log().receivedBytes(), Qt::Uninitialized);
    rig.log().copyReceived(0, recorded.data(), recorded.size());
    QCOMPARE(recorded, received);
}

void TestSerialRecord::newRecordBegins_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("begins");
    QTest::newRow("Clear All") << "Clear All" << true;
    QTest::newRow("New") << "New" << true;
    QTest::newRow("Open") << "Open" << true;
    // An edit changes the document, never the record.
    QTest::newRow("deleting every byte") << "delete" << false;
}

void TestSerialRecord::newRecordBegins() {
    QFETCH(QString, action);
    QFETCH(bool, begins);
    Rig rig;
    QVERIFY2(rig.ready(), "socat pty pair not available (socat is in ./dev's package list)");
    rig.click("Open_btn");
    rig.now = Base + Second;
    QVERIFY(rig.receive("before"));
    // Kept for comparing the address; it is not dereferenced, as the command may replace the
    // record.
    const capture::CaptureSource* old = rig.serial->record();
    QSignalSpy replaced(rig.serial.get(), &SerialCommands::recordReplaced);
    rig.now = Base + 2 * Second;
    HexDocument& in = rig.incoming.document();
    if (action == QLatin1String("Clear All")) {
        rig.click("SpeedButton1");
    } else if (action == QLatin1String("New")) {
        in.newDocument();
    } else if (action == QLatin1String("Open")) {
        const QString file = rig.dir.filePath(QStringLiteral("data.bin"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write("file") == 4);
        f.close();
        in.loadFromFile(file);
    } else {
        in.selectAll();
        in.deleteSelection(QString());
    }
    // Checked before the branch, so that a command that failed is not taken for one that leaves
    // the record alone.
    QVERIFY(rig.ui.errors.isEmpty());
    if (!begins) {
        QCOMPARE(replaced.count(), 0);
        QCOMPARE(rig.serial->record(), old);
        QCOMPARE(rig.log().count(), qint64(3)); // opened, no line state, the bytes
        return;
    }
    // One replacement, told once, and the signal carries the record that is now current and still
    // empty.
    QCOMPARE(replaced.count(), 1);
    QCOMPARE(replaced.at(0).at(0).value<const capture::CaptureSource*>(), rig.serial->record());
    QCOMPARE(rig.serial->record()->count(), qint64(0));
    // The port is still open: the new record begins with its state, as old as its first event.
    rig.now = Base + 3 * Second;
    QVERIFY(rig.receive("after"));
    QCOMPARE(describeAll(rig.log()),
             (QStringList{QStringLiteral("opened %1 9600 8N1 flow0 0 @3").arg(rig.pty.a()),
                          "received after 1 @3"}));
    // Just "after": the six bytes of "before" belong to the record that was replaced.
    QCOMPARE(rig.log().receivedBytes(), qint64(5));
}

void TestSerialRecord::openedFileGoesOnWithItsRecord_data() {
    QTest::addColumn<bool>("openAtLoad");
    QTest::addColumn<QString>("during"); // what happens while the file loads
    QTest::addColumn<bool>("adopted");
    QTest::addColumn<QStringList>("after"); // the events after the saved ones, %dev the port
    const QString opened = QStringLiteral("opened %dev 9600 8N1 flow0 0 @");
    // The test opens the port itself at step 4 in this row, so the opening has that stamp and is
    // followed by the word on line state.
    QTest::newRow("port closed at the Open")
        << false << "" << true << QStringList{opened + "4", "no line state 0 @4", "received after 1 @5"};
    // The record goes on with the port's state, noted with its next event.
    QTest::newRow("port open at the Open")
        << true << "" << true << QStringList{opened + "5", "received after 1 @5"};
    QTest::newRow("a line event during the Open")
        << true << "line" << true << QStringList{opened + "3", "no line state 0 @3", "received after 1 @5"};
    // Bytes received meanwhile have positions in the record begun for the Open: it stays.
    QTest::newRow("bytes during the Open")
        << true << "bytes" << false << QStringList{opened + "3", "received mid 1 @3", "received after 1 @5"};
}

// A file saved with its record opens with it as the current record: its events stay, and the
// bytes received after get stream positions after the saved ones.
void TestSerialRecord::openedFileGoesOnWithItsRecord() {
    // Saves "before" with its record, clears, loads the file while `during` interferes, then
    // receives "after". The file's record is adopted unless bytes arrived in the meantime.
    QFETCH(bool, openAtLoad);
    QFETCH(QString, during);
    QFETCH(bool, adopted);
    QFETCH(QStringList, after);
    Rig rig;
    QVERIFY2(rig.ready(), "socat pty pair not available (socat is in ./dev's package list)");
    HexDocument& in = rig.incoming.document();
    // As the shell does.
    in.setRecord(rig.serial->record());
    connect(rig.serial.get(), &SerialCommands::recordReplaced, &in, &HexDocument::setRecord);
    rig.click("Open_btn");
    rig.now = Base + Second;
    QVERIFY(rig.receive("before"));
    rig.now = Base + 2 * Second;
    // In the closed row the saved record therefore ends with the closing at @2.
    if (!openAtLoad) rig.click("Open_btn");
    // Taken as text now, because Clear All below replaces the log it is read from.
    const QStringList saved = describeAll(rig.log());
    const QString file = rig.dir.filePath(QStringLiteral("line.bin"));
    in.saveToFile(file, true);
    // Clear All, which begins an empty record: the saved events can come back only from the file.
    rig.click("SpeedButton1");
    QCOMPARE(rig.log().count(), qint64(0));

    rig.now = Base + 3 * Second;
    QByteArray mid;
    in.onProgress = [&](THexProgressKind, const QString&, int, bool&) {
        if (during == QLatin1String("line")) rig.serial->recordLineStateUnknown();
        // Progress may be reported more than once; `mid` is set before receiving, so the bytes are
        // sent a single time even if the callback runs again.
        if (during == QLatin1String("bytes") && mid.isEmpty()) {
            mid = "mid";
            QVERIFY(rig.receive(mid));
        }
    };
    QSignalSpy replaced(rig.serial.get(), &SerialCommands::recordReplaced);
    in.loadFromFile(file);
    // The callback refers to this test's locals and must not act on anything after the load.
    in.onProgress = {};
    QVERIFY(rig.ui.errors.isEmpty());
    // The Open begins a record and may then put the file's in its place, so the number is left
    // open and the last signal is what counts.
    QVERIFY(replaced.count() >= 1);
    QCOMPARE(replaced.last().at(0).value<const capture::CaptureSource*>(), rig.serial->record());
    // The length of "before" when its record is adopted. The record begun for the Open counts from
    // 0 instead.
    const qint64 savedBytes = adopted ? 6 : 0;
    // 6 + 0 after an adoption; 0 + 3 when "mid" came during the load.
    QCOMPARE(rig.serial->link().streamPosition(), savedBytes + mid.size());
    QCOMPARE(in.originOf(0), qint64(0));

    rig.now = Base + 4 * Second;
    if (!openAtLoad) {
        rig.click("Open_btn");
        rig.fetched = 0;
    }
    rig.now = Base + 5 * Second;
    QVERIFY(rig.receive("after"));
    QCOMPARE(in.wholeData(), "before" + mid + "after");
    // The first byte behind the file's six. After an adoption that is the "a" of "after" at stream
    // position 6; in the bytes row it is the "m" of "mid" at 0.
    QCOMPARE(in.originOf(6), savedBytes);
    // The last byte of "after" lies 4 behind its first: 6 + 0 + 4 = 10 after an adoption, 0 + 3 +
    // 4 = 7 in the bytes row.
    QCOMPARE(in.originOf(in.dataLength() - 1), savedBytes + mid.size() + 4);
    for (QString& e : after)
        e.replace(QLatin1String("%dev"), rig.pty.a());
    QCOMPARE(describeAll(rig.log()), (adopted ? saved : QStringList()) + after);
    // 6 + 0 + 5 = 11 bytes with the saved ones, 0 + 3 + 5 = 8 without.
    QCOMPARE(rig.log().receivedBytes(), savedBytes + mid.size() + 5);
}

// Entries are handed straight to the subsystem. The port stays closed, so the pty pair isn't asked
// for.
void TestSerialRecord::lineStateEntriesAppendAndTellOncePerPass() {
    Rig rig;
    QSignalSpy grew(rig.serial.get(), &SerialCommands::recordGrew);
    rig.serial->recordLineState(0, capture::line::Cts);
    rig.serial->recordLineErrors({0, 2, 0, 1, 0});
    rig.serial->recordLineStateUnknown();
    QCOMPARE(grew.count(), 0); // told from the event loop, not from inside each append
    QTRY_COMPARE(grew.count(), 1);
    // One more pass of the event loop, to show that no second signal was still on its way for the
    // three entries.
    QCoreApplication::processEvents();
    QCOMPARE(grew.count(), 1);

    const capture::CaptureLog& log = rig.log();
    QCOMPARE(log.count(), qint64(3));
    QCOMPARE(log.event(0)->kind, capture::Kind::LineState);
    QCOMPARE(log.event(0)->time, Base);
    const capture::LineChange change = *capture::lineChangeOf(log.payload(0));
    QCOMPARE(change.before, quint8(0));
    QCOMPARE(change.after, capture::line::Cts);
    QCOMPARE(log.event(1)->kind, capture::Kind::LineErrors);
    QCOMPARE(*capture::lineErrorsOf(log.payload(1)), (capture::LineErrors{0, 2, 0, 1, 0}));
    QCOMPARE(log.event(2)->kind, capture::Kind::LineStateUnknown);
}

void TestSerialRecord::monitorReportsReachTheRecord() {
    // A port whose driver tells its lines: what its monitor sees comes into the record on the
    // GUI thread, after the bytes fetched before it, at the monitor's time.
    IN_LINE_CHILD();
    Rig rig;
    QVERIFY2(rig.ready(), "socat pty pair not available (socat is in ./dev's package list)");
    LineRig line;
    QVERIFY(line.script);
    // The script is to answer for this terminal, which it knows by device number. stat() follows
    // links, so the number is the terminal's own even if the path is a link to it.
    struct stat status {};
    QVERIFY(::stat(QFile::encodeName(rig.pty.a()).constData(), &status) == 0);
    // Set before the port opens, so the opening already finds CTS and DSR up and the record has no
    // entry for an unknown line state.
    line.script->answers = linescript::AnswerAll;
    line.script->lines = TIOCM_CTS | TIOCM_DSR;
    line.script->device = status.st_rdev;
    rig.click("Open_btn");
    QVERIFY(rig.cp.connected());
    QVERIFY(line.waitAsleep());
    rig.now = Base + Second;
    QVERIFY(rig.receive("ab"));
    // The clock moves before the lines do, as the change is to be stamped with the time the
    // monitor saw it.
    rig.now = Base + 2 * Second;
    // CTS goes down while DSR stays up, and one framing error is counted with it: one change and
    // one error entry.
    line.move(TIOCM_DSR, {linescript::Cts, linescript::Frame});
    QTRY_VERIFY(rig.log().count() >= 4);
    const capture::CaptureLog& log = rig.log();
    // The wait above is satisfied by four or more; this makes sure that no extra event came along.
    QCOMPARE(log.count(), qint64(4));
    QCOMPARE(log.event(0)->kind, capture::Kind::PortOpened);
    QCOMPARE(log.event(1)->kind, capture::Kind::Received);
    const capture::EventInfo change = *log.event(2);
    QCOMPARE(change.kind, capture::Kind::LineState);
    QCOMPARE(change.time, Base + 2 * Second);
    // Two bytes, "ab", came in before the change, which puts it at stream position 2.
    QCOMPARE(change.position, qint64(2));
    const capture::LineChange lines = *capture::lineChangeOf(log.payload(2));
    QCOMPARE(lines.before, quint8(capture::line::Cts | capture::line::Dsr));
    QCOMPARE(lines.after, quint8(capture::line::Dsr));
    QCOMPARE(log.event(3)->kind, capture::Kind::LineErrors);
    QCOMPARE(*capture::lineErrorsOf(log.payload(3)), (capture::LineErrors{0, 1, 0, 0, 0}));
    // Closes the port while the scripted lines are still there; `line` is destroyed before `rig`
    // at the end of the function.
    rig.click("Open_btn");
}

QTEST_MAIN(TestSerialRecord)
#include "tst_serialrecord.moc"
