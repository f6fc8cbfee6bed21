/*
 * Builds the exception for a failed port operation: the constructor joins the text of the error
 * number with the system code in one message and keeps both numbers, so a handler need not parse
 * the text.
 */
#include "comport/comporterror.h"

// The callers pass an errno value as the code: EComPort(1, ENOENT) reads "Unable to open com port
// (win error code: 2)".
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
    // A number without its own text still gets a message, so 4 gives "Serial port error 4".
    return QStringLiteral("Serial port error %1").arg(errorNumber);
}
