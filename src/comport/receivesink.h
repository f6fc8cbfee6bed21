#pragma once
// Where the reader thread hands each read as soon as it returns, before the bytes are queued
// for the GUI thread: a copy kept there survives a GUI thread that hangs or a program that
// dies before the bytes are shown.

#include <QString>
#include <QtGlobal>

class ReceiveSink {
public:
    virtual ~ReceiveSink() = default;
    // GUI thread, after the device opened and before the reader thread starts; `time` by the
    // clock the reads are stamped with.
    virtual void portOpened(const QString& location, qint64 time) = 0;
    // Reader thread: `count` bytes one read returned, stamped `time` (microseconds since
    // 1970-01-01 UTC) as it returned; `startsBurst` when it began a burst at the line settings
    // of that moment. Must not block for long: the line waits meanwhile.
    virtual void received(const char* data, qint64 count, qint64 time, bool startsBurst) = 0;
};
