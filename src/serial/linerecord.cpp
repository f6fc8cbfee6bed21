/*
 * Appends what happens on the line to the current capture log, passes events other than received
 * bytes to the observer, and announces growth through a timer. A recording method first lets
 * openState() put a noted open port in front, then appends its event and ends in appended(), which
 * informs the observer and starts the timer. m_told is an index into the current log and m_burst
 * describes its last received piece, so swapping the log in restart() or adopt() must set both
 * anew.
 */
#include "serial/linerecord.h"

#include "comport/comport.h"
#include "core/framethrottle.h"

namespace {

capture::Parity parityOf(TParityBits bits) {
    switch (bits) {
    case prOdd:
        return capture::Parity::Odd;
    case prEven:
        return capture::Parity::Even;
    case prMark:
        return capture::Parity::Mark;
    case prSpace:
        return capture::Parity::Space;
    case prNone:
        // Breaks to the return below, which also covers a value outside the enum.
        break;
    }
    return capture::Parity::None;
}

capture::StopBits stopBitsOf(TStopBits bits) {
    switch (bits) {
    case sbOne5StopBits:
        return capture::StopBits::OneAndHalf;
    case sbTwoStopBits:
        return capture::StopBits::Two;
    case sbOneStopBit:
        break;
    }
    return capture::StopBits::One;
}

} // namespace

capture::LineSettings lineSettingsOf(const TComPort& port) {
    capture::LineSettings s;
    s.baud = quint32(baudRateValue(port.baudRate(), port.customBaudRate()));
    // The enum value counts up from five data bits: a value of 3 gives 8.
    s.dataBits = quint8(5 + int(port.dataBits()));
    s.parity = parityOf(port.parity().Bits);
    s.stopBits = stopBitsOf(port.stopBits());
    s.flow = capture::Flow::None; // the port always runs without flow control
    return s;
}

// The lambda reads m_clock at each call, so a clock set later also applies to the log already
// made.
LineRecord::LineRecord(QObject* parent)
    : QObject(parent)
    , m_log(std::make_unique<capture::CaptureLog>([this] { return m_clock(); })) {
    m_grew.setSingleShot(true);
    // Zero fires when control is back in the event loop, so several appends in one pass give one
    // signal.
    m_grew.setInterval(0);
    // It only tells views to show more rows: nothing the idle refresh reads changes by it.
    FrameThrottle::markRedrawTimer(m_grew);
    connect(&m_grew, &QTimer::timeout, this, &LineRecord::grew);
}

LineRecord::~LineRecord() = default;

void LineRecord::restart(const std::optional<OpenPort>& open) {
    std::unique_ptr<capture::CaptureLog> old =
        std::exchange(m_log, std::make_unique<capture::CaptureLog>([this] { return m_clock(); }));
    // Replaces a noted open that no event has used yet; nullopt drops it.
    m_pendingOpen = open;
    m_burst.reset();
    m_told = 0;
    // A pending grew() would speak of the old log; replaced() makes views read anew.
    m_grew.stop();
    // The old log lives until every view has let go of it.
    emit replaced(m_log.get());
}

void LineRecord::adopt(std::unique_ptr<capture::CaptureLog> saved) {
    if (!saved) return;
    saved->setClock([this] { return m_clock(); });
    // What happened since this record began (while the file loaded) goes on after the saved
    // events, at its own times (lifted, should the saved ones be later).
    for (qint64 i = 0; i < m_log->count(); ++i) {
        const capture::EventInfo e = *m_log->event(i);
        const QByteArray p = m_log->payload(i);
        saved->append(e.kind, e.flags, e.time, p.constData(), p.size());
    }
    std::unique_ptr<capture::CaptureLog> old = std::exchange(m_log, std::move(saved));
    m_burst.reset();
    // With 100 saved events and 3 carried over, this is 103, and the observer hears only from the
    // next event on.
    m_told = m_log->count();
    m_grew.stop();
    emit replaced(m_log.get());
}

void LineRecord::tell() {
    const qint64 count = m_log->count();
    if (!m_observer) {
        // Events that pass while no observer is set count as told, so one set later does not get
        // them.
        m_told = count;
        return;
    }
    for (; m_told < count; ++m_told) {
        const std::optional<capture::EventInfo> e = m_log->event(m_told);
        if (e && e->kind != capture::Kind::Received) m_observer(*e, m_log->payload(m_told));
    }
}

void LineRecord::openState(qint64 time) {
    if (!m_pendingOpen) return;
    const QByteArray p = capture::openedPayload(m_pendingOpen->device, m_pendingOpen->settings);
    // Cleared only after the payload is built from it, so the open is recorded once.
    m_pendingOpen.reset();
    m_log->append(capture::Kind::PortOpened, 0, time, p.constData(), p.size());
}

void LineRecord::appended() {
    tell();
    // A full log keeps what it has and takes nothing more; a view has nothing new to read then.
    if (!m_grew.isActive()) m_grew.start();
}

void LineRecord::received(const char* data, qint64 size, const ReceivedBurst& piece) {
    if (size <= 0) return;
    // Pieces of one burst share their first read's time: after a piece with time 100 and last 120,
    // one with time 100 and last 150 continues the burst and is stamped 150.
    const bool startsBurst = !m_burst || *m_burst != piece.time;
    m_burst = piece.time;
    const qint64 time = startsBurst ? piece.time : piece.last;
    openState(time);
    // A PortOpened just added must reach the observer now, because m_told jumps past it below.
    tell();
    m_log->appendReceived(data, size, time, startsBurst);
    // The bytes themselves the journal has from the reader thread.
    m_told = m_log->count();
    appended();
}

void LineRecord::sent(const QByteArray& bytes, qint64 began, qint64 drained, quint8 rtsFlags,
                      const std::optional<QString>& failure) {
    // Uses the start of sending, not the drain, so the open is not stamped later than the bytes'
    // start.
    openState(began);
    m_log->appendSent(bytes, began, drained, rtsFlags, failure);
    appended();
}

void LineRecord::portOpened(const QString& device, const capture::LineSettings& settings) {
    // This call records an open itself; a noted one left standing would add a second PortOpened.
    m_pendingOpen.reset();
    m_burst.reset(); // the reader starts with a new burst
    m_log->appendPortOpened(device, settings);
    appended();
}

void LineRecord::portClosed() {
    openState(now());
    m_log->appendPortClosed();
    appended();
}

void LineRecord::portLost(capture::LostReason reason, const QString& text) {
    openState(now());
    m_log->appendPortLost(reason, text);
    appended();
}

void LineRecord::portBack(const QString& device) {
    openState(now());
    m_burst.reset();
    m_log->appendPortBack(device);
    appended();
}

void LineRecord::settingChanged(const capture::LineSettings& before, const capture::LineSettings& after) {
    openState(now());
    m_log->appendSettingChanged(before, after);
    appended();
}

void LineRecord::lineState(quint8 before, quint8 after, std::optional<qint64> time) {
    // now() is evaluated even when a time is given. One value serves both the noted open and this
    // event.
    const qint64 at = time.value_or(now());
    openState(at);
    const QByteArray payload = capture::lineChangePayload(before, after);
    m_log->append(capture::Kind::LineState, 0, at, payload.constData(), payload.size());
    appended();
}

void LineRecord::lineErrors(const capture::LineErrors& moved, std::optional<qint64> time) {
    const qint64 at = time.value_or(now());
    openState(at);
    const QByteArray payload = capture::lineErrorsPayload(moved);
    m_log->append(capture::Kind::LineErrors, 0, at, payload.constData(), payload.size());
    appended();
}

void LineRecord::lineStateUnknown(std::optional<qint64> time) {
    const qint64 at = time.value_or(now());
    openState(at);
    m_log->append(capture::Kind::LineStateUnknown, 0, at, nullptr, 0);
    appended();
}
