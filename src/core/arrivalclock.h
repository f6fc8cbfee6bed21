#pragma once
// The one clock arrival times come from: microseconds since 1970-01-01 UTC. The port's reader
// stamps its reads with an ArrivalClock (the system's unless a test hands it its own), and
// the time record of a document counts on the same scale.

#include <QtGlobal>

#include <functional>

using ArrivalClock = std::function<qint64()>;

// The system's wall clock, in microseconds since 1970-01-01 UTC.
qint64 systemArrivalTime();
