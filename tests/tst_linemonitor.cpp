// The port's line monitor: modem line changes and driver counter moves as a UART driver
// reports them (through the line preload), the one report of a device without line state,
// and the end of the watch on close and loss.

#include "linerig.h"

#include "comport/linemonitor.h"

#include <QDir>
#include <QTest>

#include <atomic>
#include <mutex>
#include <vector>

namespace {

// Drives a port on a pseudo-terminal and compares the line reports that reach a sink with an exact
// expected list. A typical test attaches a RecordingSink, opens the port, waits until the monitor
// has settled, sets the test clock, and then moves scripted lines or counters, or sends bytes. The
// sink stores each call as a Report under a mutex, and the test thread polls copies of that list.
// Time and position are compared too, so the clock is set before the event under test. Thread
// counts taken before opening show which modes run a thread of their own.
struct Report {
    enum Kind { Unknown, Line, Errors };
    Kind kind = Line;
    quint8 before = 0;
    quint8 after = 0;
    LineErrorCounts errors;
    qint64 time = 0;
    quint64 position = 0;
    bool operator==(const Report&) const = default;
};

// Leaves time and position at 0; lineChanges stamps both into its rows later.
Report line(quint8 before, quint8 after) {
    return {Report::Line, before, after, {}, 0, 0};
}

Report errors(const LineErrorCounts& moved) {
    return {Report::Errors, 0, 0, moved, 0, 0};
}

char* describe(const Report& r) {
    QString text;
    switch (r.kind) {
    case Report::Unknown:
        text = QStringLiteral("unknown");
        break;
    case Report::Line:
        text = QStringLiteral("lines %1 -> %2").arg(r.before).arg(r.after);
        break;
    case Report::Errors:
        text = QStringLiteral("errors brk %1 frame %2 parity %3 overrun %4 buffer %5")
                   .arg(r.errors.breaks)
                   .arg(r.errors.framing)
                   .arg(r.errors.parity)
                   .arg(r.errors.overrun)
                   .arg(r.errors.bufferOverrun);
        break;
    }
    text += QStringLiteral(" at %1, position %2").arg(r.time).arg(r.position);
    // qPrintable points into a temporary that dies with this statement, and QTest frees the text
    // with delete[], so it gets a copy made by qstrdup.
    return qstrdup(qPrintable(text));
}

// Keeps reports in arrival order. The port may call in while the test thread reads, so add and
// reports both take the mutex.
class RecordingSink : public LineSink {
public:
    void lineStateUnknown(qint64 time, quint64 position) override {
        add({Report::Unknown, 0, 0, {}, time, position});
    }
    void lineChanged(quint8 before, quint8 after, qint64 time, quint64 position) override {
        add({Report::Line, before, after, {}, time, position});
    }
    void lineErrors(const LineErrorCounts& moved, qint64 time, quint64 position) override {
        add({Report::Errors, 0, 0, moved, time, position});
    }
    // Waits until at least `count` reports came, then a little longer for any more.
    QList<Report> await(qsizetype count, int timeoutMs = 10000) {
        // On a timeout the loop just ends and the list is returned as it stands, so the caller's
        // comparison fails instead of the test hanging.
        QDeadlineTimer deadline(timeoutMs);
        while (reports().size() < count && !deadline.hasExpired())
            QThread::msleep(1);
        // Gives a surplus report time to show up. With a count of 0 the loop above ends at once
        // and these 50 ms are the whole wait.
        QThread::msleep(50);
        return reports();
    }
    QList<Report> reports() {
        const std::lock_guard lock(m_mutex);
        return m_reports;
    }

private:
    void add(const Report& r) {
        const std::lock_guard lock(m_mutex);
        m_reports.append(r);
    }
    std::mutex m_mutex;
    QList<Report> m_reports;
};

int threadCount() {
    // Linux lists one directory per thread here. Without NoDotAndDotDot the two dot entries would
    // count as threads as well.
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

bool waitMode(TComPort& port, LineMonitor::Mode mode) {
    QDeadlineTimer deadline(10000);
    while (port.lineMonitorMode() != mode && !deadline.hasExpired())
        QThread::msleep(1);
    return port.lineMonitorMode() == mode;
}

// Sends `count` bytes from the far end and waits until the port fetched `total` in all.
bool sendBytes(OpenLink& link, int count, qint64 total) {
    const QByteArray bytes(count, 'x');
    if (::write(link.far, bytes.constData(), size_t(count)) != count) return false;
    QDeadlineTimer deadline(10000);
    while (link.port.fetchedCount() < total && !deadline.hasExpired())
        QThread::msleep(1);
    // The total is cumulative and must match exactly: after 2 bytes, sending 1 more needs a total
    // of 3, and an unexpected fourth byte fails.
    return link.port.fetchedCount() == total;
}

// Stands still until a test stores a new value, so report times can be compared exactly. It is
// atomic because the port may read it from a thread other than the test's.
std::atomic<qint64> clockValue{1000000};
qint64 testClock() {
    return clockValue.load();
}

} // namespace

namespace QTest {
template <> inline char* toString(const Report& r) {
    return describe(r);
}
} // namespace QTest

Q_DECLARE_METATYPE(QList<Report>)
Q_DECLARE_METATYPE(QList<linescript::Counter>)
Q_DECLARE_METATYPE(LineMonitor::Mode)
Q_DECLARE_METATYPE(LineErrorCounts)

class TestLineMonitor : public QObject {
    Q_OBJECT
private slots:
    void lineChanges_data();
    void lineChanges();
    void counterMoves_data();
    void counterMoves();
    void plainPtyIsUnknown();
    void unknownCostsNothing();
    void closeEndsWatch_data();
    void closeEndsWatch();
};

void TestLineMonitor::lineChanges_data() {
    using namespace linescript;
    namespace ml = modemline;
    QTest::addColumn<uint>("answers");
    QTest::addColumn<LineMonitor::Mode>("mode");
    QTest::addColumn<int>("initial"); // TIOCM_* bits
    QTest::addColumn<int>("lines");
    QTest::addColumn<QList<Counter>>("counters"); // each moves by one
    QTest::addColumn<QList<Report>>("expected");
    const auto waiting = LineMonitor::Mode::Waiting;
    const auto polling = LineMonitor::Mode::Polling;

    // A value must have exactly its column's type, hence the casts to uint.
    QTest::newRow("CTS off") << uint(AnswerAll) << waiting << (TIOCM_CTS | TIOCM_DSR) << TIOCM_DSR
                             << QList<Counter>{Cts} << QList<Report>{line(ml::Cts | ml::Dsr, ml::Dsr)};
    QTest::newRow("DSR on") << uint(AnswerAll) << waiting << 0 << TIOCM_DSR << QList<Counter>{Dsr}
                            << QList<Report>{line(0, ml::Dsr)};
    QTest::newRow("DCD on") << uint(AnswerAll) << waiting << TIOCM_DSR << (TIOCM_DSR | TIOCM_CAR)
                            << QList<Counter>{Dcd} << QList<Report>{line(ml::Dsr, ml::Dsr | ml::Dcd)};
    QTest::newRow("DCD off") << uint(AnswerAll) << waiting << TIOCM_CAR << 0 << QList<Counter>{Dcd}
                             << QList<Report>{line(ml::Dcd, 0)};
    // The driver counts RI's trailing edges: the line is off again when anyone looks.
    QTest::newRow("RI pulse") << uint(AnswerAll) << waiting << 0 << 0 << QList<Counter>{Rng}
                              << QList<Report>{line(0, ml::Ri), line(ml::Ri, 0)};
    QTest::newRow("CTS pulse shorter than a look")
        << uint(AnswerAll) << waiting << TIOCM_CTS << TIOCM_CTS << QList<Counter>{Cts, Cts}
        << QList<Report>{line(ml::Cts, 0), line(0, ml::Cts)};
    // CTS moves twice but reads off before and after, while DSR ends up on. The hidden edge comes
    // first, 0 to CTS; the second report then takes CTS off and brings DSR on together, so the
    // last state equals the lines as read.
    QTest::newRow("DSR on during a CTS pulse")
        << uint(AnswerAll) << waiting << 0 << TIOCM_DSR << QList<Counter>{Cts, Dsr, Cts}
        << QList<Report>{line(0, ml::Cts), line(ml::Cts, ml::Dsr)};
    QTest::newRow("DSR on with a break")
        << uint(AnswerAll) << waiting << 0 << TIOCM_DSR << QList<Counter>{Dsr, Brk}
        << QList<Report>{line(0, ml::Dsr), errors({.breaks = 1})};
    // Without counters the change has to be found by comparing the lines themselves.
    QTest::newRow("CTS on, TIOCMGET only") << uint(AnswerGet) << polling << 0 << TIOCM_CTS
                                           << QList<Counter>{Cts} << QList<Report>{line(0, ml::Cts)};
    QTest::newRow("CTS pulse, TIOCMIWAIT missing")
        << uint(AnswerGet | AnswerCount) << polling << TIOCM_CTS << TIOCM_CTS << QList<Counter>{Cts, Cts}
        << QList<Report>{line(ml::Cts, 0), line(0, ml::Cts)};
    // A wait that does not block cannot be used for waiting, so the monitor is expected to settle
    // in Polling even though TIOCMIWAIT is answered.
    QTest::newRow("CTS on, TIOCMIWAIT returns at once")
        << uint(AnswerAll | WaitReturnsAtOnce) << polling << 0 << TIOCM_CTS << QList<Counter>{Cts}
        << QList<Report>{line(0, ml::Cts)};
}

void TestLineMonitor::lineChanges() {
    IN_LINE_CHILD();
    QFETCH(uint, answers);
    QFETCH(LineMonitor::Mode, mode);
    QFETCH(int, initial);
    QFETCH(int, lines);
    QFETCH(QList<linescript::Counter>, counters);
    QFETCH(QList<Report>, expected);

    LineRig rig;
    RecordingSink sink;
    rig.link.port.setClock(testClock);
    QVERIFY(rig.open(answers, initial, &sink));
    QVERIFY(waitMode(rig.link.port, mode));
    // The monitor must already be asleep in its wait, so that the move below is what wakes it.
    // Polling has no such wait.
    if (mode == LineMonitor::Mode::Waiting) QVERIFY(rig.waitAsleep());
    // Three bytes fetched beforehand make the expected position differ from 0, so a report with an
    // unset position fails.
    QVERIFY(sendBytes(rig.link, 3, 3));
    clockValue = 77000000;
    rig.move(lines, counters);
    // Both halves of a pulse carry the same time and position, since they are found in one look.
    for (Report& r : expected) {
        r.time = 77000000;
        r.position = 3;
    }
    QCOMPARE(sink.await(expected.size()), expected);
}

void TestLineMonitor::counterMoves_data() {
    using namespace linescript;
    QTest::addColumn<QList<Counter>>("counters");
    QTest::addColumn<LineErrorCounts>("moved");
    QTest::newRow("framing") << QList<Counter>{Frame} << LineErrorCounts{.framing = 1};
    QTest::newRow("parity twice") << QList<Counter>{Parity, Parity} << LineErrorCounts{.parity = 2};
    QTest::newRow("overrun") << QList<Counter>{Overrun} << LineErrorCounts{.overrun = 1};
    QTest::newRow("break") << QList<Counter>{Brk} << LineErrorCounts{.breaks = 1};
    QTest::newRow("buffer overrun") << QList<Counter>{BufOverrun} << LineErrorCounts{.bufferOverrun = 1};
    QTest::newRow("framing and overrun")
        << QList<Counter>{Frame, Overrun, Frame} << LineErrorCounts{.framing = 2, .overrun = 1};
    // Bytes received and sent are no errors.
    QTest::newRow("rx and tx") << QList<Counter>{Rx, Tx} << LineErrorCounts{};
}

void TestLineMonitor::counterMoves() {
    IN_LINE_CHILD();
    QFETCH(QList<linescript::Counter>, counters);
    QFETCH(LineErrorCounts, moved);

    LineRig rig;
    RecordingSink sink;
    rig.link.port.setClock(testClock);
    QVERIFY(rig.open(linescript::AnswerAll, TIOCM_DSR, &sink));
    QVERIFY(rig.waitAsleep());
    clockValue = 5000000;
    // The lines stay as they were at opening, DSR on, so only the counters move and no line report
    // may appear.
    rig.move(TIOCM_DSR, counters);
    // Errors come with received bytes: the read after them tells.
    QVERIFY(sendBytes(rig.link, 2, 2));
    QList<Report> expected;
    // For the row with only Rx and Tx nothing is appended, and the test then demands silence.
    // Otherwise a single report holds all the moves, stamped after both bytes.
    if (moved.any()) expected.append({Report::Errors, 0, 0, moved, 5000000, 2});
    QCOMPARE(sink.await(expected.size()), expected);
    // Once reported, a counter that stays put is not reported again.
    QVERIFY(sendBytes(rig.link, 1, 3));
    QCOMPARE(sink.await(expected.size()), expected);
}

void TestLineMonitor::plainPtyIsUnknown() {
    OpenLink link;
    RecordingSink sink;
    link.port.setClock(testClock);
    // Set before start because the one report belongs to the opening, at position 0.
    link.port.setLineSink(&sink);
    const int threads = threadCount();
    clockValue = 9000000;
    QVERIFY(link.start());
    QCOMPARE(link.port.lineMonitorMode(), LineMonitor::Mode::Unknown);
    QCOMPARE(threadCount(), threads + 1); // the reader's, none for the lines
    QVERIFY(sendBytes(link, 4, 4));
    const QList<Report> once{{Report::Unknown, 0, 0, {}, 9000000, 0}};
    QCOMPARE(sink.await(1), once);
    link.port.close();
    QCOMPARE(link.port.lineMonitorMode(), LineMonitor::Mode::Stopped);
    QCOMPARE(sink.reports(), once);
}

void TestLineMonitor::unknownCostsNothing() {
    IN_LINE_CHILD();
    LineRig rig;
    RecordingSink sink;
    const int threads = threadCount();
    QVERIFY(rig.open(0, 0, &sink));
    QCOMPARE(rig.link.port.lineMonitorMode(), LineMonitor::Mode::Unknown);
    QCOMPARE(threadCount(), threads + 1); // the reader's
    // Taken after opening. The same number after five received bytes shows that a refused port
    // does not ask again on each read.
    const uint32_t calls = rig.script->calls.load();
    QVERIFY(calls > 0); // the port did ask, and was refused
    QVERIFY(sendBytes(rig.link, 5, 5));
    QCOMPARE(sink.await(1).size(), 1);
    QCOMPARE(sink.reports().front().kind, Report::Unknown);
    QCOMPARE(rig.script->calls.load(), calls);
}

void TestLineMonitor::closeEndsWatch_data() {
    QTest::addColumn<uint>("answers");
    QTest::addColumn<LineMonitor::Mode>("mode");
    QTest::addColumn<bool>("unplug");
    QTest::newRow("close while in TIOCMIWAIT")
        << uint(linescript::AnswerAll) << LineMonitor::Mode::Waiting << false;
    QTest::newRow("close while polling")
        << uint(linescript::AnswerGet) << LineMonitor::Mode::Polling << false;
    QTest::newRow("loss while in TIOCMIWAIT")
        << uint(linescript::AnswerAll) << LineMonitor::Mode::Waiting << true;
}

void TestLineMonitor::closeEndsWatch() {
    IN_LINE_CHILD();
    QFETCH(uint, answers);
    QFETCH(LineMonitor::Mode, mode);
    QFETCH(bool, unplug);

    LineRig rig;
    RecordingSink sink;
    const int threads = threadCount();
    QVERIFY(rig.open(answers, 0, &sink));
    QVERIFY(waitMode(rig.link.port, mode));
    if (mode == LineMonitor::Mode::Waiting) QVERIFY(rig.waitAsleep());
    // Counted only once the mode is reached, when both threads are sure to exist.
    QCOMPARE(threadCount(), threads + 2); // the reader's and the monitor's
    if (unplug) {
        QVERIFY(rig.link.pty.unplug());
        // A loss is noticed some time after the unplug, so this waits with events running; close
        // has ended the watch by the time it returns.
        QTRY_VERIFY_WITH_TIMEOUT(!rig.link.port.connected(), 10000);
    } else {
        rig.link.port.close();
    }
    QCOMPARE(rig.link.port.lineMonitorMode(), LineMonitor::Mode::Stopped);
    QCOMPARE(rig.script->waiting.load(), 0u);
    // Back to the count from before opening: both threads have ended, not merely gone idle.
    QCOMPARE(threadCount(), threads);
    rig.move(TIOCM_CTS, {linescript::Cts});
    // Asks for one report although none may come, so the full 100 ms pass, plus the pause in
    // await, before the empty list is accepted.
    QCOMPARE(sink.await(1, 100), QList<Report>{});
}

QTEST_GUILESS_MAIN(TestLineMonitor)
#include "tst_linemonitor.moc"
