#pragma once
// The port's line settings as the settings file names them ("br9600", "dbEight", ...): the
// names come from the enumerations themselves.

#include <QObject>
#include <QString>
#include <cstdint>

namespace ComPortSettings {
Q_NAMESPACE
enum TBaudRate {
    brCustom,
    br110,
    br300,
    br600,
    br1200,
    br2400,
    br4800,
    br9600,
    br14400,
    br19200,
    br38400,
    br56000,
    br57600,
    br115200,
    br128000,
    br256000
};
enum TDataBits { dbFive, dbSix, dbSeven, dbEight };
enum TParityBits { prNone, prOdd, prEven, prMark, prSpace };
enum TStopBits { sbOneStopBit, sbOne5StopBits, sbTwoStopBits };
Q_ENUM_NS(TBaudRate)
Q_ENUM_NS(TDataBits)
Q_ENUM_NS(TParityBits)
Q_ENUM_NS(TStopBits)
} // namespace ComPortSettings

using ComPortSettings::TBaudRate;
using ComPortSettings::TDataBits;
using ComPortSettings::TParityBits;
using ComPortSettings::TStopBits;
using enum ComPortSettings::TBaudRate;
using enum ComPortSettings::TDataBits;
using enum ComPortSettings::TParityBits;
using enum ComPortSettings::TStopBits;

struct TComParity {
    TParityBits Bits = prNone;
    bool Check = false;
    bool Replace = false;
    uint8_t ReplaceChar = 0;
};

// Enumeration names as stored in the settings file ("br9600", "dbEight", ...).
QString baudRateName(TBaudRate v);
QString dataBitsName(TDataBits v);
QString parityBitsName(TParityBits v);
QString stopBitsName(TStopBits v);
bool baudRateFromName(const QString& name, TBaudRate* out);
bool dataBitsFromName(const QString& name, TDataBits* out);
bool parityBitsFromName(const QString& name, TParityBits* out);
bool stopBitsFromName(const QString& name, TStopBits* out);
int baudRateValue(TBaudRate v, int customBaudRate); // brCustom -> customBaudRate
