#pragma once
// Fixed-width little-endian fields of the program's own binary files (the capture journal,
// the times file beside saved data), one way for every writer and reader.

#include <QByteArray>
#include <QtEndian>

namespace littleendian {

inline void put(char* out, quint32 value) {
    qToLittleEndian(value, out);
}
inline void put(char* out, qint64 value) {
    qToLittleEndian(value, out);
}
template <typename T> void append(QByteArray& out, T value) {
    char bytes[sizeof(T)];
    put(bytes, value);
    out.append(bytes, sizeof bytes);
}
inline quint32 getU32(const char* in) {
    return qFromLittleEndian<quint32>(in);
}
inline qint64 getI64(const char* in) {
    return qFromLittleEndian<qint64>(in);
}

} // namespace littleendian
