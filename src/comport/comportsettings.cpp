/*
 * Converts the line settings' enumerators to and from their own identifiers through Qt's
 * meta-object data, and turns a baud rate choice into a number. The public functions are typed
 * wrappers over two templates, so a new enumerator needs no change to them, but a new rate needs
 * its entry in the table.
 */
#include "comport/comportsettings.h"

#include <QMetaEnum>
#include <iterator>

namespace {

// Indexed by TBaudRate, so the order must match: br9600 is 7 and entry 7 is 9600.
const int baudRateValues[] = {0,     110,   300,   600,   1200,  2400,   4800,   9600,
                              14400, 19200, 38400, 56000, 57600, 115200, 128000, 256000};

template <typename E> QString enumName(E v) {
    return QString::fromLatin1(QMetaEnum::fromType<E>().valueToKey(int(v)));
}

template <typename E> bool enumFromName(const QString& name, E* out) {
    const QMetaEnum meta = QMetaEnum::fromType<E>();
    bool ok = false;
    const QByteArray key = name.toLatin1();
    const int value = meta.keyToValue(key.constData(), &ok);
    // Only the bare name as the settings file holds it (the lookup also takes "Scope::name").
    if (!ok || key != meta.valueToKey(value)) return false;
    // A null `out` just tests the name; on failure `*out` stays untouched.
    if (out) *out = E(value);
    return true;
}

} // namespace

QString baudRateName(TBaudRate v) {
    return enumName(v);
}
QString dataBitsName(TDataBits v) {
    return enumName(v);
}
QString parityBitsName(TParityBits v) {
    return enumName(v);
}
QString stopBitsName(TStopBits v) {
    return enumName(v);
}
bool baudRateFromName(const QString& name, TBaudRate* out) {
    return enumFromName(name, out);
}
bool dataBitsFromName(const QString& name, TDataBits* out) {
    return enumFromName(name, out);
}
bool parityBitsFromName(const QString& name, TParityBits* out) {
    return enumFromName(name, out);
}
bool stopBitsFromName(const QString& name, TStopBits* out) {
    return enumFromName(name, out);
}

int baudRateValue(TBaudRate v, int customBaudRate) {
    const auto i = size_t(v);
    // A value beyond the table also gives customBaudRate instead of reading past the end.
    if (v == brCustom || i >= std::size(baudRateValues)) return customBaudRate;
    return baudRateValues[i];
}
