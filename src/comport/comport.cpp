#include "comport/comport.h"

#include "comport/portreader.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <QSerialPort>
#include <QSerialPortInfo>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>

namespace {

const char* const baudRateNames[] = {"brCustom", "br110",    "br300",    "br600",   "br1200",  "br2400",
                                     "br4800",   "br9600",   "br14400",  "br19200", "br38400", "br56000",
                                     "br57600",  "br115200", "br128000", "br256000"};
const int baudRateValues[] = {0,     110,   300,   600,   1200,  2400,   4800,   9600,
                              14400, 19200, 38400, 56000, 57600, 115200, 128000, 256000};
const char* const dataBitsNames[] = {"dbFive", "dbSix", "dbSeven", "dbEight"};
const char* const parityBitsNames[] = {"prNone", "prOdd", "prEven", "prMark", "prSpace"};
const char* const stopBitsNames[] = {"sbOneStopBit", "sbOne5StopBits", "sbTwoStopBits"};

template <typename E, size_t N> QString enumName(const char* const (&names)[N], E v) {
    const auto i = size_t(v);
    return i < N ? QString::fromLatin1(names[i]) : QString();
}

template <typename E, size_t N>
bool enumFromName(const char* const (&names)[N], const QString& name, E* out) {
    for (size_t i = 0; i < N; ++i) {
        if (name == QLatin1String(names[i])) {
            if (out) *out = E(i);
            return true;
        }
    }
    return false;
}

// QSerialPort hides errno; this gives the code a user can look up.
int systemCodeOf(QSerialPort::SerialPortError error) {
    switch (error) {
    case QSerialPort::NoError:
        return 0;
    case QSerialPort::DeviceNotFoundError:
        return ENOENT;
    case QSerialPort::PermissionError:
        return EACCES;
    case QSerialPort::OpenError:
        return EBUSY;
    case QSerialPort::NotOpenError:
        return EBADF;
    case QSerialPort::WriteError:
    case QSerialPort::ReadError:
        return EIO;
    case QSerialPort::ResourceError:
        return ENXIO;
    case QSerialPort::UnsupportedOperationError:
        return EINVAL;
    case QSerialPort::TimeoutError:
        return ETIMEDOUT;
    case QSerialPort::UnknownError:
        break;
    }
    return EIO;
}

QSerialPort::DataBits toQt(TDataBits v) {
    switch (v) {
    case dbFive:
        return QSerialPort::Data5;
    case dbSix:
        return QSerialPort::Data6;
    case dbSeven:
        return QSerialPort::Data7;
    case dbEight:
        break;
    }
    return QSerialPort::Data8;
}

QSerialPort::Parity toQt(TParityBits v) {
    switch (v) {
    case prOdd:
        return QSerialPort::OddParity;
    case prEven:
        return QSerialPort::EvenParity;
    case prMark:
        return QSerialPort::MarkParity;
    case prSpace:
        return QSerialPort::SpaceParity;
    case prNone:
        break;
    }
    return QSerialPort::NoParity;
}

QSerialPort::StopBits toQt(TStopBits v) {
    switch (v) {
    case sbOne5StopBits:
        return QSerialPort::OneAndHalfStop;
    case sbTwoStopBits:
        return QSerialPort::TwoStop;
    case sbOneStopBit:
        break;
    }
    return QSerialPort::OneStop;
}

// Where QSerialPort looks for a port name: paths stay, bare names live in /dev.
QString systemLocation(const QString& port) {
    if (port.startsWith(u'/') || port.startsWith(QLatin1String("./")) ||
        port.startsWith(QLatin1String("../")))
        return port;
    return QStringLiteral("/dev/") + port;
}

} // namespace

QString baudRateName(TBaudRate v) {
    return enumName(baudRateNames, v);
}
QString dataBitsName(TDataBits v) {
    return enumName(dataBitsNames, v);
}
QString parityBitsName(TParityBits v) {
    return enumName(parityBitsNames, v);
}
QString stopBitsName(TStopBits v) {
    return enumName(stopBitsNames, v);
}
bool baudRateFromName(const QString& name, TBaudRate* out) {
    return enumFromName(baudRateNames, name, out);
}
bool dataBitsFromName(const QString& name, TDataBits* out) {
    return enumFromName(dataBitsNames, name, out);
}
bool parityBitsFromName(const QString& name, TParityBits* out) {
    return enumFromName(parityBitsNames, name, out);
}
bool stopBitsFromName(const QString& name, TStopBits* out) {
    return enumFromName(stopBitsNames, name, out);
}

int baudRateValue(TBaudRate v, int customBaudRate) {
    const auto i = size_t(v);
    if (v == brCustom || i >= std::size(baudRateValues)) return customBaudRate;
    return baudRateValues[i];
}

EComPort::EComPort(int errorNumber, int systemCode)
    : Exception(errorText(errorNumber) + QString::asprintf(" (win error code: %d)", systemCode))
    , m_errorNumber(errorNumber)
    , m_systemCode(systemCode) {}

QString EComPort::errorText(int errorNumber) {
    switch (errorNumber) {
    case 1:
        return QStringLiteral("Unable to open com port");
    case 2:
        return QStringLiteral("WriteFile function failed");
    case 3:
        return QStringLiteral("ReadFile function failed");
    case 5:
        return QStringLiteral("PurgeComm function failed");
    case 7:
        return QStringLiteral("SetCommState function failed");
    case 8:
        return QStringLiteral("SetCommTimeouts failed");
    case 9:
        return QStringLiteral("SetupComm function failed");
    case 10:
        return QStringLiteral("ClearCommError function failed");
    case 12:
        return QStringLiteral("EscapeCommFunction function failed");
    case 23:
        return QStringLiteral("Registry error");
    default:
        break;
    }
    return QStringLiteral("Serial port error %1").arg(errorNumber);
}

struct TComPort::Private {
    QSerialPort* serial = nullptr; // child of the TComPort, lives as long as it
    QString port = QStringLiteral("COM1");
    TBaudRate baudRate = br9600;
    int customBaudRate = 9600;
    TDataBits dataBits = dbEight;
    TComParity parity;
    TStopBits stopBits = sbOneStopBit;
    bool connected = false;
    PortReader reader;
    // Numbers each open, so a notification or loss queued for an earlier connection
    // never acts on a later one.
    quint64 session = 0;
    bool lossQueued = false;
    bool losing = false; // loseDevice() is handing over the last bytes
};

TComPort::TComPort(QObject* parent)
    : QObject(parent)
    , d(std::make_unique<Private>()) {
    // QSerialPort configures the line and writes; the reader thread receives.
    d->serial = new QSerialPort(this);
    connect(d->serial, &QSerialPort::errorOccurred, this,
            [this](QSerialPort::SerialPortError error) { onSerialError(int(error)); });
}

TComPort::~TComPort() {
    d->reader.stop();
    if (d->serial->isOpen()) d->serial->close();
}

QString TComPort::port() const {
    return d->port;
}

void TComPort::setPort(const QString& name) {
    if (name == d->port) return;
    d->port = name;
    if (!d->connected) return;
    close();
    open();
}

TBaudRate TComPort::baudRate() const {
    return d->baudRate;
}

void TComPort::setBaudRate(TBaudRate rate) {
    const TBaudRate old = d->baudRate;
    d->baudRate = rate;
    if (!d->connected) return;
    if (const int code = lineResult(d->serial->setBaudRate(baudRateValue(rate, d->customBaudRate)))) {
        d->baudRate = old; // the device still runs at the old rate
        throw EComPort(7, code);
    }
}

int TComPort::customBaudRate() const {
    return d->customBaudRate;
}

TDataBits TComPort::dataBits() const {
    return d->dataBits;
}

void TComPort::setDataBits(TDataBits bits) {
    const TDataBits old = d->dataBits;
    d->dataBits = bits;
    if (!d->connected) return;
    if (const int code = lineResult(d->serial->setDataBits(toQt(bits)))) {
        d->dataBits = old;
        throw EComPort(7, code);
    }
}

TComParity TComPort::parity() const {
    return d->parity;
}

void TComPort::setParity(const TComParity& parity) {
    const TComParity old = d->parity;
    d->parity = parity;
    if (!d->connected) return;
    const int code = applyParity();
    if (code != 0) {
        d->parity = old;
        throw EComPort(7, code);
    }
}

TStopBits TComPort::stopBits() const {
    return d->stopBits;
}

void TComPort::setStopBits(TStopBits bits) {
    const TStopBits old = d->stopBits;
    d->stopBits = bits;
    if (!d->connected) return;
    if (const int code = lineResult(d->serial->setStopBits(toQt(bits)))) {
        d->stopBits = old;
        throw EComPort(7, code);
    }
}

bool TComPort::connected() const {
    return d->connected;
}

void TComPort::open() {
    if (d->connected) return;
    QSerialPort& s = *d->serial;
    s.clearError();
    // QSerialPort takes its lock file before it looks at the device, so a missing device
    // can come back as a lock conflict when another process tries the same name.
    if (!QFileInfo::exists(systemLocation(d->port))) throw EComPort(1, ENOENT);
    s.setPortName(d->port);
    // The reading descriptor comes first: QSerialPort sets TIOCEXCL, which refuses later
    // opens. QSerialPort itself opens write-only, so it never reads behind our back.
    if (const int code = d->reader.open(systemLocation(d->port))) throw EComPort(1, code);
    // A directory or a plain file opens for reading too; what is no terminal is no port.
    if (const int code = d->reader.terminalError()) {
        d->reader.stop();
        throw EComPort(1, code);
    }
    // QSerialPort takes a lock file and TIOCEXCL, so a second opener is refused. Its error
    // is a category; the code of the call that failed is what the user can look up.
    errno = 0;
    if (!s.open(QIODevice::WriteOnly)) {
        const int systemCode = errno;
        const int category = takeSerialError();
        d->reader.stop();
        throw EComPort(1, systemCode != 0 ? systemCode : category);
    }

    const int code = applyLineSettings();
    if (code != 0) {
        s.close();
        d->reader.stop();
        throw EComPort(7, code);
    }
    // Whatever waited in the device before the line was set up is not part of the capture.
    s.clear(QSerialPort::Input);
    const quint64 session = ++d->session;
    d->reader.start([this, session] { queueDelivery(session); });
    d->connected = true;
    d->lossQueued = false;
    d->losing = false;
    emit connectedChanged(true);
}

void TComPort::close() {
    if (!d->connected) return;
    // Called from a receiver of the last bytes, the hand-over is already under way.
    if (!d->losing) {
        const quint64 session = d->session;
        // Bytes the reader had fetched belong to the capture: they go out first, in order,
        // as the last receive events of this connection.
        d->losing = true;
        d->reader.halt();
        deliverRemaining(session);
        if (!d->connected || d->session != session) return;
    }
    d->losing = false;
    d->connected = false;
    d->reader.stop();
    d->serial->clear();
    d->serial->close();
    d->serial->clearError();
    // A loss that was queued but not yet handled must not keep the next connection deaf.
    d->serial->blockSignals(false);
    d->lossQueued = false;
    emit connectedChanged(false);
}

int TComPort::handle() const {
    return d->serial->isOpen() ? int(d->serial->handle()) : -1;
}

void TComPort::setRTS(bool on) {
    if (!d->connected) throw EComPort(12, EBADF);
    const int code = setModemLine(TIOCM_RTS, on);
    if (code != 0) throw EComPort(12, code);
}

qint64 TComPort::inputCount() {
    if (!d->connected) throw EComPort(10, EBADF);
    return std::min<qint64>(d->reader.available(), ReceiveEventLimit);
}

qint64 TComPort::read(void* buffer, qint64 count) {
    if (!d->connected) throw EComPort(3, EBADF);
    if (count <= 0) return 0;
    return d->reader.take(buffer, count);
}

void TComPort::writeBytes(const QByteArray& data) {
    if (data.isEmpty()) return;
    if (!d->connected) throw EComPort(2, EBADF);
    QSerialPort& s = *d->serial;
    s.clearError();
    QDeadlineTimer deadline(WriteTotalConstant + qint64(WriteTotalMultiplier) * data.size());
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

QStringList TComPort::sortPortNames(QStringList names) {
    std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

qint64 TComPort::fetchedCount() const {
    return d->connected ? qint64(d->reader.fetched()) : 0;
}

bool TComPort::lineHungUp() const {
    return d->connected && d->reader.hungUp();
}

QStringList TComPort::enumeratePorts(const QString& deviceFolder) {
    QStringList names;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        names << info.portName();
    // Virtual null-modem cables (socat, tty0tty-style links) are links into /dev/pts.
    const QDir folder(deviceFolder);
    // Names in /dev stay bare, as the port's own list gives them; elsewhere the path is the name.
    const bool inDev = folder.canonicalPath() == QLatin1String("/dev");
    const QFileInfoList entries = folder.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        if (entry.isSymLink() && entry.canonicalFilePath().startsWith(QLatin1String("/dev/pts/")))
            names << (inDev ? entry.fileName() : entry.absoluteFilePath());
    }
    return sortPortNames(names);
}

int TComPort::takeSerialError() {
    const int code = systemCodeOf(d->serial->error());
    d->serial->clearError();
    return code;
}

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

int TComPort::applyParity() {
    QSerialPort& s = *d->serial;
    if (const int code = lineResult(s.setParity(toQt(d->parity.Bits)))) return code;
    // Qt leaves input parity checking alone; with INPCK and no PARMRK the kernel hands a bad
    // byte on as 0, which is the nearest the line discipline has to a replacement character.
    const int fd = handle();
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) return errno;
    const tcflag_t wanted = d->parity.Check ? (tio.c_iflag | INPCK) : (tio.c_iflag & ~tcflag_t(INPCK));
    if (wanted == tio.c_iflag) return 0;
    tio.c_iflag = wanted;
    if (::tcsetattr(fd, TCSANOW, &tio) == 0) return 0;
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

void TComPort::queueDelivery(quint64 session) {
    // Runs on the reader thread, at most once until the GUI thread looks at the queue again.
    // A queued call (not a signal from inside a read) also keeps receive events coming while
    // a receiver sits in a modal dialog's nested loop.
    QMetaObject::invokeMethod(
        this, [this, session] { deliver(session); }, Qt::QueuedConnection);
}

void TComPort::deliver(quint64 session) {
    if (!d->connected || session != d->session || d->losing) return;
    if (d->reader.hungUp()) {
        loseDevice();
        return;
    }
    const qint64 waiting = d->reader.available();
    if (waiting < 1) return;
    const quint64 takenBefore = d->reader.taken();
    emit rxChar(int(std::min<qint64>(waiting, ReceiveEventLimit)));
    // A backlog and what arrived during the event go out in further events, after the event
    // loop has had its turn; a receiver that took nothing is not asked again until new bytes
    // come.
    if (!d->connected || session != d->session || d->losing) return;
    if (d->reader.taken() == takenBefore || d->reader.available() < 1) return;
    // A zero timer rather than a posted call: Qt would send a call posted now in the same
    // pass over its posted events, before anything else.
    QTimer::singleShot(0, this, [this, session] { deliver(session); });
}

void TComPort::deliverRemaining(quint64 session) {
    for (;;) {
        const qint64 waiting = d->reader.available();
        if (waiting < 1) break;
        const quint64 takenBefore = d->reader.taken();
        emit rxChar(int(std::min<qint64>(waiting, ReceiveEventLimit)));
        // The receiver may have closed or reopened the port meanwhile.
        if (!d->connected || d->session != session) return;
        if (d->reader.taken() == takenBefore) break; // nobody takes them: do not spin
    }
}

bool TComPort::isHungUp() const {
    const int fd = handle();
    if (fd < 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 0) < 0) return false;
    return p.revents & (POLLHUP | POLLERR | POLLNVAL);
}

void TComPort::onSerialError(int error) {
    if (!d->connected || d->lossQueued) return;
    const auto e = QSerialPort::SerialPortError(error);
    if (e != QSerialPort::ResourceError && e != QSerialPort::ReadError && e != QSerialPort::WriteError)
        return;
    if (e != QSerialPort::ResourceError && !isHungUp()) return;
    // Qt keeps its read notifier armed after a failed read, so a dead device fires it
    // again and again; silence it now and close outside QSerialPort's own call chain.
    d->lossQueued = true;
    d->serial->blockSignals(true);
    QMetaObject::invokeMethod(
        this,
        [this, session = d->session] {
            if (session == d->session) loseDevice();
        },
        Qt::QueuedConnection);
}

void TComPort::loseDevice() {
    if (!d->connected || d->losing) return;
    const quint64 session = d->session;
    d->losing = true;
    d->serial->blockSignals(false);
    // Bytes that arrived before the hangup still belong to the capture, also those the
    // reader thread had not fetched yet.
    d->reader.halt();
    d->reader.drain();
    deliverRemaining(session);
    if (!d->connected || d->session != session) return;
    const QString location = systemLocation(d->port);
    d->connected = false;
    d->losing = false;
    d->reader.stop();
    d->serial->blockSignals(true);
    d->serial->close();
    d->serial->clearError();
    d->serial->blockSignals(false);
    d->lossQueued = false;
    emit connectedChanged(false);
    emit deviceLost(QStringLiteral("The serial device %1 was disconnected.").arg(location));
}
