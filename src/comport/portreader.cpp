#include "comport/portreader.h"

#include "core/arrivalclock.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <ctime>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {
constexpr std::size_t BatchLimit = 64 * 1024;
// A buffer that grew beyond this during a backlog is given back once it has been read.
constexpr std::size_t KeptCapacity = 1 << 20;

qint64 steadyMicroseconds() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}
} // namespace

qint64 PortReader::stamp() const {
    return m_clock ? m_clock() : systemArrivalTime();
}

PortReader::~PortReader() {
    stop();
}

int PortReader::open(const QString& path) {
    stop();
    files::FileDescriptor port(
        ::open(path.toLocal8Bit().constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!port) return errno;
    files::FileDescriptor wake(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    if (!wake) return errno;
    m_fd = std::move(port);
    m_wakeFd = std::move(wake);
    return 0;
}

int PortReader::terminalError() const {
    struct stat status {};
    if (::fstat(m_fd.get(), &status) != 0) return errno;
    if (S_ISDIR(status.st_mode)) return EISDIR;
    termios settings{};
    return ::tcgetattr(m_fd.get(), &settings) == 0 ? 0 : errno;
}

void PortReader::setSink(ReceiveSink* sink) {
    const std::lock_guard lock(m_sinkMutex);
    m_sink = sink;
}

void PortReader::start(std::function<void()> notify) {
    if (!m_fd || m_thread.joinable()) return;
    m_notify = std::move(notify);
    m_stopping = false;
    m_hungUp = false;
    m_notified = false;
    m_bursts.reset();
    m_thread = std::thread([this] { run(); });
}

void PortReader::stop() {
    halt();
    m_fd.reset();
    m_wakeFd.reset();
    const std::lock_guard lock(m_mutex);
    m_incoming = {};
    m_outgoing = {};
    m_outgoingHead = 0;
    m_outgoingLeft = 0;
    m_incomingBursts = {};
    m_outgoingBursts = {};
    m_outgoingBurst = 0;
    m_outgoingBurstUsed = 0;
    m_taken = 0;
    m_fetched = 0;
}

std::size_t PortReader::queued() {
    return m_incoming.size() + m_outgoingLeft.load();
}

void PortReader::halt() {
    if (m_thread.joinable()) {
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_space.notify_all();
        const uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(m_wakeFd.get(), &one, sizeof one);
        m_thread.join();
    }
}

void PortReader::drain() {
    if (!m_fd || m_thread.joinable()) return;
    std::vector<char> readBuffer(65536);
    // Bounded: a device that keeps talking must not hold the caller here.
    readAvailable(readBuffer, m_queueLimit);
}

PortReader::ReadResult PortReader::readAvailable(std::vector<char>& readBuffer, std::size_t limit) {
    ReadResult result;
    while (result.bytes < limit) {
        const ssize_t n = ::read(m_fd.get(), readBuffer.data(), readBuffer.size());
        if (n > 0) {
            // Stamped here, not when the GUI thread gets round to the bytes.
            const qint64 time = stamp();
            m_bursts.setGap(m_burstGap.load(std::memory_order_relaxed));
            const qint64 burst = m_bursts.place(time);
            {
                const std::lock_guard sinkLock(m_sinkMutex);
                if (m_sink) m_sink->received(readBuffer.data(), qint64(n), time, m_bursts.startedBurst());
            }
            {
                const std::lock_guard lock(m_mutex);
                m_incoming.insert(m_incoming.end(), readBuffer.data(), readBuffer.data() + n);
                // Tiny reads into a stalled GUI thread must not let the times outgrow the bytes:
                // past a quarter of the queue's limit a read joins the one before.
                if (!m_incomingBursts.empty() &&
                    (m_incomingBursts.back().time == burst ||
                     m_incomingBursts.size() * sizeof(ReceivedBurst) >= m_queueLimit / 4)) {
                    m_incomingBursts.back().length += n;
                    m_incomingBursts.back().last = std::max(m_incomingBursts.back().last, time);
                } else {
                    m_incomingBursts.push_back({qint64(n), burst, time});
                }
                m_fetched += quint64(n);
                result.bytes += std::size_t(n);
            }
            if (m_readHook) m_readHook();
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // With VMIN and VTIME at 0 an empty queue reads as 0, like end of file; only the read
        // that poll announced tells a hangup.
        result.gone = n == 0 ? result.bytes == 0 : errno != EAGAIN;
        break;
    }
    return result;
}

void PortReader::rearm() {
    m_notified = false;
}

qint64 PortReader::available() {
    rearm();
    const std::lock_guard lock(m_mutex);
    return qint64(queued());
}

qint64 PortReader::take(void* dest, qint64 max, std::vector<ReceivedBurst>* bursts) {
    rearm();
    auto* out = static_cast<char*>(dest);
    std::size_t wanted = std::size_t(std::max<qint64>(max, 0));
    std::size_t count = 0;
    bool freed = false;
    while (wanted > 0) {
        if (m_outgoingHead == m_outgoing.size()) {
            const std::lock_guard lock(m_mutex);
            if (m_incoming.empty()) break;
            m_outgoing.swap(m_incoming);
            m_incoming.clear();
            m_outgoingBursts.swap(m_incomingBursts);
            m_incomingBursts.clear();
            m_outgoingBurst = 0;
            m_outgoingBurstUsed = 0;
            m_outgoingHead = 0;
            m_outgoingLeft = m_outgoing.size();
            freed = true;
        }
        const std::size_t piece = std::min(wanted, m_outgoing.size() - m_outgoingHead);
        std::memcpy(out + count, m_outgoing.data() + m_outgoingHead, piece);
        takeBursts(qint64(piece), bursts);
        m_outgoingHead += piece;
        m_outgoingLeft -= piece;
        count += piece;
        wanted -= piece;
    }
    m_taken += count;
    if (freed) m_space.notify_one();
    // What a backlog grew is not kept for the rest of the connection.
    if (m_outgoingHead == m_outgoing.size() && m_outgoing.capacity() > KeptCapacity) {
        m_outgoing = std::vector<char>();
        m_outgoingHead = 0;
    }
    if (m_outgoingHead == m_outgoing.size() &&
        m_outgoingBursts.capacity() > KeptCapacity / sizeof(ReceivedBurst)) {
        m_outgoingBursts = std::vector<ReceivedBurst>();
        m_outgoingBurst = 0;
        m_outgoingBurstUsed = 0;
    }
    return qint64(count);
}

// Moves past `bytes` bytes of the outgoing bursts, telling `bursts` which ones they were.
void PortReader::takeBursts(qint64 bytes, std::vector<ReceivedBurst>* bursts) {
    while (bytes > 0 && m_outgoingBurst < m_outgoingBursts.size()) {
        const ReceivedBurst& current = m_outgoingBursts[m_outgoingBurst];
        const qint64 piece = std::min(bytes, current.length - m_outgoingBurstUsed);
        if (bursts) bursts->push_back({piece, current.time, current.last});
        bytes -= piece;
        m_outgoingBurstUsed += piece;
        if (m_outgoingBurstUsed == current.length) {
            ++m_outgoingBurst;
            m_outgoingBurstUsed = 0;
        }
    }
}

std::size_t PortReader::heldCapacity() {
    const std::lock_guard lock(m_mutex);
    return m_incoming.capacity() + m_outgoing.capacity();
}

void PortReader::run() {
    pthread_setname_np(pthread_self(), "port reader");
    std::vector<char> readBuffer(65536);
    // Steady time of the last wake-up of the GUI thread, and whether read bytes wait for one.
    const qint64 gather = m_gather;
    qint64 lastNotify = steadyMicroseconds() - gather;
    bool untold = false;
    auto notify = [&] {
        untold = false;
        if (m_notified.exchange(true)) return; // the GUI thread has not looked yet
        lastNotify = steadyMicroseconds();
        m_notify();
    };
    for (;;) {
        {
            // A GUI thread that stopped taking bytes holds the line up here, as a full
            // device queue would.
            std::unique_lock lock(m_mutex);
            m_space.wait(lock, [this] { return m_stopping || m_incoming.size() < m_queueLimit; });
            if (m_stopping) return;
        }
        timespec wait{};
        const timespec* timeout = nullptr;
        if (untold) {
            const qint64 left = std::max<qint64>(0, lastNotify + gather - steadyMicroseconds());
            wait = {time_t(left / 1000000), long(left % 1000000) * 1000};
            timeout = &wait;
        }
        pollfd fds[2] = {{m_fd.get(), POLLIN, 0}, {m_wakeFd.get(), POLLIN, 0}};
        const int ready = ::ppoll(fds, 2, timeout, nullptr);
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (ready == 0) {
            notify(); // the gathering time is over
            continue;
        }
        if (fds[1].revents) return;
        if (fds[0].revents & POLLIN) {
            // Read what the device holds before waking the GUI thread: the wake-up costs more
            // than a read, and the line waits for us only while its queue is full.
            // Bounded, so a line that never pauses still gets its bytes delivered and the
            // thread still hears stop().
            const ReadResult read = readAvailable(readBuffer, BatchLimit);
            if (read.bytes > 0) {
                untold = true;
                if (steadyMicroseconds() - lastNotify >= gather) notify();
            }
            if (read.gone) break;
            continue;
        }
        if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) break;
    }
    m_hungUp = true;
    m_notified = false;
    notify();
    // Park until stop(): the device has nothing more to give.
    std::unique_lock lock(m_mutex);
    m_space.wait(lock, [this] { return m_stopping; });
}
