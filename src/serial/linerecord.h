#pragma once
// LineRecord: the line's record as the serial subsystem keeps it, one capture log per record.
// "Clear All", New and Open begin a new one; views hear of the swap and of new events.
//
// Every append happens on the GUI thread. The log takes one writer thread, and everything but
// the bytes happens here (Senden, open and close, the selectors, a loss); the reader thread
// is gone while the port is closed, so handing those events to it would need a queue and a
// thread of their own. Received reads are appended when the link takes them from the port's
// queue, with the times the reader stamped, so a Sent or port event stamped here after the
// reads it follows is later than they are. The capture journal, when there is one, hears of
// every event but the bytes as it is appended (it writes the bytes on the reader thread).

#include "capture/capturelog.h"
#include "comport/receivedburst.h"
#include "core/arrivalclock.h"

#include <QObject>
#include <QTimer>

#include <functional>

#include <memory>
#include <optional>

class TComPort;

// The line settings the port runs with, as the record keeps them.
capture::LineSettings lineSettingsOf(const TComPort& port);

class LineRecord : public QObject {
    Q_OBJECT
public:
    // The port open as a record begins: what the record starts with.
    struct OpenPort {
        QString device;
        capture::LineSettings settings;
    };

    explicit LineRecord(QObject* parent = nullptr);
    ~LineRecord() override;

    const capture::CaptureLog& log() const { return *m_log; }
    // Where the stamps of the events that happen on this thread come from (tests set their own).
    void setClock(ArrivalClock clock) { m_clock = std::move(clock); }
    qint64 now() const { return m_clock(); }

    // Told of each event other than received bytes as it is appended, with its payload.
    using Observer = std::function<void(const capture::EventInfo& event, const QByteArray& payload)>;
    void setObserver(Observer observer) { m_observer = std::move(observer); }
    // The clock a log for this record stamps its own events with.
    ArrivalClock logClock() {
        return [this] { return m_clock(); };
    }
    // An empty record in place of the current one. With `open`, the port is open: the record
    // starts with a PortOpened event, stamped as its first event comes, so it stays empty
    // until something happens and the state is as old as the record's first event.
    void restart(const std::optional<OpenPort>& open);
    // A record recovered from a journal or read back from a file goes on as the current one,
    // stamped by this record's clock, with the events of this one after its own; an open port
    // the restart before it noted is still recorded with the next event. Its events are not
    // told again.
    void adopt(std::unique_ptr<capture::CaptureLog> saved);

    // Bytes the link took from the port's queue: a piece of one burst of reads. A piece that
    // begins a burst is stamped when the burst's first read returned, a later piece of the
    // same burst when its own last read did.
    void received(const char* data, qint64 size, const ReceivedBurst& piece);
    void sent(const QByteArray& bytes, qint64 began, qint64 drained, quint8 rtsFlags,
              const std::optional<QString>& failure);
    void portOpened(const QString& device, const capture::LineSettings& settings);
    void portClosed();
    void portLost(capture::LostReason reason, const QString& text);
    void portBack(const QString& device);
    void settingChanged(const capture::LineSettings& before, const capture::LineSettings& after);
    // At `time` (the monitor's stamp; none: now), kept in order with what came before.
    void lineState(quint8 before, quint8 after, std::optional<qint64> time = {});
    void lineErrors(const capture::LineErrors& moved, std::optional<qint64> time = {});
    void lineStateUnknown(std::optional<qint64> time = {});

signals:
    // The record begun in place of the last one; the last one is gone once this returns.
    void replaced(const capture::CaptureSource* record);
    // Events were appended: told at most once per pass of the event loop.
    void grew();

private:
    // The open port a new record starts with, stamped `time`, before its first event.
    void openState(qint64 time);
    void appended();
    // Tells the observer of the events past the ones told so far.
    void tell();

    ArrivalClock m_clock = systemArrivalTime;
    std::unique_ptr<capture::CaptureLog> m_log;
    std::optional<OpenPort> m_pendingOpen;
    // The burst the last received piece belonged to, by its first read's time.
    std::optional<qint64> m_burst;
    Observer m_observer;
    qint64 m_told = 0; // events of the log the observer has been told of (or skipped)
    QTimer m_grew;
};
