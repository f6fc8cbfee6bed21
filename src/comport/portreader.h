#pragma once
// The receive side of an open port: a thread that drains the device as fast as bytes
// arrive, into a bounded queue the GUI thread takes from. The kernel's tty queue holds only
// 4 KiB, so reading at the pace of the event loop would stall the line whenever the GUI
// thread paints.

#include "comport/readbursts.h"
#include "comport/receivedburst.h"
#include "comport/receivesink.h"
#include "core/arrivalclock.h"
#include "core/filedescriptor.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class PortReader {
public:
    // Bytes kept while the GUI thread is busy; beyond this the device's own queue fills up.
    static constexpr std::size_t QueueLimit = std::size_t(64) << 20;
    // While data streams the GUI thread hears of new bytes at most once in this time, a frame
    // of the views, so it wakes once a frame, not once a read, and paints no more frames than
    // a frame timer would; bytes after a quiet spell are told at once.
    static constexpr qint64 GatherMicroseconds = 40000;

    // `queueLimit`: bytes kept while the GUI thread does not take them (tests use a small one).
    explicit PortReader(std::size_t queueLimit = QueueLimit)
        : m_queueLimit(queueLimit) {}
    ~PortReader();
    PortReader(const PortReader&) = delete;
    PortReader& operator=(const PortReader&) = delete;

    // Opens the device for reading; returns 0 or the system error code.
    int open(const QString& path);
    // Starts the thread; `notify` runs on it when bytes become available or the device
    // hangs up, at most once until the next take() or available() call rearms it, and while
    // bytes stream no sooner than GatherMicroseconds after the last time it ran.
    void start(std::function<void()> notify);
    // Before start(): how long a stream's reads are gathered (0: every read is told at once).
    void setGathering(qint64 microseconds) { m_gather = microseconds; }
    // Before start(): where the stamps of the reads come from (systemArrivalTime by default).
    void setClock(ArrivalClock clock) { m_clock = std::move(clock); }
    // Before start(): runs on the reading thread after every read (and in drain()), once the
    // bytes count in fetched().
    void setReadHook(std::function<void()> hook) { m_readHook = std::move(hook); }
    // The time by that clock.
    qint64 now() const { return stamp(); }
    // The longest quiet spell between two reads of one burst (any thread, takes effect at the
    // next read).
    void setBurstGap(qint64 microseconds) { m_burstGap = microseconds; }
    // Stops the thread, closes the device and drops what was queued.
    void stop();
    // Stops the thread only: the device and the queue stay for a last drain().
    void halt();
    // With the thread halted, moves what the device still holds into the queue.
    void drain();
    bool isOpen() const { return bool(m_fd); }
    // Each read goes to `sink` (none: nullptr) before it is queued; once this returns, the
    // old sink is called no more.
    void setSink(ReceiveSink* sink);

    // 0 when the opened device is a terminal, else the system code that says why not.
    int terminalError() const;
    qint64 available();
    // Bytes fetched from the device since open (any thread).
    quint64 fetched() const { return m_fetched.load(); }
    // Bytes taken since open (GUI thread).
    quint64 taken() const { return m_taken; }
    // Moves up to `max` queued bytes to `dest`; with `bursts`, appends the bursts of device
    // reads the bytes came from (a burst split between two takes shows in both).
    qint64 take(void* dest, qint64 max, std::vector<ReceivedBurst>* bursts = nullptr);
    // Bytes of buffer space held for the queue (GUI thread).
    std::size_t heldCapacity();
    // The device reported a hangup or a read error; set after every byte before it was queued.
    bool hungUp() const { return m_hungUp.load(); }

private:
    struct ReadResult {
        std::size_t bytes = 0;
        bool gone = false; // end of file or a read error
    };
    void run();
    void rearm();
    qint64 stamp() const;
    void takeBursts(qint64 bytes, std::vector<ReceivedBurst>* bursts);
    // Reads what the device holds (up to about `limit` bytes) into the queue.
    ReadResult readAvailable(std::vector<char>& readBuffer, std::size_t limit);

    const std::size_t m_queueLimit;
    files::FileDescriptor m_fd;
    files::FileDescriptor m_wakeFd; // eventfd that ends the thread's poll
    std::thread m_thread;
    std::function<void()> m_notify;
    std::function<void()> m_readHook;
    ArrivalClock m_clock;
    qint64 m_gather = GatherMicroseconds;
    std::atomic<qint64> m_burstGap{0};
    ReadBursts m_bursts; // the reading thread's
    std::mutex m_sinkMutex; // held while the sink is called, so it can be swapped safely
    ReceiveSink* m_sink = nullptr;
    std::mutex m_mutex;
    std::condition_variable m_space;
    // Two buffers: the thread appends to `m_incoming` under the lock; the GUI thread reads
    // `m_outgoing` without it and swaps the two when it has read everything, so neither side
    // ever copies or moves the other's bytes while holding the lock. The thread waits only on
    // the size of `m_incoming`, which changes only under the lock, and every swap signals.
    std::vector<char> m_incoming;
    std::vector<char> m_outgoing; // GUI thread only
    // The reads the bytes of each buffer came from, in order; they swap with the bytes.
    std::vector<ReceivedBurst> m_incomingBursts;
    std::vector<ReceivedBurst> m_outgoingBursts; // GUI thread only
    std::size_t m_outgoingBurst = 0;             // GUI thread only: the burst being taken
    qint64 m_outgoingBurstUsed = 0;              // GUI thread only: its bytes already taken
    std::size_t m_outgoingHead = 0;              // GUI thread only
    quint64 m_taken = 0;                         // GUI thread only
    std::atomic<std::size_t> m_outgoingLeft{0};
    std::size_t queued(); // with m_mutex held
    bool m_stopping = false;
    std::atomic<bool> m_hungUp{false};
    std::atomic<quint64> m_fetched{0};
    std::atomic<bool> m_notified{false};
};
