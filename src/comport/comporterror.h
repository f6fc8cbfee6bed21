#pragma once
// EComPort: the error a port operation raises, with the error number's text and the
// system's code.

#include "core/exception.h"

// Port error: message is the error number's text plus " (win error code: %d)".
class EComPort : public Exception {
public:
    EComPort(int errorNumber, int systemCode);
    int errorNumber() const { return m_errorNumber; }
    int systemCode() const { return m_systemCode; }
    static QString errorText(int errorNumber);

private:
    int m_errorNumber;
    int m_systemCode;
};
