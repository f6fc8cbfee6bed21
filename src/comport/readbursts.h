#pragma once
// Which burst a device read belongs to. Reads that follow each other within two character
// times at the line's settings are one burst: a reader of a protocol wants the message, not
// how the driver happened to cut it, and one record per burst keeps the times of a device
// that returns one byte per read smaller than its bytes.

#include "comport/comportsettings.h"

#include <QtGlobal>

// Microseconds of two characters on the line (start bit, data bits, parity bit, stop bits).
qint64 twoCharacterMicroseconds(int baudRate, TDataBits dataBits, TParityBits parity, TStopBits stopBits);

class ReadBursts {
public:
    // A burst ends before it outlasts what a record can hold (about 71 minutes).
    static constexpr qint64 MaxSpan = 0xFFFFFFFFll;

    // The longest quiet spell between two reads of one burst.
    void setGap(qint64 microseconds) { m_gap = microseconds; }
    qint64 gap() const { return m_gap; }
    // The next read starts a burst.
    void reset() { m_started = false; }

    // The time of the first read of the burst that a read returning at `time` belongs to.
    qint64 place(qint64 time) {
        // A clock stepped back also starts a burst: the gap before it is then negative.
        m_fresh = !m_started || time < m_last || time - m_last > m_gap || time - m_first > MaxSpan;
        if (m_fresh) m_first = time;
        m_last = time;
        m_started = true;
        return m_first;
    }
    // Whether the read last placed began a burst (a stamp alone cannot tell: two reads of one
    // burst may share a microsecond).
    bool startedBurst() const { return m_fresh; }

private:
    qint64 m_gap = 0;
    qint64 m_first = 0;
    qint64 m_last = 0;
    bool m_started = false;
    bool m_fresh = false;
};
