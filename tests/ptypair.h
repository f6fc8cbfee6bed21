#pragma once
// PtyPair: a virtual null-modem cable for tests. socat joins two pseudo-terminals whose
// links (a(), b()) live in a private temporary directory, so parallel tests never share one.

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
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

class PtyPair {
public:
    PtyPair() {
        if (!m_dir.isValid()) return;
        m_a = m_dir.filePath(QStringLiteral("a"));
        m_b = m_dir.filePath(QStringLiteral("b"));
        m_socat.setStandardErrorFile(m_dir.filePath(QStringLiteral("socat.log")));
        m_socat.start(QStringLiteral("socat"), {QStringLiteral("-d"), QStringLiteral("-d"),
                                                QStringLiteral("pty,raw,echo=0,link=") + m_a,
                                                QStringLiteral("pty,raw,echo=0,link=") + m_b});
        if (!m_socat.waitForStarted(10000)) return;
        QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired()) {
            if (QFileInfo::exists(m_a) && QFileInfo::exists(m_b)) {
                m_ok = true;
                break;
            }
            if (m_socat.state() != QProcess::Running) break;
            QThread::msleep(10);
        }
    }

    ~PtyPair() { kill(); }

    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    // Both links exist and socat runs.
    bool isValid() const { return m_ok; }
    QString a() const { return m_a; }
    QString b() const { return m_b; }
    QString dir() const { return m_dir.path(); }

    // Ends socat: both ends hang up and the links go away.
    void kill() {
        if (m_socat.state() != QProcess::NotRunning) {
            m_socat.terminate();
            if (!m_socat.waitForFinished(5000)) {
                m_socat.kill();
                m_socat.waitForFinished(5000);
            }
        }
        m_ok = false;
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
        QByteArray out;
        QDeadlineTimer deadline(timeoutMs);
        char buf[4096];
        while (out.size() < count && !deadline.hasExpired()) {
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

private:
    QTemporaryDir m_dir;
    QProcess m_socat;
    QString m_a;
    QString m_b;
    bool m_ok = false;
};

// Lets queued notifications through: a number of event loop turns (each also runs the zero
// timers the last one started), so a check for "nothing more happens" waits for no clock.
inline void turnEventLoop(int turns = 50) {
    for (int i = 0; i < turns; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

// Writes a rolling byte counter (0, 1, ..., 255, 0, ...) to a far-end fd from its own
// thread until destroyed, so a receiver can tell lost, doubled or reordered bytes.
class FarEndWriter {
public:
    explicit FarEndWriter(int fd)
        : m_thread([this, fd] { run(fd); }) {}
    ~FarEndWriter() {
        m_stop = true;
        m_thread.join();
    }
    FarEndWriter(const FarEndWriter&) = delete;
    FarEndWriter& operator=(const FarEndWriter&) = delete;

    qint64 written() const { return m_written.load(); }

private:
    void run(int fd) {
        char block[1024];
        unsigned char next = 0;
        while (!m_stop) {
            for (char& c : block)
                c = char(next++);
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
        }
    }

    std::atomic<bool> m_stop{false};
    std::atomic<qint64> m_written{0};
    std::thread m_thread;
};
