#pragma once
// The script the line preload (lineioctl.cpp) answers from: a small shared file, named by
// the environment variable LineScriptVariable, that holds the modem lines and the driver
// counters of one device (by its device number). The preload answers TIOCMGET, TIOCMSET,
// TIOCMBIS, TIOCMBIC, TIOCMIWAIT and TIOCGICOUNT for that device from it and passes every
// other call to the system; a test moves the lines and counters and the program's own code
// sees them. Every change bumps `generation`, the futex a waiting TIOCMIWAIT sleeps on.

#include <atomic>
#include <cstdint>
#include <fcntl.h>
#include <linux/futex.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace linescript {

inline const char* LineScriptVariable = "ANALYZER_LINE_SCRIPT";

// Which calls the script answers; the others fail with ENOTTY, as a driver without them does.
inline constexpr uint32_t AnswerGet = 1;   // TIOCMGET, TIOCMSET, TIOCMBIS, TIOCMBIC
inline constexpr uint32_t AnswerWait = 2;  // TIOCMIWAIT
inline constexpr uint32_t AnswerCount = 4; // TIOCGICOUNT
inline constexpr uint32_t AnswerAll = 7;
// With AnswerWait: TIOCMIWAIT returns at once whether anything moved or not.
inline constexpr uint32_t WaitReturnsAtOnce = 8;

// The counters of struct serial_icounter_struct, in its order.
enum Counter { Cts, Dsr, Rng, Dcd, Rx, Tx, Frame, Overrun, Parity, Brk, BufOverrun, CounterCount };

struct Script {
    std::atomic<uint32_t> generation;
    std::atomic<uint32_t> answers;
    std::atomic<uint64_t> device; // st_rdev of the scripted device; 0: none
    std::atomic<int32_t> lines;   // TIOCM_* bits, inputs and outputs
    std::atomic<int32_t> counts[CounterCount];
    std::atomic<uint32_t> calls;   // modem calls on the device, answered or refused
    std::atomic<uint32_t> waiting; // TIOCMIWAIT calls asleep now
};
static_assert(std::atomic<uint32_t>::is_always_lock_free && std::atomic<uint64_t>::is_always_lock_free);

inline Script* map(int fd) {
    void* memory = ::mmap(nullptr, sizeof(Script), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    return memory == MAP_FAILED ? nullptr : static_cast<Script*>(memory);
}

// Wakes every TIOCMIWAIT asleep on the script after a change.
inline void bump(Script& script) {
    script.generation.fetch_add(1);
    ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(&script.generation), FUTEX_WAKE, INT32_MAX, nullptr,
              nullptr, 0);
}

} // namespace linescript
