// Writing: hand the bytes to the device and wait until they have left it or the write
// timeout has passed.

#include "comport/comport_p.h"

#include <QDeadlineTimer>
#include <QThread>

#include <algorithm>

#include <sys/ioctl.h>
#include <termios.h>

void TComPort::writeBytes(const QByteArray& data) {
    if (data.isEmpty()) return;
    if (!d->isOpen()) throw EComPort(2, EBADF);
    QSerialPort& s = *d->serial;
    s.clearError();
    QDeadlineTimer deadline(d->writeTotalConstant + qint64(d->writeTotalMultiplier) * data.size());
    if (s.write(data) != data.size()) throw EComPort(2, takeSerialError());

    while (s.bytesToWrite() > 0 && !deadline.hasExpired()) {
        if (s.waitForBytesWritten(int(std::max<qint64>(1, deadline.remainingTime())))) continue;
        const auto error = s.error();
        if (error == QSerialPort::TimeoutError || error == QSerialPort::NoError) break;
        throw EComPort(2, takeSerialError());
    }
    // Qt's buffer is empty once the kernel has the bytes; wait for them to leave the UART too,
    // polling because tcdrain cannot be given a deadline.
    const int fd = handle();
    int queued = 0;
    while (fd >= 0 && s.bytesToWrite() == 0 && !deadline.hasExpired()) {
        if (::ioctl(fd, TIOCOUTQ, &queued) != 0 || queued <= 0) break;
        QThread::usleep(500);
    }
    if (!deadline.hasExpired()) return;
    // Timed out: what has not left must not go out later, after RTS is raised again.
    if (fd >= 0 && (s.bytesToWrite() > 0 || (::ioctl(fd, TIOCOUTQ, &queued) == 0 && queued > 0))) {
        s.clear(QSerialPort::Output);
        ::tcflush(fd, TCOFLUSH);
    }
}

void TComPort::setWriteTimeouts(int constantMs, int perByteMs) {
    d->writeTotalConstant = std::max(0, constantMs);
    d->writeTotalMultiplier = std::max(0, perByteMs);
}
