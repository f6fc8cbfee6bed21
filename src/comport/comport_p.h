#pragma once
// What the parts of TComPort share: its private state, the mapping of its settings to
// Qt's enumerations and where a port name lives.

#include "comport/comport.h"
#include "comport/linemonitor.h"
#include "comport/portreader.h"

#include <QSerialPort>

namespace ComPortDetail {
QSerialPort::DataBits toQt(TDataBits v);
QSerialPort::Parity toQt(TParityBits v);
QSerialPort::StopBits toQt(TStopBits v);
// QSerialPort hides errno; this gives the code a user can look up for one of its errors.
int systemCodeOf(QSerialPort::SerialPortError error);
// The code of a failed QSerialPort::open, from the error it recorded: the system's text of
// the call that failed, or its refusal of a lock file another program holds (EBUSY).
int openFailureCode(QSerialPort::SerialPortError error, const QString& errorText);
// Where QSerialPort looks for a port name: paths stay, bare names live in /dev.
QString systemLocation(const QString& port);
} // namespace ComPortDetail

struct TComPort::Private {
    QSerialPort* serial = nullptr; // child of the TComPort, lives as long as it
    QString port = QStringLiteral("COM1");
    TBaudRate baudRate = br9600;
    int customBaudRate = 9600;
    TDataBits dataBits = dbEight;
    TComParity parity;
    TStopBits stopBits = sbOneStopBit;
    int writeTotalConstant = WriteTotalConstant;
    int writeTotalMultiplier = WriteTotalMultiplier;
    // Where the connection stands. Closing, or losing the device, first hands the bytes the
    // reader already fetched to the receivers; nothing else is delivered meanwhile.
    enum class State : uint8_t { Closed, Open, HandingOver };
    State state = State::Closed;
    PortReader reader;
    ReceiveSink* sink = nullptr;
    // Watches the modem lines and error counters from open to close or loss.
    LineMonitor monitor;
    // Numbers each open, so a notification or loss queued for an earlier connection
    // never acts on a later one.
    quint64 session = 0;

    bool isOpen() const { return state != State::Closed; }
    // The opening numbered `opening` is still the live one (open or handing over).
    bool isCurrent(quint64 opening) const { return isOpen() && opening == session; }
    // A notification queued for `opening` may deliver: that opening is live and not handing over.
    bool delivers(quint64 opening) const { return state == State::Open && opening == session; }
};
