#include "serial/seriallink.h"

#include "comport/comport.h"
#include "comport/devicewatcher.h"
#include "comport/readbursts.h"
#include "core/guard.h"
#include "core/userinterface.h"
#include "hexview/hexdocument.h"
#include "serial/receivedappend.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <exception>

SerialLink::SerialLink(TComPort& cp, HexDocument& incoming, HexDocument& outgoing, QObject* parent)
    : QObject(parent)
    , m_cp(cp)
    , m_incoming(incoming)
    , m_outgoing(outgoing)
    , m_watcher(new DeviceWatcher(this)) {
    connect(&m_cp, &TComPort::rxChar, this, [this](int count) { guarded([&] { cpRxChar(count); }); });
    connect(&m_cp, &TComPort::deviceLost, this, &SerialLink::onDeviceLost);
    connect(&m_cp, &TComPort::connectedChanged, this, &SerialLink::onConnectedChanged);
    connect(&m_cp, &TComPort::portChanged, this, &SerialLink::stopWatching);
    connect(m_watcher, &DeviceWatcher::reappeared, this, [this] { guarded([&] { onDeviceReturned(); }); });
}

SerialLink::~SerialLink() {
    // Quietly: whoever showed the status may be gone already.
    m_watcher->stop();
}

bool SerialLink::isWatching() const {
    return m_watcher->isWatching();
}

void SerialLink::stopWatching() {
    m_watcher->stop();
    setAwaitedDevice(QString());
}

void SerialLink::setAwaitedDevice(const QString& device) {
    if (device == m_awaitedDevice) return;
    m_awaitedDevice = device;
    emit awaitedDeviceChanged(device);
}

void SerialLink::onDeviceReturned() {
    if (m_cp.connected()) return;
    // Quietly: a device that is back but cannot be had yet (busy, permissions, still
    // settling) is tried again on the next poll, without another message.
    try {
        m_cp.open();
    } catch (...) {
        m_watcher->start(m_cp.location());
        return;
    }
    try {
        m_cp.setRTS(true);
    } catch (...) {
        // Open all the same, as with the Open button; the line comes up without RTS.
    }
    setAwaitedDevice(QString());
    emit portOpenChanged(true);
}

void SerialLink::Open_btnClick() {
    // The user takes over: no reopening behind their back any more.
    stopWatching();
    if (m_cp.connected()) {
        m_cp.close();
        emit portOpenChanged(false);
        return;
    }
    m_cp.open();
    try {
        m_cp.setRTS(true);
    } catch (...) {
        // The port is open all the same: the button must offer to close it.
        emit portOpenChanged(true);
        throw;
    }
    emit portOpenChanged(true);
}

void SerialLink::onConnectedChanged(bool connected) {
    // A reopening after a Port change that fails leaves the caption "Close", so only the
    // way up is mirrored here; the explicit actions and a loss set "Open" themselves.
    if (connected) {
        m_lossReported = false;
        emit portOpenChanged(true);
    }
}

void SerialLink::onDeviceLost(const QString& message) {
    emit portOpenChanged(m_cp.connected());
    const bool waits = !m_cp.connected();
    if (waits) {
        m_watcher->start(m_cp.location());
        // Told before the message box, which may stay up while the device comes back.
        setAwaitedDevice(m_cp.location());
    }
    if (m_lossReported) return;
    m_lossReported = true;
    // Reopening by itself must not come as a surprise: the message says it will happen.
    UserInterface::instance().showError(
        waits ? message +
                    QStringLiteral(" It will be opened again when it comes back; press Open to stop waiting.")
              : message);
}

void SerialLink::cpRxChar(int count) {
    // A dialog opened further down the stack may pump events; the outer loop already
    // drains the queue, so a nested event has nothing left to do.
    if (m_receiving) return;
    m_receiving = true;
    try {
        receiveWaitingBytes(count);
    } catch (...) {
        m_receiving = false;
        UserInterface::instance().showMessage(QStringLiteral("Datenfehler"));
        return;
    }
    m_receiving = false;
}

static_assert(ReadBursts::MaxSpan <= HexArrivalTimes::MaxBurstSpan, "a burst's span must fit its record");

void SerialLink::receiveWaitingBytes(qint64 count) {
    HexDocument& document = m_incoming;
    // Only what waited when the event was raised: what arrives meanwhile raises its own.
    qint64 waiting = count;
    while (waiting > 0) {
        const qint64 wanted = std::min<qint64>(waiting, ReceiveBufferSize);
        m_bursts.clear();
        const qint64 got = m_cp.read(m_buffer.data(), wanted, m_keepArrivalTimes ? &m_bursts : nullptr);
        if (got <= 0) return;
        if (!m_keepArrivalTimes) {
            document.appendBytes(m_buffer.data(), got, QString(), document.follow().isFollowing());
            waiting -= got;
            continue;
        }
        appendReceivedReads(document, m_buffer.data(), got, m_bursts, m_times);
        waiting -= got;
    }
}

void SerialLink::Button1Click() {
    std::exception_ptr firstError;
    try {
        m_cp.setRTS(false);
        const QByteArray data = m_outgoing.wholeData();
        m_cp.writeBytes(data);
        m_cp.setRTS(true);
    } catch (...) {
        firstError = std::current_exception();
    }
    // RTS must be back up whatever happened above.
    try {
        m_cp.setRTS(true);
    } catch (...) {
        if (!firstError) firstError = std::current_exception();
    }
    if (firstError) std::rethrow_exception(firstError);
}

void SerialLink::SpeedButton1Click() {
    HexDocument& document = m_incoming;
    document.selectAll();
    document.deleteSelection(QString());
    emit incomingCleared();
}

void SerialLink::closeQueryPortStep() {
    stopWatching();
    if (!m_cp.connected()) return;
    PumpDelay(100);
    m_cp.close();
    emit portOpenChanged(false);
}

void PumpDelay(double milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (double(timer.elapsed()) < milliseconds) {
        QCoreApplication::processEvents();
        QThread::yieldCurrentThread();
    }
}
