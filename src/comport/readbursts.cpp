#include "comport/readbursts.h"

#include <algorithm>

qint64 twoCharacterMicroseconds(int baudRate, TDataBits dataBits, TParityBits parity, TStopBits stopBits) {
    // Counted in half bits, for one and a half stop bits.
    const int dataHalves = 2 * (5 + int(dataBits));
    const int parityHalves = parity == prNone ? 0 : 2;
    const int stopHalves = stopBits == sbOneStopBit ? 2 : stopBits == sbOne5StopBits ? 3 : 4;
    const qint64 halves = 2 + dataHalves + parityHalves + stopHalves;
    // Two characters are `halves` whole bits.
    return halves * 1000000 / std::max(baudRate, 1);
}
