#pragma once
// A TComPort over one side of a pty pair, and what the port tests share.

#include "comport/comport.h"
#include "ptypair.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QThread>

#include <functional>
#include <poll.h>
#include <unistd.h>

// One side of a pty pair opened by a TComPort, the other as a raw fd.
struct OpenLink {
    PtyPair pty;
    TComPort port;
    int far = -1;

    bool start() {
        if (!pty.isValid()) return false;
        port.setPort(pty.a());
        port.open();
        far = PtyPair::openRaw(pty.b());
        return far >= 0;
    }
    ~OpenLink() {
        if (far >= 0) ::close(far);
    }
};

inline QByteArray pattern(int size) {
    QByteArray data(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        data[i] = char((i * 7 + i / 251) & 0xff);
    return data;
}

// Reads everything waiting in pieces of at most 4096 bytes, as the receiver does.
inline QByteArray drain(TComPort& port) {
    QByteArray out;
    char buffer[4096];
    while (qint64 waiting = port.inputCount()) {
        const qint64 n = port.read(buffer, std::min<qint64>(waiting, sizeof buffer));
        if (n <= 0) break;
        out.append(buffer, n);
    }
    return out;
}

inline int comPortError(const std::function<void()>& body, QString* message = nullptr) {
    try {
        body();
    } catch (const EComPort& e) {
        if (message) *message = e.message();
        return e.errorNumber();
    }
    return 0;
}

// Waits without processing events, so notifications of the port stay queued meanwhile.
inline bool waitQueued(TComPort& port, qint64 count, int timeoutMs = 10000) {
    QDeadlineTimer deadline(timeoutMs);
    while (port.inputCount() < count && !deadline.hasExpired())
        QThread::msleep(5);
    return port.inputCount() == count;
}

// Waits without processing events until the pty behind `fd` reports its hangup.
inline bool waitHangup(int fd, int timeoutMs = 10000) {
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 20) > 0 && (p.revents & (POLLHUP | POLLERR))) return true;
    }
    return false;
}
