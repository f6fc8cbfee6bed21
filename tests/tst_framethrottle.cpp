// The frame throttle behind the view's rows, its scroll bars and the status bar: a request
// after a quiet spell runs at once (or after the event at hand), requests within the interval
// join one later run, and a run made directly drops the waiting one.
#include "core/framethrottle.h"

#include <QCoreApplication>
#include <QTest>
#include <functional>

class TestFrameThrottle : public QObject {
    Q_OBJECT
private slots:
    void firstRequestRunsAtOnce();
    void requestsWithinTheIntervalJoinOneRun();
    void aDirectRunDropsTheWaitingOne();
    void dueRunWaitsForTheEventAtHand();
};

namespace {
// A throttle whose action counts its runs and reports them as every action must.
struct Counted {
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
              due, slack) {}
};
} // namespace

void TestFrameThrottle::firstRequestRunsAtOnce() {
    Counted c(60000);
    c.throttle.request();
    QCOMPARE(c.runs, 1);
    QVERIFY(!c.throttle.isWaiting());
}

void TestFrameThrottle::requestsWithinTheIntervalJoinOneRun() {
    Counted c(250); // long enough that the requests below come within it on a loaded machine
    c.throttle.request();
    for (int i = 0; i < 5; ++i)
        c.throttle.request();
    QCOMPARE(c.runs, 1);
    QVERIFY(c.throttle.isWaiting());
    // The joined run starts a new interval: a request right after it waits again.
    bool waitedAgain = false;
    c.afterRun = [&] {
        c.afterRun = nullptr;
        c.throttle.request();
        waitedAgain = c.runs == 2 && c.throttle.isWaiting();
    };
    QTRY_COMPARE(c.runs, 2);
    QVERIFY(waitedAgain);
    QTRY_COMPARE(c.runs, 3);
}

void TestFrameThrottle::aDirectRunDropsTheWaitingOne() {
    Counted c(60000);
    c.throttle.request();
    c.throttle.request();
    QVERIFY(c.throttle.isWaiting());
    c.throttle.ran();
    QVERIFY(!c.throttle.isWaiting());
    QCOMPARE(c.runs, 1);
    // The direct run started the interval again.
    c.throttle.request();
    QVERIFY(c.throttle.isWaiting());
    QCOMPARE(c.runs, 1);
}

void TestFrameThrottle::dueRunWaitsForTheEventAtHand() {
    // With the whole interval as slack every request is due; it still runs only once the
    // event loop gets its turn, and requests until then join it.
    Counted c(60000, FrameThrottle::Due::AfterThisEvent, 60000);
    c.throttle.request();
    c.throttle.request();
    QCOMPARE(c.runs, 0);
    QVERIFY(c.throttle.isWaiting());
    QTRY_COMPARE(c.runs, 1);
    QVERIFY(!c.throttle.isWaiting());

    // Without slack a request within the interval waits for the interval's end.
    Counted strict(60000, FrameThrottle::Due::AfterThisEvent);
    strict.throttle.request();
    QTRY_COMPARE(strict.runs, 1);
    strict.throttle.request();
    QVERIFY(strict.throttle.isWaiting());
    QCoreApplication::processEvents();
    QCOMPARE(strict.runs, 1);
}

QTEST_GUILESS_MAIN(TestFrameThrottle)
#include "tst_framethrottle.moc"
