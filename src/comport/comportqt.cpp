/*
 * Maps the port's settings to Qt's enumerations, Qt's errors to errno values, and port names to
 * device paths. Opening and line setup in TComPort go through these functions, and
 * openFailureCode() falls back on systemCodeOf() when the error text matches nothing it knows.
 */
#include "comport/comport_p.h"

#include <cerrno>

namespace ComPortDetail {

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
    // Callers take 0 for success, so an unknown error must still come back as a non-zero code.
    return EIO;
}

int openFailureCode(QSerialPort::SerialPortError error, const QString& errorText) {
    if (errorText == QSerialPort::tr("Permission error while locking the device")) return EBUSY;
    // Finds errno again by comparing texts: "No such file or directory" matches at 2. The lowest
    // code with an equal text wins.
    for (int code = 1; code < 256; ++code)
        if (errorText == qt_error_string(code)) return code;
    return systemCodeOf(error);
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
    // dbEight leaves the switch to end here, as would a value outside the enumeration.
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

QString systemLocation(const QString& port) {
    // "COM1" becomes "/dev/COM1" and "pts/3" becomes "/dev/pts/3", while "/dev/pts/3" and "./tty"
    // come back unchanged.
    if (port.startsWith(u'/') || port.startsWith(QLatin1String("./")) ||
        port.startsWith(QLatin1String("../")))
        return port;
    return QStringLiteral("/dev/") + port;
}

} // namespace ComPortDetail
