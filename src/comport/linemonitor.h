#pragma once
// The modem input lines (CTS, DSR, DCD, RI) and the driver's error counters of an open port.
// Where the driver keeps counters, a thread of its own sleeps in TIOCMIWAIT until a line
// moves and then compares TIOCGICOUNT with what it saw last, so a pulse too short for any
// sampling still shows; the error counters are also compared after every read. A driver
// with TIOCMGET only is looked at every PollMilliseconds. A device with neither (a
// pseudo-terminal) is reported once as unknown and costs nothing after that.

#include "core/arrivalclock.h"
#include "core/filedescriptor.h"

#include <QtGlobal>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// Modem input line bits of a report.
namespace modemline {
inline constexpr quint8 Cts = 1;
inline constexpr quint8 Dsr = 2;
inline constexpr quint8 Dcd = 4;
inline constexpr quint8 Ri = 8;
inline constexpr quint8 All = 15;
} // namespace modemline

// How far each driver error counter moved since the report before.
struct LineErrorCounts {
    quint32 breaks = 0;
    quint32 framing = 0;
    quint32 parity = 0;
    quint32 overrun = 0;
    quint32 bufferOverrun = 0; // the tty's own buffer was full
    bool operator==(const LineErrorCounts&) const = default;
    bool any() const { return *this != LineErrorCounts{}; }
};

// Where the reports go. `time` is by the monitor's clock, `position` the count of bytes
// fetched from the device at that moment. Calls never overlap; they come from the monitor's
// thread, the thread that read bytes (counters after a read: the reader thread, or the GUI
// thread draining a lost device) or, for the unknown report, the thread that started the
// monitor. Must not block for long: the monitor's next look, or the next read, waits.
class LineSink {
public:
    virtual ~LineSink() = default;
    // The device reports no line state; once per start, and nothing else follows.
    virtual void lineStateUnknown(qint64 time, quint64 position) = 0;
    // The lines went from `before` to `after` (modemline bits). A line that moved and came
    // back between two looks (a pulse, or the driver's count of RI's trailing edges) comes
    // as two reports at the same time: there and back.
    virtual void lineChanged(quint8 before, quint8 after, qint64 time, quint64 position) = 0;
    // Some error counters moved.
    virtual void lineErrors(const LineErrorCounts& moved, qint64 time, quint64 position) = 0;
};

class LineMonitor {
public:
    static constexpr int PollMilliseconds = 10;
    enum class Mode {
        Stopped, // not started, or stopped
        Unknown, // the device reports no line state: no thread
        Waiting, // a thread waits in TIOCMIWAIT
        Polling, // a thread looks at TIOCMGET every PollMilliseconds
        Ended    // the device failed: the thread has ended (the port's loss follows)
    };

    LineMonitor() = default;
    ~LineMonitor();
    LineMonitor(const LineMonitor&) = delete;
    LineMonitor& operator=(const LineMonitor&) = delete;

    // Before start(): where the times come from (systemArrivalTime by default).
    void setClock(ArrivalClock clock) { m_clock = std::move(clock); }
    // Any time; once this returns, the old sink is called no more.
    void setSink(LineSink* sink);
    // Watches the terminal `fd` (a copy of it is kept until stop()); `position` tells the
    // bytes fetched so far and is called on any of the reporting threads.
    void start(int fd, std::function<quint64()> position);
    // Ends the thread promptly (also one blocked in TIOCMIWAIT); nothing is reported after.
    void stop();
    // Any thread, after bytes were read: reports error counters that moved meanwhile.
    void checkCounters();
    Mode mode() const { return m_mode.load(); }

private:
    struct Counts {
        quint32 lines[4] = {}; // edges seen on CTS, DSR, DCD, RI
        LineErrorCounts errors;
    };
    bool readLines(quint8* lines, int* error) const;
    bool readCounts(Counts* counts, int* error) const;
    qint64 now() const;
    void run();
    bool waitLoop(); // false: TIOCMIWAIT is missing, poll instead
    void pollLoop();
    // With m_mutex held: looks at the device and reports what moved since the last look;
    // false when nothing had.
    bool look(bool linesToo);
    void finish();

    ArrivalClock m_clock;
    std::function<quint64()> m_position;
    files::FileDescriptor m_fd;
    files::FileDescriptor m_wakeFd; // eventfd that ends the poll loop
    bool m_counted = false; // the driver answers TIOCGICOUNT
    std::thread m_thread;
    std::atomic<Mode> m_mode{Mode::Stopped};
    // Held while the device is looked at and the sink called: reports never overlap, and
    // stop() waits for one under way.
    std::mutex m_mutex;
    LineSink* m_sink = nullptr;
    bool m_stopping = false;
    quint8 m_lines = 0; // what the last look saw
    Counts m_counts;
    std::mutex m_finishMutex;
    std::condition_variable m_finished;
    bool m_done = false;
};
