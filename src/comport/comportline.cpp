// Line setup: rate, framing, parity checking and modem lines, with what a pseudo-terminal
// cannot have.

#include "comport/comport_p.h"

#include <cerrno>
#include <sys/ioctl.h>
#include <termios.h>

using namespace ComPortDetail;

int TComPort::applyLineSettings() {
    QSerialPort& s = *d->serial;
    if (const int code = lineResult(s.setBaudRate(baudRateValue(d->baudRate, d->customBaudRate))))
        return code;
    if (const int code = lineResult(s.setDataBits(toQt(d->dataBits)))) return code;
    if (const int code = lineResult(s.setStopBits(toQt(d->stopBits)))) return code;
    if (const int code = lineResult(s.setFlowControl(QSerialPort::NoFlowControl))) return code;
    if (const int code = applyParity()) return code;
    // The kernel raises DTR and RTS when a tty opens; both are held off until asked for.
    if (const int code = setModemLine(TIOCM_DTR, false)) return code;
    return setModemLine(TIOCM_RTS, false);
}

namespace {

// The three control flags that make up a parity choice, each set or cleared by it.
tcflag_t parityFlags(TParityBits bits) {
    switch (bits) {
    case prOdd:
        return PARENB | PARODD;
    case prEven:
        return PARENB;
    case prMark:
        return PARENB | PARODD | CMSPAR;
    case prSpace:
        return PARENB | CMSPAR;
    case prNone:
        break;
    }
    return 0;
}

} // namespace

int TComPort::applyParity() {
    QSerialPort& s = *d->serial;
    if (const int code = lineResult(s.setParity(toQt(d->parity.Bits)))) return code;
    // Qt sets only the flags a choice needs and leaves CMSPAR (and PARODD for None) as an
    // earlier Mark or Space left them, so "Even" would still send Space parity; all three
    // are written here. Qt also leaves input parity checking alone; with INPCK and no
    // PARMRK the kernel hands a bad byte on as 0, the nearest the line discipline has to
    // a replacement character.
    const int fd = handle();
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) return errno;
    termios wanted = tio;
    constexpr tcflag_t allParity = PARENB | PARODD | CMSPAR;
    wanted.c_cflag = (tio.c_cflag & ~allParity) | parityFlags(d->parity.Bits);
    wanted.c_iflag = d->parity.Check ? (tio.c_iflag | INPCK) : (tio.c_iflag & ~tcflag_t(INPCK));
    if (wanted.c_cflag == tio.c_cflag && wanted.c_iflag == tio.c_iflag) return 0;
    if (::tcsetattr(fd, TCSANOW, &wanted) == 0) return 0;
    const int code = errno;
    return isPseudoTerminal() ? 0 : code;
}

bool TComPort::isPseudoTerminal() const {
    // Only pseudo-terminals lack modem-control lines; every UART driver answers TIOCMGET.
    int lines = 0;
    return ::ioctl(handle(), TIOCMGET, &lines) != 0 && (errno == ENOTTY || errno == EINVAL);
}

int TComPort::lineResult(bool applied) {
    if (applied) return 0;
    // A pseudo-terminal carries bytes whatever the framing, and some kernels refuse anything
    // but 8N1 on it; a virtual cable must not become unusable over a setting it cannot have.
    if (isPseudoTerminal()) {
        d->serial->clearError();
        return 0;
    }
    return takeSerialError();
}

int TComPort::setModemLine(int line, bool on) {
    // Pseudo-terminals have no modem-control lines: nothing to raise or drop.
    if (isPseudoTerminal()) return 0;
    return ::ioctl(handle(), on ? TIOCMBIS : TIOCMBIC, &line) == 0 ? 0 : errno;
}
