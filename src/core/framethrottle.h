#pragma once
// FrameThrottle: runs an action at most once per interval. A request runs it at once when
// the last run is an interval ago; otherwise one run follows when the interval is over, and
// requests meanwhile join it. A fast line changes the document thousands of times a second;
// nobody reads faster than a frame, and a change after a quiet spell still shows at once.

#include <QElapsedTimer>
#include <QTimer>
#include <functional>

class FrameThrottle {
public:
    static constexpr int FrameMilliseconds = 40;

    FrameThrottle(int intervalMilliseconds, std::function<void()> action);
    FrameThrottle(const FrameThrottle&) = delete;
    FrameThrottle& operator=(const FrameThrottle&) = delete;

    void request();
    // The action ran (it says so itself, also when run directly): the interval starts again
    // and a waiting run is dropped.
    void ran();
    // A run is waiting for the interval to end.
    bool isWaiting() const { return m_timer.isActive(); }

private:
    const int m_interval;
    std::function<void()> m_action;
    QElapsedTimer m_sinceRun;
    QTimer m_timer;
};
