#include "comport/linemonitor.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/serial.h>
#endif

namespace {

// A driver without the call answers one of these; ENOIOCTLCMD is the kernel's own, which
// some drivers let through to user space.
constexpr int NoIoctlCommand = 515;
bool unsupported(int error) {
    return error == ENOTTY || error == EINVAL || error == NoIoctlCommand;
}

// TIOCMIWAIT sleeps in the driver; closing another descriptor of the device does not wake it,
// a signal does. Its handler does nothing and is installed without SA_RESTART, so the wait
// returns EINTR and the thread sees that it is to stop.
int wakeSignal() {
    return SIGRTMIN + 4;
}

void ignoreWake(int) {}

void installWakeHandler() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action {};
        action.sa_handler = ignoreWake;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;
        ::sigaction(wakeSignal(), &action, nullptr);
    });
}

constexpr int lineMask() {
    return TIOCM_CTS | TIOCM_DSR | TIOCM_CAR | TIOCM_RNG;
}

quint8 linesOf(int bits) {
    quint8 lines = 0;
    if (bits & TIOCM_CTS) lines |= modemline::Cts;
    if (bits & TIOCM_DSR) lines |= modemline::Dsr;
    if (bits & TIOCM_CAR) lines |= modemline::Dcd;
    if (bits & TIOCM_RNG) lines |= modemline::Ri;
    return lines;
}

} // namespace

LineMonitor::~LineMonitor() {
    stop();
}

qint64 LineMonitor::now() const {
    return m_clock ? m_clock() : systemArrivalTime();
}

void LineMonitor::setSink(LineSink* sink) {
    const std::lock_guard lock(m_mutex);
    m_sink = sink;
}

bool LineMonitor::readLines(quint8* lines, int* error) const {
    int bits = 0;
    if (::ioctl(m_fd.get(), TIOCMGET, &bits) != 0) {
        *error = errno;
        return false;
    }
    *lines = linesOf(bits);
    return true;
}

bool LineMonitor::readCounts(Counts* counts, int* error) const {
#ifdef TIOCGICOUNT
    serial_icounter_struct c{};
    if (::ioctl(m_fd.get(), TIOCGICOUNT, &c) != 0) {
        *error = errno;
        return false;
    }
    // The driver's counters are ints that wrap; differences are taken as unsigned.
    counts->lines[0] = quint32(c.cts);
    counts->lines[1] = quint32(c.dsr);
    counts->lines[2] = quint32(c.dcd);
    counts->lines[3] = quint32(c.rng);
    counts->errors = {quint32(c.brk), quint32(c.frame), quint32(c.parity), quint32(c.overrun),
                      quint32(c.buf_overrun)};
    return true;
#else
    (void)counts;
    *error = ENOTTY;
    return false;
#endif
}

void LineMonitor::start(int fd, std::function<quint64()> position) {
    stop();
    m_position = std::move(position);
    m_fd.reset(::fcntl(fd, F_DUPFD_CLOEXEC, 3));
    if (!m_fd) return;
    const std::lock_guard lock(m_mutex);
    m_stopping = false;
    int error = 0;
    if (!readLines(&m_lines, &error)) {
        m_fd.reset();
        if (!unsupported(error)) {
            m_mode = Mode::Ended; // the device failed already: its loss follows
            return;
        }
        m_mode = Mode::Unknown;
        if (m_sink) m_sink->lineStateUnknown(now(), m_position ? m_position() : 0);
        return;
    }
    m_counts = {};
    m_counted = readCounts(&m_counts, &error);
    m_wakeFd.reset(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    m_done = false;
    m_mode = m_counted ? Mode::Waiting : Mode::Polling;
    installWakeHandler();
    m_thread = std::thread([this] { run(); });
}

void LineMonitor::stop() {
    {
        // Once this is set no report begins, and one under way has ended.
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    if (m_thread.joinable()) {
        const uint64_t one = 1;
        if (m_wakeFd) {
            [[maybe_unused]] const auto written = ::write(m_wakeFd.get(), &one, sizeof one);
        }
        // A signal that arrives just before the thread enters TIOCMIWAIT is lost, so it is
        // repeated until the thread has ended.
        std::unique_lock lock(m_finishMutex);
        while (!m_done) {
            ::pthread_kill(m_thread.native_handle(), wakeSignal());
            m_finished.wait_for(lock, std::chrono::milliseconds(2), [this] { return m_done; });
        }
        lock.unlock();
        m_thread.join();
    }
    m_fd.reset();
    m_wakeFd.reset();
    m_mode = Mode::Stopped;
}

void LineMonitor::checkCounters() {
    const Mode mode = m_mode.load(std::memory_order_relaxed);
    if (mode != Mode::Waiting && mode != Mode::Polling) return;
    const std::lock_guard lock(m_mutex);
    if (m_stopping || !m_counted) return;
    look(false);
}

void LineMonitor::run() {
    pthread_setname_np(pthread_self(), "line monitor");
    sigset_t wake;
    sigemptyset(&wake);
    sigaddset(&wake, wakeSignal());
    pthread_sigmask(SIG_UNBLOCK, &wake, nullptr);
    if (m_mode == Mode::Waiting && !waitLoop()) {
        m_mode = Mode::Polling;
        pollLoop();
    } else if (m_mode == Mode::Polling) {
        pollLoop();
    }
    finish();
}

void LineMonitor::finish() {
    const std::lock_guard lock(m_finishMutex);
    m_done = true;
    m_finished.notify_all();
}

bool LineMonitor::waitLoop() {
#ifdef TIOCMIWAIT
    // A driver whose wait returns at once with nothing moved would keep this thread busy;
    // after this many such wakes in a row it is polled instead.
    constexpr int EmptyWakeLimit = 100;
    int emptyWakes = 0;
    for (;;) {
        {
            const std::lock_guard lock(m_mutex);
            if (m_stopping) return true;
        }
        // The driver compares its counters with those at this call, so an edge between the
        // last look and here wakes it only at the next edge; the counters still tell it then.
        if (::ioctl(m_fd.get(), TIOCMIWAIT, lineMask()) != 0) {
            const int error = errno;
            if (error == EINTR) continue;
            if (unsupported(error)) return false;
            m_mode = Mode::Ended; // unplugged or hung up: the port's loss follows
            return true;
        }
        const std::lock_guard lock(m_mutex);
        if (m_stopping) return true;
        emptyWakes = look(true) ? 0 : emptyWakes + 1;
        if (m_mode == Mode::Ended) return true;
        if (emptyWakes == EmptyWakeLimit) return false;
    }
#else
    return false;
#endif
}

void LineMonitor::pollLoop() {
    for (;;) {
        pollfd wake{m_wakeFd.get(), POLLIN, 0};
        const int ready = ::poll(&wake, 1, PollMilliseconds);
        if (ready < 0 && errno != EINTR) return;
        const std::lock_guard lock(m_mutex);
        if (m_stopping || ready > 0) return;
        look(true);
        if (m_mode == Mode::Ended) return;
    }
}

bool LineMonitor::look(bool linesToo) {
    quint8 lines = m_lines;
    int error = 0;
    if (linesToo && !readLines(&lines, &error)) {
        if (!unsupported(error) && error != EINTR) m_mode = Mode::Ended;
        return false;
    }
    Counts counts = m_counts;
    if (m_counted && !readCounts(&counts, &error)) counts = m_counts;
    // A check after a read leaves the lines to the monitor's thread, which looks at both.
    if (!linesToo) std::copy(std::begin(m_counts.lines), std::end(m_counts.lines), std::begin(counts.lines));

    const quint8 changed = quint8(lines ^ m_lines);
    quint8 pulsed = 0;
    for (int i = 0; i < 4; ++i) {
        const quint8 bit = quint8(1 << i);
        if (counts.lines[i] != m_counts.lines[i] && !(changed & bit)) pulsed |= bit;
    }
    const LineErrorCounts& was = m_counts.errors;
    const LineErrorCounts& is = counts.errors;
    const LineErrorCounts moved{is.breaks - was.breaks, is.framing - was.framing, is.parity - was.parity,
                                is.overrun - was.overrun, is.bufferOverrun - was.bufferOverrun};
    const quint8 before = m_lines;
    m_lines = lines;
    m_counts = counts;
    if (!changed && !pulsed && !moved.any()) return false;
    if (!m_sink) return true;
    const qint64 time = now();
    const quint64 position = m_position ? m_position() : 0;
    if (pulsed) {
        m_sink->lineChanged(before, quint8(before ^ pulsed), time, position);
        m_sink->lineChanged(quint8(before ^ pulsed), lines, time, position);
    } else if (changed) {
        m_sink->lineChanged(before, lines, time, position);
    }
    if (moved.any()) m_sink->lineErrors(moved, time, position);
    return true;
}
