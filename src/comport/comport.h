#pragma once
// TComPort: the serial port component the program relies on, over Qt SerialPort.
// Settings, open/close, RTS, reads and writes, and the receive event on the GUI thread.

#include "comport/comporterror.h"
#include "comport/comportsettings.h"
#include "comport/linemonitor.h"
#include "comport/receivedburst.h"
#include "comport/receivesink.h"
#include "core/arrivalclock.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class QSerialPort;

class TComPort : public QObject {
    Q_OBJECT
public:
    static constexpr int InputSize = 4096;
    // A receive event reports at most this many waiting bytes (and inputCount() no more);
    // the rest follows in further events.
    static constexpr qint64 ReceiveEventLimit = 256 * 1024;
    static constexpr int OutputSize = 1024;
    static constexpr int WriteTotalConstant = 1000;  // ms, by design
    static constexpr int WriteTotalMultiplier = 100; // ms per byte, by design

    explicit TComPort(QObject* parent = nullptr);
    ~TComPort() override;

    // Settings; while open, line settings apply at once and a Port change reopens.
    QString port() const; // device name or path ("COM1" by design)
    void setPort(const QString& name);
    TBaudRate baudRate() const;
    void setBaudRate(TBaudRate rate);
    int customBaudRate() const; // 9600
    TDataBits dataBits() const;
    void setDataBits(TDataBits bits);
    TComParity parity() const;
    void setParity(const TComParity& parity);
    TStopBits stopBits() const;
    void setStopBits(TStopBits bits);

    bool connected() const;
    // The longest quiet spell between two reads of one burst at the line settings: two
    // character times.
    qint64 burstGap() const;
    void open(); // EComPort 1, 7, 8, 9 on failure; stays closed
    // Delivers the bytes already received (as the last receive events), then closes;
    // nothing when closed.
    void close();
    void setRTS(bool on); // EComPort 12, also when closed
    // Bytes waiting in the receive queue, at most ReceiveEventLimit (EComPort 10 on failure).
    qint64 inputCount();
    // Reads up to count waiting bytes; returns the number read (EComPort 3 on failure).
    // With `bursts`, appends when each device read behind the returned bytes arrived.
    qint64 read(void* buffer, qint64 count, std::vector<ReceivedBurst>* bursts = nullptr);
    // The device path the port opens (a bare name lives in /dev).
    QString location() const;
    // The device path a port name stands for.
    static QString locationOf(const QString& port);
    // Writes and waits until the bytes have left the device or the write timeout
    // (1000 ms + 100 ms per byte) has passed (EComPort 2 on failure). Empty: nothing.
    // What has not left when the timeout ends is discarded, so it never goes out later.
    void writeBytes(const QByteArray& data);
    // The write timeout: `constantMs` plus `perByteMs` for each byte written.
    void setWriteTimeouts(int constantMs, int perByteMs);

    // Bytes the reader has fetched from the device since the port opened (0 while closed),
    // delivered or not.
    qint64 fetchedCount() const;
    // Bytes the receivers took since the port opened (0 while closed).
    qint64 takenCount() const;
    // Every read of the reader thread also goes to `sink` (nullptr: none) from now on.
    void setReceiveSink(ReceiveSink* sink);
    // The modem lines and error counters go to `sink` (nullptr: none) from now on; each open
    // starts watching them, a close or loss ends it.
    void setLineSink(LineSink* sink);
    // How the lines are watched now (Stopped while closed).
    LineMonitor::Mode lineMonitorMode() const;
    // While closed: where the reader's and the line monitor's stamps come from (the system's arrival clock by
    // default); tests hand in a clock they set themselves.
    void setClock(ArrivalClock clock);
    // The reader saw the device hang up; the loss follows at the next receive notification.
    bool lineHungUp() const;

    // The system's serial ports, sorted as text without regard to case
    // (EComPort 23 when they cannot be listed). Links in `deviceFolder` that lead to
    // pseudo-terminals (virtual null-modem cables) count as ports too.
    static QStringList enumeratePorts(const QString& deviceFolder = QStringLiteral("/dev"));
    // The ordering enumeratePorts() uses, duplicates removed.
    static QStringList sortPortNames(QStringList names);

signals:
    // Receive event on the GUI thread: count >= 1 bytes wait.
    void rxChar(int count);
    // The device went away while open (unplugged, far end of a pty closed); the port is
    // already closed when this is emitted.
    void deviceLost(const QString& message);
    // Connected changed (open, close, reopen, loss).
    void connectedChanged(bool connected);
    // The Port setting changed to another name.
    void portChanged(const QString& name);
    // Baud rate, data bits, parity bits or stop bits took another value (applied to the
    // device when open; a value the device refused is no change).
    void lineSettingsChanged();

private:
    int handle() const; // -1 while closed
    int takeSerialError();
    int applyLineSettings(); // these return 0 or a system code
    void updateBurstGap();
    int applyParity();
    int setModemLine(int line, bool on);
    bool isPseudoTerminal() const;
    int lineResult(bool applied);
    void queueDelivery(quint64 session);
    void deliver(quint64 session);
    // With the reader halted: raises receive events until the queue is empty or nobody takes.
    void deliverRemaining(quint64 session);
    bool isHungUp() const;
    void onSerialError(int error);
    void loseDevice(quint64 session);

    struct Private;
    std::unique_ptr<Private> d;
};
