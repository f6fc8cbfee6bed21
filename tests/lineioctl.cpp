// Preloaded into a test child (LD_PRELOAD): answers the modem-line calls for the device
// of the script in linescript.h, as a UART driver would, and hands every other ioctl to
// the system. It takes itself out of LD_PRELOAD at load, so programs the test starts (socat)
// run without it.

#include "linescript.h"

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <dlfcn.h>
#include <linux/serial.h>

namespace {

using namespace linescript;
using Ioctl = int (*)(int, unsigned long, ...);

Ioctl systemIoctl() {
    static const Ioctl next = reinterpret_cast<Ioctl>(::dlsym(RTLD_NEXT, "ioctl"));
    return next;
}

Script* script() {
    static Script* const mapped = []() -> Script* {
        const char* path = std::getenv(LineScriptVariable);
        if (!path) return nullptr;
        const int fd = ::open(path, O_RDWR | O_CLOEXEC);
        if (fd < 0) return nullptr;
        Script* s = map(fd);
        ::close(fd);
        return s;
    }();
    return mapped;
}

__attribute__((constructor)) void leaveChildrenAlone() {
    ::unsetenv("LD_PRELOAD");
}

bool isModemCall(unsigned long request) {
    switch (request) {
    case TIOCMGET:
    case TIOCMSET:
    case TIOCMBIS:
    case TIOCMBIC:
    case TIOCMIWAIT:
    case TIOCGICOUNT:
        return true;
    default:
        return false;
    }
}

bool isScripted(const Script& s, int fd) {
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISCHR(status.st_mode)) return false;
    const uint64_t device = s.device.load();
    return device != 0 && status.st_rdev == device;
}

uint32_t answerOf(unsigned long request) {
    if (request == TIOCMIWAIT) return AnswerWait;
    if (request == TIOCGICOUNT) return AnswerCount;
    return AnswerGet;
}

int fail(int error) {
    errno = error;
    return -1;
}

// Sleeps until a counter of a line in `mask` moves, as the driver does; a signal ends the
// sleep with EINTR (the futex wait is not restarted for a handler without SA_RESTART).
int waitForLines(Script& s, int mask) {
    const Counter lines[] = {Cts, Dsr, Dcd, Rng};
    const int bits[] = {TIOCM_CTS, TIOCM_DSR, TIOCM_CAR, TIOCM_RNG};
    int32_t start[4];
    for (int i = 0; i < 4; ++i)
        start[i] = s.counts[lines[i]].load();
    s.waiting.fetch_add(1);
    for (;;) {
        const uint32_t generation = s.generation.load();
        for (int i = 0; i < 4; ++i) {
            if ((mask & bits[i]) && s.counts[lines[i]].load() != start[i]) {
                s.waiting.fetch_sub(1);
                return 0;
            }
        }
        if (::syscall(SYS_futex, reinterpret_cast<uint32_t*>(&s.generation), FUTEX_WAIT, generation, nullptr,
                      nullptr, 0) != 0 &&
            errno == EINTR) {
            s.waiting.fetch_sub(1);
            return fail(EINTR);
        }
    }
}

int answer(Script& s, unsigned long request, void* argument) {
    s.calls.fetch_add(1);
    if (!(s.answers.load() & answerOf(request))) return fail(ENOTTY);
    auto* bits = static_cast<int*>(argument);
    switch (request) {
    case TIOCMGET:
        *bits = s.lines.load();
        return 0;
    case TIOCMSET:
        s.lines.store(*bits);
        return 0;
    case TIOCMBIS:
        s.lines.fetch_or(*bits);
        return 0;
    case TIOCMBIC:
        s.lines.fetch_and(~*bits);
        return 0;
    case TIOCMIWAIT:
        if (s.answers.load() & WaitReturnsAtOnce) return 0;
        // The mask is the argument itself.
        return waitForLines(s, int(reinterpret_cast<uintptr_t>(argument)));
    case TIOCGICOUNT: {
        serial_icounter_struct counts{};
        int* fields[CounterCount] = {&counts.cts,    &counts.dsr, &counts.rng,        &counts.dcd,
                                     &counts.rx,     &counts.tx,  &counts.frame,      &counts.overrun,
                                     &counts.parity, &counts.brk, &counts.buf_overrun};
        for (int i = 0; i < CounterCount; ++i)
            *fields[i] = s.counts[i].load();
        *static_cast<serial_icounter_struct*>(argument) = counts;
        return 0;
    }
    }
    return fail(ENOTTY);
}

} // namespace

extern "C" int ioctl(int fd, unsigned long request, ...) noexcept {
    va_list arguments;
    va_start(arguments, request);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    if (isModemCall(request)) {
        if (Script* s = script(); s && isScripted(*s, fd)) return answer(*s, request, argument);
    }
    return systemIoctl()(fd, request, argument);
}
