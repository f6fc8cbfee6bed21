#pragma once
// One device read as the reader thread saw it: how many bytes it returned and when
// (microseconds since 1970-01-01 UTC, taken as the read returned).

#include <QtGlobal>

struct ReceivedChunk {
    qint64 length = 0;
    qint64 time = 0;
};
