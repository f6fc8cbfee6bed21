/*
 * Reads the wall clock, so later calls can return smaller values.
 */
#include "core/arrivalclock.h"

#include <chrono>

qint64 systemArrivalTime() {
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}
