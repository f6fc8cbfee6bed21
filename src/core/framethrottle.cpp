#include "core/framethrottle.h"

#include <QScopedValueRollback>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {
// The throttles slower than a frame, which a frame takes along; the GUI thread's only.
std::vector<FrameThrottle*>& riders() {
    static std::vector<FrameThrottle*> list;
    return list;
}
} // namespace

qint64 FrameThrottle::steadyMilliseconds() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

FrameThrottle::FrameThrottle(int intervalMilliseconds, std::function<void()> action, Due due,
                             int slackMilliseconds)
    : m_interval(intervalMilliseconds)
    , m_slack(slackMilliseconds)
    , m_due(due)
    , m_action(std::move(action)) {
    m_timer.setSingleShot(true);
    markRedrawTimer(m_timer);
    m_timer.callOnTimeout([this] { wake(); });
    if (m_interval > FrameMilliseconds) riders().push_back(this);
}

FrameThrottle::~FrameThrottle() {
    std::vector<FrameThrottle*>& list = riders();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

bool FrameThrottle::ridesWithFrame() const {
    // A zero timer runs after the event at hand anyway, in the frame's own pass.
    return m_timer.isActive() && m_timer.interval() > 0 && waitAt(m_clock()) <= FrameMilliseconds;
}

void FrameThrottle::frameComing() {
    static bool running = false;
    if (running) return;
    const QScopedValueRollback guard(running, true);
    // A run may make or end throttles: each one still known is asked once.
    auto known = [](const FrameThrottle* throttle) {
        const std::vector<FrameThrottle*>& list = riders();
        return std::find(list.begin(), list.end(), throttle) != list.end();
    };
    const std::vector<FrameThrottle*> waiting = riders();
    for (FrameThrottle* throttle : waiting) {
        if (!known(throttle) || !throttle->ridesWithFrame()) continue;
        const qint64 now = throttle->m_clock();
        const qint64 due = now + throttle->waitAt(now);
        throttle->m_timer.stop();
        throttle->m_action();
        // Early only for the frame's sake: the next interval counts from when the run was
        // due, so the runs still come once an interval, not once an interval less a frame.
        if (known(throttle) && throttle->m_hasRun && throttle->m_lastRun < due) throttle->m_lastRun = due;
    }
}

void FrameThrottle::setClock(Clock clock) {
    m_clock = std::move(clock);
    m_hasRun = false;
}

bool FrameThrottle::dueAt(qint64 now) const {
    return !m_hasRun || now - m_lastRun >= m_interval - m_slack ||
           (m_quiet > 0 && m_hasRequest && now - m_lastRequest >= m_quiet);
}

int FrameThrottle::waitAt(qint64 now) const {
    qint64 wait = m_interval - (now - m_lastRun);
    if (m_quiet > 0 && m_hasRequest) wait = std::min(wait, m_quiet - (now - m_lastRequest));
    return int(std::max<qint64>(wait, 0));
}

void FrameThrottle::request() {
    const qint64 now = m_clock();
    if (m_timer.isActive()) {
        // A run due after the event at hand stays due.
        if (m_quiet <= 0 || m_timer.interval() == 0) return;
        // Each request moves a quiet end further, never past the interval's.
        m_lastRequest = now;
        m_hasRequest = true;
        m_timer.start(waitAt(now));
        return;
    }
    const bool due = dueAt(now);
    m_lastRequest = now;
    m_hasRequest = true;
    if (!due)
        m_timer.start(waitAt(now));
    else if (m_due == Due::Now)
        m_action();
    else
        m_timer.start(0);
}

void FrameThrottle::ran() {
    m_timer.stop();
    m_lastRun = m_clock();
    m_hasRun = true;
}

void FrameThrottle::runIfDue() {
    if (!m_timer.isActive() || !dueAt(m_clock())) return;
    m_timer.stop();
    m_action();
}

void FrameThrottle::wake() {
    // A timer may wake a little early; the rest of the interval is waited for again.
    const qint64 now = m_clock();
    if (dueAt(now))
        m_action();
    else
        m_timer.start(waitAt(now));
}

namespace {
const QString RedrawTimerName = QStringLiteral("redrawTimer");
}

void FrameThrottle::markRedrawTimer(QTimer& timer) {
    timer.setObjectName(RedrawTimerName);
}

bool FrameThrottle::isRedrawTimer(const QObject* object) {
    return object->objectName() == RedrawTimerName && qobject_cast<const QTimer*>(object);
}
