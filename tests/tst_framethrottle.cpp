// The frame throttle behind the view's rows, its scroll bars and the status bar: a request
// after a quiet spell runs at once, requests within the interval join one later run, and a
// run made directly drops the waiting one.
#include "core/framethrottle.h"

#include <QTest>
#include <functional>

class TestFrameThrottle : public QObject {
    Q_OBJECT
private slots:
    void firstRequestRunsAtOnce();
    void requestsWithinTheIntervalJoinOneRun();
    void aDirectRunDropsTheWaitingOne();
};

namespace {
// A throttle whose action counts its runs and reports them as every action must.
struct Counted {
    int runs = 0;
    std::function<void()> afterRun;
    FrameThrottle throttle;
    explicit Counted(int interval)
        : throttle(interval, [this] {
            ++runs;
            throttle.ran();
            if (afterRun) afterRun();
        }) {}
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

QTEST_GUILESS_MAIN(TestFrameThrottle)
#include "tst_framethrottle.moc"
