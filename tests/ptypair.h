#pragma once
// PtyPair: a virtual null-modem cable for tests. socat joins two pseudo-terminals whose
// links (a(), b()) live in a private temporary directory, so parallel tests never share one,
// or under names the test chose; the cable can be unplugged and plugged in again.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <poll.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

class PtyPair {
public:
    // Links "a" and "b" in a private temporary folder, plugged in.
    PtyPair()
        : PtyPair(QString(), QString()) {}
    // Links under the paths a test chose (empty: "a" and "b" in the private folder), so the
    // cable can be unplugged and plugged in again under the same names.
    PtyPair(const QString& a, const QString& b, bool plugNow = true)
        : m_a(a.isEmpty() ? m_dir.filePath(QStringLiteral("a")) : a)
        , m_b(b.isEmpty() ? m_dir.filePath(QStringLiteral("b")) : b) {
        if (plugNow) plug();
    }
    ~PtyPair() { unplug(); }

    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    // Both links exist and socat still runs.
    bool isValid() const {
        return m_socat && m_socat->state() == QProcess::Running && QFileInfo::exists(m_a) &&
               QFileInfo::exists(m_b);
    }
    QString a() const { return m_a; }
    QString b() const { return m_b; }
    QString dir() const { return m_dir.path(); }

    // Starts socat (after ending a running one); true once both links exist and it runs.
    bool plug() {
        unplug();
        if (!m_dir.isValid()) return false;
        m_socat = std::make_unique<QProcess>();
        m_socat->setStandardErrorFile(m_dir.filePath(QStringLiteral("socat.log")), QIODevice::Append);
        m_socat->start(QStringLiteral("socat"), {QStringLiteral("-d"), QStringLiteral("-d"),
                                                 QStringLiteral("pty,raw,echo=0,link=") + m_a,
                                                 QStringLiteral("pty,raw,echo=0,link=") + m_b});
        if (!m_socat->waitForStarted(10000)) return false;
        QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired() && m_socat->state() == QProcess::Running) {
            if (QFileInfo::exists(m_a) && QFileInfo::exists(m_b)) return true;
            QThread::msleep(10);
        }
        return false;
    }

    // Ends socat, as a pulled adapter ends its device: both ends hang up. True once both
    // links are gone.
    bool unplug() {
        if (m_socat && m_socat->state() != QProcess::NotRunning) {
            m_socat->terminate();
            if (!m_socat->waitForFinished(5000)) {
                m_socat->kill();
                m_socat->waitForFinished(5000);
            }
        }
        m_socat.reset();
        return !QFileInfo::exists(m_a) && !QFileInfo::exists(m_b);
    }

    // Opens a pty end as a plain non-blocking raw fd; -1 on failure. Close with ::close().
    static int openRaw(const QString& path) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd < 0) return -1;
        termios tio{};
        if (tcgetattr(fd, &tio) == 0) {
            cfmakeraw(&tio);
            tcsetattr(fd, TCSANOW, &tio);
        }
        return fd;
    }

    // Writes all of data to a non-blocking fd, waiting for room as needed.
    static bool writeAll(int fd, const QByteArray& data, int timeoutMs = 10000) {
        qsizetype done = 0;
        QDeadlineTimer deadline(timeoutMs);
        while (done < data.size()) {
            const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
            if (n > 0) {
                done += n;
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
            if (deadline.hasExpired()) return false;
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, 20);
        }
        return true;
    }

    // Reads from a non-blocking fd until count bytes arrived or the timeout passed.
    static QByteArray readSome(int fd, qsizetype count, int timeoutMs = 5000) {
        return readUntil(fd, timeoutMs, [count](const QByteArray& got) { return got.size() >= count; });
    }

    // Drains whatever arrives within quietMs of silence.
    static QByteArray readAvailable(int fd, int quietMs = 200) {
        QByteArray out;
        char buf[4096];
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, quietMs) <= 0 || !(p.revents & POLLIN)) break;
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n <= 0) break;
            out.append(buf, n);
        }
        return out;
    }

    // Reads until what arrived ends with `marker` or the timeout passed. Whatever a test
    // must not see arriving would come before the marker it writes after it.
    static QByteArray readThrough(int fd, const QByteArray& marker, int timeoutMs = 5000) {
        return readUntil(fd, timeoutMs, [&marker](const QByteArray& got) { return got.endsWith(marker); });
    }

    // Reads from a non-blocking fd until `done` says so of what arrived, or the timeout passed.
    static QByteArray readUntil(int fd, int timeoutMs, const std::function<bool(const QByteArray&)>& done) {
        QByteArray out;
        QDeadlineTimer deadline(timeoutMs);
        char buf[4096];
        while (!done(out) && !deadline.hasExpired()) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n > 0) {
                out.append(buf, n);
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR) break;
            pollfd p{fd, POLLIN, 0};
            ::poll(&p, 1, 20);
        }
        return out;
    }

private:
    QTemporaryDir m_dir; // first: the link names may lie in it
    QString m_a;
    QString m_b;
    std::unique_ptr<QProcess> m_socat;
};

// Lets queued notifications through: a number of event loop turns (each also runs the zero
// timers the last one started), so a check for "nothing more happens" waits for no clock.
inline void turnEventLoop(int turns = 50) {
    for (int i = 0; i < turns; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

// Writes a rolling byte counter (byte i is i mod 256) to a far-end fd from its own thread
// until stopped, so a receiver can tell lost, doubled or reordered bytes. With a pause it
// paces itself like a line (a block, then the pause); without, it writes as fast as the
// reader takes.
class CounterWriter {
public:
    explicit CounterWriter(int fd, std::chrono::microseconds pause = {})
        : m_thread([this, fd, pause] { run(fd, pause); }) {}
    ~CounterWriter() { stop(); }
    CounterWriter(const CounterWriter&) = delete;
    CounterWriter& operator=(const CounterWriter&) = delete;

    qint64 written() const { return m_written.load(); }
    // Ends the writer; returns how many bytes it wrote in all.
    qint64 stop() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        return m_written.load();
    }

    // The first `count` bytes the writer writes.
    static QByteArray expected(qint64 count) {
        QByteArray bytes(count, Qt::Uninitialized);
        for (qint64 i = 0; i < count; ++i)
            bytes[i] = char(i & 0xFF);
        return bytes;
    }

private:
    void run(int fd, std::chrono::microseconds pause) {
        char block[512];
        while (!m_stop) {
            const qint64 base = m_written.load();
            for (int i = 0; i < int(sizeof block); ++i)
                block[i] = char((base + i) & 0xFF);
            qsizetype done = 0;
            while (done < qsizetype(sizeof block) && !m_stop) {
                const ssize_t n = ::write(fd, block + done, sizeof block - size_t(done));
                if (n > 0) {
                    done += n;
                    m_written += n;
                    continue;
                }
                if (n < 0 && errno != EAGAIN && errno != EINTR) return;
                pollfd p{fd, POLLOUT, 0};
                ::poll(&p, 1, 20);
            }
            if (pause.count() > 0) std::this_thread::sleep_for(pause);
        }
    }

    std::atomic<bool> m_stop{false};
    std::atomic<qint64> m_written{0};
    std::thread m_thread;
};
