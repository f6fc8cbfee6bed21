// TComPort: settings, open and close, RTS and reads; line setup, writing, enumeration and
// delivery live in files of their own beside this one.

#include "comport/comport_p.h"
#include "comport/readbursts.h"

#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <sys/ioctl.h>

using namespace ComPortDetail;

TComPort::TComPort(QObject* parent)
    : QObject(parent)
    , d(std::make_unique<Private>()) {
    // QSerialPort configures the line and writes; the reader thread receives.
    d->serial = new QSerialPort(this);
    connect(d->serial, &QSerialPort::errorOccurred, this,
            [this](QSerialPort::SerialPortError error) { onSerialError(int(error)); });
    updateBurstGap();
    // Error counters are compared after every read, so they count against the bytes read.
    d->reader.setReadHook([this] { d->monitor.checkCounters(); });
}

TComPort::~TComPort() {
    d->monitor.stop();
    d->reader.stop();
    if (d->serial->isOpen()) d->serial->close();
}

QString TComPort::port() const {
    return d->port;
}

void TComPort::setPort(const QString& name) {
    if (name == d->port) return;
    d->port = name;
    emit portChanged(name);
    if (!d->isOpen()) return;
    close();
    open();
}

TBaudRate TComPort::baudRate() const {
    return d->baudRate;
}

qint64 TComPort::burstGap() const {
    return twoCharacterMicroseconds(baudRateValue(d->baudRate, d->customBaudRate), d->dataBits,
                                    d->parity.Bits, d->stopBits);
}

void TComPort::updateBurstGap() {
    d->reader.setBurstGap(burstGap());
}

void TComPort::setBaudRate(TBaudRate rate) {
    const TBaudRate old = d->baudRate;
    d->baudRate = rate;
    updateBurstGap();
    if (d->isOpen()) {
        if (const int code = lineResult(d->serial->setBaudRate(baudRateValue(rate, d->customBaudRate)))) {
            d->baudRate = old; // the device still runs at the old rate
            updateBurstGap();
            throw EComPort(7, code);
        }
    }
    if (rate != old) emit lineSettingsChanged();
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
    updateBurstGap();
    if (d->isOpen()) {
        if (const int code = lineResult(d->serial->setDataBits(toQt(bits)))) {
            d->dataBits = old;
            updateBurstGap();
            throw EComPort(7, code);
        }
    }
    if (bits != old) emit lineSettingsChanged();
}

TComParity TComPort::parity() const {
    return d->parity;
}

void TComPort::setParity(const TComParity& parity) {
    const TComParity old = d->parity;
    d->parity = parity;
    updateBurstGap();
    if (d->isOpen()) {
        if (const int code = applyParity()) {
            d->parity = old;
            updateBurstGap();
            throw EComPort(7, code);
        }
    }
    if (parity.Bits != old.Bits) emit lineSettingsChanged();
}

TStopBits TComPort::stopBits() const {
    return d->stopBits;
}

void TComPort::setStopBits(TStopBits bits) {
    const TStopBits old = d->stopBits;
    d->stopBits = bits;
    updateBurstGap();
    if (d->isOpen()) {
        if (const int code = lineResult(d->serial->setStopBits(toQt(bits)))) {
            d->stopBits = old;
            updateBurstGap();
            throw EComPort(7, code);
        }
    }
    if (bits != old) emit lineSettingsChanged();
}

bool TComPort::connected() const {
    return d->isOpen();
}

void TComPort::open() {
    if (d->isOpen()) return;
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
    // QSerialPort takes a lock file and TIOCEXCL, so a second opener is refused. errno has
    // moved on by the time it returns; its error text still tells what failed.
    if (!s.open(QIODevice::WriteOnly)) {
        const int systemCode = openFailureCode(s.error(), s.errorString());
        s.clearError();
        d->reader.stop();
        throw EComPort(1, systemCode);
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
    d->reader.setSink(d->sink);
    if (d->sink) d->sink->portOpened(systemLocation(d->port), d->reader.now());
    d->monitor.start(handle(), [this] { return d->reader.fetched(); });
    d->reader.start([this, session] { queueDelivery(session); });
    d->state = Private::State::Open;
    emit connectedChanged(true);
}

void TComPort::close() {
    if (!d->isOpen()) return;
    // Called from a receiver of the last bytes, the hand-over is already under way.
    if (d->state == Private::State::Open) {
        const quint64 session = d->session;
        // Bytes the reader had fetched belong to the capture: they go out first, in order,
        // as the last receive events of this connection.
        d->state = Private::State::HandingOver;
        d->reader.halt();
        deliverRemaining(session);
        if (!d->isCurrent(session)) return;
    }
    d->state = Private::State::Closed;
    d->monitor.stop();
    d->reader.stop();
    d->serial->clear();
    d->serial->close();
    d->serial->clearError();
    // A loss that was queued but not yet handled must not keep the next connection deaf.
    d->serial->blockSignals(false);
    emit connectedChanged(false);
}

int TComPort::handle() const {
    return d->serial->isOpen() ? int(d->serial->handle()) : -1;
}

void TComPort::setRTS(bool on) {
    if (!d->isOpen()) throw EComPort(12, EBADF);
    const int code = setModemLine(TIOCM_RTS, on);
    if (code != 0) throw EComPort(12, code);
}

qint64 TComPort::inputCount() {
    if (!d->isOpen()) throw EComPort(10, EBADF);
    return std::min<qint64>(d->reader.available(), ReceiveEventLimit);
}

qint64 TComPort::read(void* buffer, qint64 count, std::vector<ReceivedBurst>* bursts) {
    if (!d->isOpen()) throw EComPort(3, EBADF);
    if (count <= 0) return 0;
    return d->reader.take(buffer, count, bursts);
}

QString TComPort::location() const {
    return systemLocation(d->port);
}

QString TComPort::locationOf(const QString& port) {
    return systemLocation(port);
}

qint64 TComPort::fetchedCount() const {
    return d->isOpen() ? qint64(d->reader.fetched()) : 0;
}

qint64 TComPort::takenCount() const {
    return d->isOpen() ? qint64(d->reader.taken()) : 0;
}

void TComPort::setReceiveSink(ReceiveSink* sink) {
    d->sink = sink;
    d->reader.setSink(sink);
}

void TComPort::setLineSink(LineSink* sink) {
    d->monitor.setSink(sink);
}

LineMonitor::Mode TComPort::lineMonitorMode() const {
    return d->monitor.mode();
}

void TComPort::setClock(ArrivalClock clock) {
    if (d->isOpen()) return; // the reader and monitor threads read it
    d->monitor.setClock(clock);
    d->reader.setClock(std::move(clock));
}

bool TComPort::lineHungUp() const {
    return d->isOpen() && d->reader.hungUp();
}

int TComPort::takeSerialError() {
    const int code = systemCodeOf(d->serial->error());
    d->serial->clearError();
    return code;
}

bool TComPort::isHungUp() const {
    const int fd = handle();
    if (fd < 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 0) < 0) return false;
    return p.revents & (POLLHUP | POLLERR | POLLNVAL);
}

void TComPort::onSerialError(int error) {
    // Signals stay blocked from here until the loss is handled, so one failure queues one loss.
    if (d->state != Private::State::Open) return;
    const auto e = QSerialPort::SerialPortError(error);
    if (e != QSerialPort::ResourceError && e != QSerialPort::ReadError && e != QSerialPort::WriteError)
        return;
    if (e != QSerialPort::ResourceError && !isHungUp()) return;
    // Qt keeps its read notifier armed after a failed read, so a dead device fires it
    // again and again; silence it now and close outside QSerialPort's own call chain.
    d->serial->blockSignals(true);
    QMetaObject::invokeMethod(
        this, [this, session = d->session] { loseDevice(session); }, Qt::QueuedConnection);
}
