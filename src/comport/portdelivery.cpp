// Delivery of what the reader received: receive events on the GUI thread, the last bytes
// before a close or a loss, and the loss itself.

#include "comport/comport_p.h"

#include <QMetaObject>
#include <QTimer>

#include <algorithm>

using namespace ComPortDetail;

void TComPort::queueDelivery(quint64 session) {
    // Runs on the reader thread, at most once until the GUI thread looks at the queue again.
    // A queued call (not a signal from inside a read) also keeps receive events coming while
    // a receiver sits in a modal dialog's nested loop.
    QMetaObject::invokeMethod(
        this, [this, session] { deliver(session); }, Qt::QueuedConnection);
}

void TComPort::deliver(quint64 session) {
    if (!d->delivers(session)) return;
    if (d->reader.hungUp()) {
        loseDevice(session);
        return;
    }
    const qint64 waiting = d->reader.available();
    if (waiting < 1) return;
    const quint64 takenBefore = d->reader.taken();
    const qint64 reported = std::min<qint64>(waiting, ReceiveEventLimit);
    emit rxChar(int(reported));
    // A backlog and what a receiver left go out in further events, after the event loop has
    // had its turn; a receiver that took nothing is not asked again until new bytes come.
    // What arrived during the event the reader tells of itself, once its gathering time is
    // over, so a stream wakes this thread once a frame.
    if (!d->delivers(session)) return;
    const quint64 took = d->reader.taken() - takenBefore;
    if (took == 0 || (waiting <= ReceiveEventLimit && took >= quint64(reported))) return;
    if (d->reader.available() < 1) return;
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
        if (!d->isCurrent(session)) return;
        if (d->reader.taken() == takenBefore) break; // nobody takes them: do not spin
    }
}

void TComPort::loseDevice(quint64 session) {
    if (!d->delivers(session)) return;
    d->state = Private::State::HandingOver;
    d->serial->blockSignals(false);
    // Bytes that arrived before the hangup still belong to the capture, also those the
    // reader thread had not fetched yet.
    d->reader.halt();
    d->reader.drain();
    deliverRemaining(session);
    if (!d->isCurrent(session)) return;
    const QString location = systemLocation(d->port);
    d->state = Private::State::Closed;
    d->monitor.stop();
    d->reader.stop();
    d->serial->blockSignals(true);
    d->serial->close();
    d->serial->clearError();
    d->serial->blockSignals(false);
    emit connectedChanged(false);
    emit deviceLost(QStringLiteral("The serial device %1 was disconnected.").arg(location));
}
