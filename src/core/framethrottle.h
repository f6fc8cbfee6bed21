#pragma once
// FrameThrottle: runs an action at most once per interval. A request when the last run is
// an interval ago (less a slack) runs it: at once, or when the event at hand is done, in the
// same wake-up; otherwise one run follows when the interval is over, and requests meanwhile
// join it. A fast line changes the document thousands of times a second; nobody reads
// faster than a frame, and a change after a quiet spell still shows at once.

#include <QTimer>
#include <QtGlobal>
#include <functional>

class FrameThrottle {
public:
    static constexpr int FrameMilliseconds = 40;
    // What only counts or moves while a line streams (a count, a scroll bar, a list of its
    // events) shows four times a second, and exact once the line is quiet for two frames.
    static constexpr int StreamMilliseconds = 250;
    static constexpr int QuietMilliseconds = 2 * FrameMilliseconds;
    // A request this close to the frame is served now: the port hands over a stream's bytes
    // once a frame, and a timer for the last few milliseconds would wake the GUI thread twice
    // a frame.
    static constexpr int FrameSlackMilliseconds = 8;

    enum class Due {
        Now,            // the request runs the action itself
        AfterThisEvent, // a zero timer runs it, so what the event still changes joins the run
    };

    // Milliseconds on a clock that never goes back. The system's steady clock unless a test
    // hands in one it advances itself; the timer only wakes the throttle, the clock decides.
    using Clock = std::function<qint64()>;
    static qint64 steadyMilliseconds();

    FrameThrottle(int intervalMilliseconds, std::function<void()> action, Due due = Due::Now,
                  int slackMilliseconds = 0);
    ~FrameThrottle();
    FrameThrottle(const FrameThrottle&) = delete;
    FrameThrottle& operator=(const FrameThrottle&) = delete;

    // A view is about to paint a frame. Every throttle slower than a frame whose waiting run
    // would come before the next frame runs now, so its repaint joins this frame's instead of
    // waking the GUI thread and painting on its own: while a line streams, counts, scroll bars
    // and lists change with the frames, still once an interval.
    static void frameComing();

    // A throttle whose interval is longer than a frame can still end a stream exactly: with
    // `quietMilliseconds` set, a request after that long without one runs as after a quiet
    // spell, and a waiting run comes that long after the last request when that is sooner
    // than the interval's end.
    void setQuiet(int quietMilliseconds) { m_quiet = quietMilliseconds; }

    // The new clock knows no earlier run, so the next request is due.
    void setClock(Clock clock);

    void request();
    // The action ran (it says so itself, also when run directly): the interval starts again
    // and a waiting run is dropped.
    void ran();
    // A run is waiting for its time.
    bool isWaiting() const { return m_timer.isActive(); }
    // Runs a waiting run whose time has come on the clock; the timer calls it, and so does a
    // test that advanced its own clock.
    void runIfDue();
    // What the timer does when it fires: runs the action if the clock says the interval is
    // over, else waits for the rest of it. A test whose clock stands still calls it instead
    // of waiting for the timer.
    void wake();
    // How long the waiting run's timer was set for; 0 when none waits.
    int waitMilliseconds() const { return m_timer.isActive() ? m_timer.interval() : 0; }

    // A timer that only brings changes to the screen: a pass of the event loop that served
    // nothing but such timers and paints changed nothing that an idle refresh reads.
    static void markRedrawTimer(QTimer& timer);
    static bool isRedrawTimer(const QObject* object);

private:
    bool dueAt(qint64 now) const;
    // How long the waiting run still waits at `now`.
    int waitAt(qint64 now) const;

    // The waiting run's time is within a frame.
    bool ridesWithFrame() const;

    const int m_interval;
    const int m_slack;
    const Due m_due;
    std::function<void()> m_action;
    Clock m_clock = steadyMilliseconds;
    qint64 m_lastRun = 0;
    bool m_hasRun = false;
    int m_quiet = 0;
    qint64 m_lastRequest = 0;
    bool m_hasRequest = false;
    QTimer m_timer;
};
