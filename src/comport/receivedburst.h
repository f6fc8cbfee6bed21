#pragma once
// Bytes of one burst of device reads as the reader thread saw them: how many, when the burst's
// first read returned and when the last of these bytes' reads did (microseconds since
// 1970-01-01 UTC, taken as each read returned).

#include <QtGlobal>

struct ReceivedBurst {
    qint64 length = 0;
    qint64 time = 0;
    qint64 last = 0;
};
