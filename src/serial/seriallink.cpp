#include "serial/seriallink.h"

#include "comport/comport.h"
#include "comport/devicewatcher.h"
#include "comport/readbursts.h"
#include "core/guard.h"
#include "core/userinterface.h"
#include "hexview/hexdocument.h"
#include "serial/linerecord.h"
#include "serial/receivedappend.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <algorithm>
#include <exception>
#include <optional>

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
    // Another Port while open closes the port and opens the other: the user's close.
    connect(&m_cp, &TComPort::portChanged, this, [this] { m_closing = m_closing || m_cp.connected(); });
    connect(&m_cp, &TComPort::lineSettingsChanged, this, &SerialLink::onLineSettingsChanged);
    connect(m_watcher, &DeviceWatcher::reappeared, this, [this] { guarded([&] { onDeviceReturned(); }); });
    // New and Open on the incoming document start the stream again, as Clear All does.
    connect(&m_incoming, &HexDocument::replaced, this, [this] { m_streamPosition = 0; });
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
    m_reopening = true;
    try {
        m_cp.open();
    } catch (...) {
        m_reopening = false;
        m_watcher->start(m_cp.location());
        return;
    }
    m_reopening = false;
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
        m_closing = true;
        m_cp.close();
        m_closing = false;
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
        recordOpened();
        emit portOpenChanged(true);
    } else {
        recordClosed();
    }
}

void SerialLink::recordOpened() {
    if (!m_record) return;
    if (m_recordedOpen) m_record->portClosed(); // a close nobody told of
    const QString device = m_cp.location();
    const capture::LineSettings settings = lineSettingsOf(m_cp);
    if (m_reopening) {
        m_record->portBack(device);
        // The selectors may have moved while the device was away.
        if (settings != m_recordedSettings) m_record->settingChanged(m_recordedSettings, settings);
    } else {
        m_record->portOpened(device, settings);
    }
    // A device that tells no line state says so once, right after it opened.
    if (m_cp.lineMonitorMode() == LineMonitor::Mode::Unknown) m_record->lineStateUnknown();
    m_recordedOpen = true;
    m_recordedDevice = device;
    m_recordedSettings = settings;
}

void SerialLink::recordClosed() {
    const bool users = m_closing;
    m_closing = false;
    // A loss is recorded with the port's message, which follows at once.
    if (!users || !m_record || !m_recordedOpen) return;
    m_recordedOpen = false;
    m_record->portClosed();
}

void SerialLink::onLineSettingsChanged() {
    if (!m_record || !m_recordedOpen || !m_cp.connected()) return;
    const capture::LineSettings settings = lineSettingsOf(m_cp);
    if (settings == m_recordedSettings) return;
    // What came at the old settings goes before the change.
    takeWaitingBytes();
    m_record->settingChanged(m_recordedSettings, settings);
    m_recordedSettings = settings;
}

void SerialLink::startNewRecord() {
    if (!m_record) return;
    std::optional<LineRecord::OpenPort> open;
    if (m_recordedOpen) open = LineRecord::OpenPort{m_recordedDevice, m_recordedSettings};
    m_record->restart(open);
}

void SerialLink::continueRecord(std::unique_ptr<capture::CaptureLog> saved) {
    // Bytes received while the file loaded already carry stream positions of the new record:
    // that record stays, and the saved events are not taken.
    if (!m_record || !saved || m_streamPosition > 0) return;
    m_streamPosition = saved->receivedBytes();
    m_record->adopt(std::move(saved));
}

void SerialLink::takeWaitingBytes() {
    if (m_receiving || !m_cp.connected()) return;
    cpRxChar(int(m_cp.inputCount()));
}

void SerialLink::onDeviceLost(const QString& message) {
    if (m_record && m_recordedOpen) {
        m_recordedOpen = false;
        // A device that hung up may still be there; an unplugged one has gone from its path.
        const bool present = QFileInfo::exists(m_cp.location());
        m_record->portLost(present ? capture::LostReason::HangUp : capture::LostReason::Unplugged, message);
    }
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
        const qint64 got =
            m_cp.read(m_buffer.data(), wanted, m_keepArrivalTimes || m_record ? &m_bursts : nullptr);
        if (got <= 0) return;
        const qint64 origin = m_streamPosition;
        m_streamPosition += got;
        waiting -= got;
        if (m_record) {
            // The record first: it keeps what the line did whatever the document does with it.
            qint64 offset = 0;
            for (const ReceivedBurst& piece : m_bursts) {
                m_record->received(m_buffer.data() + offset, piece.length, piece);
                offset += piece.length;
            }
        }
        if (!m_keepArrivalTimes) {
            document.appendBytes(m_buffer.data(), got, QString(), document.follow().isFollowing());
            continue;
        }
        appendReceivedReads(document, m_buffer.data(), got, m_bursts, m_times, origin);
    }
}

namespace {

QString errorText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const Exception& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QString();
}

} // namespace

void SerialLink::Button1Click() {
    // Nothing happens on a closed line; the error is shown all the same.
    const bool recorded = m_record && m_cp.connected();
    if (recorded) takeWaitingBytes();
    const QByteArray data = m_outgoing.wholeData();
    quint8 rts = 0;
    qint64 began = 0;
    qint64 drained = 0;
    std::exception_ptr firstError;
    std::optional<QString> writeFailure; // RTS not dropped or the write failed
    try {
        m_cp.setRTS(false);
        rts |= capture::flag::RtsDropped;
        if (recorded) began = m_record->now();
        try {
            m_cp.writeBytes(data);
        } catch (...) {
            if (recorded) drained = m_record->now();
            throw;
        }
        if (recorded) drained = m_record->now();
    } catch (...) {
        firstError = std::current_exception();
        writeFailure = errorText(firstError);
        // No write began when RTS could not be dropped.
        if (recorded && !(rts & capture::flag::RtsDropped)) began = drained = m_record->now();
    }
    // RTS must be back up whatever happened above.
    try {
        m_cp.setRTS(true);
        rts |= capture::flag::RtsRaised;
    } catch (...) {
        if (!firstError) firstError = std::current_exception();
    }
    if (recorded) m_record->sent(data, began, drained, rts, writeFailure);
    if (firstError) std::rethrow_exception(firstError);
}

void SerialLink::SpeedButton1Click() {
    HexDocument& document = m_incoming;
    document.selectAll();
    document.deleteSelection(QString());
    m_streamPosition = 0;
    emit incomingCleared();
}

void SerialLink::closeQueryPortStep() {
    stopWatching();
    if (!m_cp.connected()) return;
    PumpDelay(100);
    m_closing = true;
    m_cp.close();
    m_closing = false;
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
