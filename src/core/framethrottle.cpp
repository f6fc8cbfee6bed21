#include "core/framethrottle.h"

FrameThrottle::FrameThrottle(int intervalMilliseconds, std::function<void()> action, Due due,
                             int slackMilliseconds)
    : m_interval(intervalMilliseconds)
    , m_slack(slackMilliseconds)
    , m_due(due)
    , m_action(std::move(action)) {
    m_timer.setSingleShot(true);
    markRedrawTimer(m_timer);
    m_timer.callOnTimeout([this] { m_action(); });
}

void FrameThrottle::request() {
    if (m_timer.isActive()) return;
    const qint64 since = m_sinceRun.isValid() ? m_sinceRun.elapsed() : m_interval;
    if (since < m_interval - m_slack)
        m_timer.start(int(m_interval - since));
    else if (m_due == Due::Now)
        m_action();
    else
        m_timer.start(0);
}

void FrameThrottle::ran() {
    m_timer.stop();
    m_sinceRun.start();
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
