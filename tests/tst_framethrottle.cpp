// The frame throttle behind the view's rows, its scroll bars and the status bar: a request
// after a quiet spell runs at once (or after the event at hand), requests within the interval
// join one later run, and a run made directly drops the waiting one. The throttle reads a
// clock the test advances, so every decision is at an exact time.
#include "core/framethrottle.h"

#include <QCoreApplication>
#include <QTest>
#include <functional>
#include <optional>

class TestFrameThrottle : public QObject {
    Q_OBJECT
private slots:
    void requestRunsOnlyWhenDue_data();
    void requestRunsOnlyWhenDue();
    void requestsWithinTheIntervalJoinOneRun();
    void aDirectRunDropsTheWaitingOne();
    void dueRunWaitsForTheEventAtHand();
    void timerWaitsForTheClock();
    void aQuietEndRunsSoonerThanTheInterval();
    void aFrameTakesAlongWhatWouldComeBeforeTheNext();
};

namespace {
// A throttle on a test clock whose action counts its runs and reports them as every action
// must.
struct Counted {
    qint64 now = 1000;
    int runs = 0;
    std::function<void()> afterRun;
    FrameThrottle throttle;
    explicit Counted(int interval, FrameThrottle::Due due = FrameThrottle::Due::Now, int slack = 0)
        : throttle(
              interval,
              [this] {
                  ++runs;
                  throttle.ran();
                  if (afterRun) afterRun();
              },
              due, slack) {
        throttle.setClock([this] { return now; });
    }
};
} // namespace

void TestFrameThrottle::requestRunsOnlyWhenDue_data() {
    QTest::addColumn<int>("slack");
    QTest::addColumn<int>("since"); // milliseconds since the last run; -1: none yet
    QTest::addColumn<bool>("runsNow");
    QTest::newRow("first request") << 0 << -1 << true;
    QTest::newRow("first request with slack") << 8 << -1 << true;
    QTest::newRow("within the interval") << 0 << 10 << false;
    QTest::newRow("a millisecond short") << 0 << 39 << false;
    QTest::newRow("interval over") << 0 << 40 << true;
    QTest::newRow("long quiet") << 0 << 100000 << true;
    QTest::newRow("short of the slack") << 8 << 31 << false;
    QTest::newRow("within the slack") << 8 << 32 << true;
}

void TestFrameThrottle::requestRunsOnlyWhenDue() {
    QFETCH(int, slack);
    QFETCH(int, since);
    QFETCH(bool, runsNow);
    Counted c(40, FrameThrottle::Due::Now, slack);
    if (since >= 0) {
        c.throttle.ran();
        c.now += since;
    }
    c.throttle.request();
    QCOMPARE(c.runs, runsNow ? 1 : 0);
    QCOMPARE(c.throttle.isWaiting(), !runsNow);
    if (runsNow) return;
    // The waiting run comes when the interval (less the slack) is over, not before.
    c.now += 40 - slack - since - 1;
    c.throttle.runIfDue();
    QCOMPARE(c.runs, 0);
    QVERIFY(c.throttle.isWaiting());
    c.now += 1;
    c.throttle.runIfDue();
    QCOMPARE(c.runs, 1);
    QVERIFY(!c.throttle.isWaiting());
}

void TestFrameThrottle::requestsWithinTheIntervalJoinOneRun() {
    Counted c(40);
    c.throttle.request();
    c.now += 10;
    for (int i = 0; i < 5; ++i)
        c.throttle.request();
    QCOMPARE(c.runs, 1);
    QVERIFY(c.throttle.isWaiting());
    // The joined run starts a new interval: a request right after it waits again.
    bool waitedAgain = false;
    c.afterRun = [&] {
        c.afterRun = nullptr;
        c.throttle.request();
        waitedAgain = c.throttle.isWaiting();
    };
    c.now += 30;
    c.throttle.runIfDue();
    QCOMPARE(c.runs, 2);
    QVERIFY(waitedAgain);
    c.now += 39;
    c.throttle.runIfDue();
    QCOMPARE(c.runs, 2);
    c.now += 1;
    c.throttle.runIfDue();
    QCOMPARE(c.runs, 3);
}

void TestFrameThrottle::aDirectRunDropsTheWaitingOne() {
    Counted c(40);
    c.throttle.request();
    c.throttle.request();
    QVERIFY(c.throttle.isWaiting());
    c.now += 20;
    c.throttle.ran();
    QVERIFY(!c.throttle.isWaiting());
    QCOMPARE(c.runs, 1);
    // The direct run started the interval again.
    c.now += 39;
    c.throttle.request();
    QVERIFY(c.throttle.isWaiting());
    QCOMPARE(c.runs, 1);
    c.now += 1;
    c.throttle.runIfDue();
    QCOMPARE(c.runs, 2);
}

void TestFrameThrottle::dueRunWaitsForTheEventAtHand() {
    // A due request still runs only once the event loop gets its turn, and requests until
    // then join it.
    Counted c(40, FrameThrottle::Due::AfterThisEvent, 8);
    c.throttle.request();
    c.throttle.request();
    QCOMPARE(c.runs, 0);
    QVERIFY(c.throttle.isWaiting());
    QCOMPARE(c.throttle.waitMilliseconds(), 0);
    QCoreApplication::processEvents();
    QCOMPARE(c.runs, 1);
    QVERIFY(!c.throttle.isWaiting());
    c.now += 32;
    c.throttle.request();
    QCOMPARE(c.runs, 1);
    QCoreApplication::processEvents();
    QCOMPARE(c.runs, 2);

    // Short of the slack a request waits for the interval's end, however often the loop turns.
    c.now += 31;
    c.throttle.request();
    QVERIFY(c.throttle.isWaiting());
    QCOMPARE(c.throttle.waitMilliseconds(), 9);
    QCoreApplication::processEvents();
    QCOMPARE(c.runs, 2);
}

void TestFrameThrottle::timerWaitsForTheClock() {
    // The timer only wakes the throttle: woken early by the clock, it runs nothing and sets
    // the timer for the rest of the interval; once the clock says so, the wake-up runs it.
    Counted c(20);
    c.throttle.request();
    c.throttle.request();
    QCOMPARE(c.runs, 1);
    QCOMPARE(c.throttle.waitMilliseconds(), 20);
    c.throttle.wake();
    QCOMPARE(c.runs, 1);
    QCOMPARE(c.throttle.waitMilliseconds(), 20);
    c.now += 15;
    c.throttle.wake();
    QCOMPARE(c.runs, 1);
    QCOMPARE(c.throttle.waitMilliseconds(), 5);
    c.now += 5;
    c.throttle.wake();
    QCOMPARE(c.runs, 2);
    QVERIFY(!c.throttle.isWaiting());
}

void TestFrameThrottle::aQuietEndRunsSoonerThanTheInterval() {
    Counted c(250);
    c.throttle.setQuiet(80);
    // The first request of a stream runs at once; the next ones wait, and each moves the run
    // to 80 ms after it, never past the interval's end.
    c.throttle.request();
    QCOMPARE(c.runs, 1);
    for (int step = 0; step < 12; ++step) {
        c.now += 10;
        c.throttle.request();
        c.throttle.runIfDue();
    }
    QCOMPARE(c.runs, 1);
    QCOMPARE(c.throttle.waitMilliseconds(), 80);
    for (int step = 0; step < 6; ++step) {
        c.now += 10;
        c.throttle.request();
    }
    QCOMPARE(c.throttle.waitMilliseconds(), 250 - 180);
    // The stream's bursts run four times a second.
    for (int step = 0; step < 7; ++step) {
        c.now += 10;
        c.throttle.request();
        c.throttle.runIfDue();
    }
    QCOMPARE(c.runs, 2);
    // Quiet: 80 ms after the last request the waiting run comes.
    c.now += 10;
    c.throttle.request();
    c.now += 79;
    c.throttle.runIfDue();
    QCOMPARE(c.runs, 2);
    c.now += 1;
    c.throttle.runIfDue();
    QCOMPARE(c.runs, 3);
    // After that quiet, the next request runs at once, however recent the last run.
    c.now += 80;
    c.throttle.request();
    QCOMPARE(c.runs, 4);
    c.now += 5;
    c.throttle.request();
    QCOMPARE(c.runs, 4);
    QVERIFY(c.throttle.isWaiting());
    // A run due after the event at hand is not pushed back by the event's further requests.
    Counted after(250, FrameThrottle::Due::AfterThisEvent);
    after.throttle.setQuiet(80);
    after.throttle.request();
    after.throttle.runIfDue();
    QCOMPARE(after.runs, 1);
    after.now += 100;
    after.throttle.request();
    after.throttle.request();
    QVERIFY(after.throttle.isWaiting());
    QCOMPARE(after.throttle.waitMilliseconds(), 0);
}

QTEST_GUILESS_MAIN(TestFrameThrottle)
#include "tst_framethrottle.moc"

void TestFrameThrottle::aFrameTakesAlongWhatWouldComeBeforeTheNext() {
    Counted slow(250);
    slow.throttle.request();
    QCOMPARE(slow.runs, 1);
    slow.now += 200;
    slow.throttle.request();
    QCOMPARE(slow.throttle.waitMilliseconds(), 50);
    // Its run would come after the next frame: that frame takes it.
    FrameThrottle::frameComing();
    QCOMPARE(slow.runs, 1);
    slow.now += 10;
    FrameThrottle::frameComing();
    QCOMPARE(slow.runs, 2);
    QVERIFY(!slow.throttle.isWaiting());
    // Early for the frame only: the next interval counts from when the run was due (+250),
    // so the runs still come four times a second.
    slow.now += 200;
    slow.throttle.request();
    QCOMPARE(slow.runs, 2);
    QCOMPARE(slow.throttle.waitMilliseconds(), 250 + 250 - 410);
    // Nothing waits: a frame runs nothing.
    FrameThrottle::frameComing();
    QCOMPARE(slow.runs, 2);

    // A frame's own throttle keeps its pace, and a run due after the event at hand stays
    // there.
    Counted frame(FrameThrottle::FrameMilliseconds);
    frame.throttle.request();
    frame.now += 20;
    frame.throttle.request();
    Counted after(250, FrameThrottle::Due::AfterThisEvent);
    after.throttle.request();
    FrameThrottle::frameComing();
    QCOMPARE(frame.runs, 1);
    QCOMPARE(after.runs, 0);
    QVERIFY(frame.throttle.isWaiting());
    QVERIFY(after.throttle.isWaiting());

    // A run that ends another throttle: the ended one is not asked.
    Counted first(250);
    std::optional<Counted> second(std::in_place, 250);
    for (Counted* c : {&first, &*second}) {
        c->throttle.request();
        c->now += 230;
        c->throttle.request();
    }
    first.afterRun = [&] { second.reset(); };
    FrameThrottle::frameComing();
    QCOMPARE(first.runs, 2);
    QVERIFY(!second);
}
