#pragma once
// The one owner of a POSIX file descriptor: it closes the descriptor once, when the owner
// ends, is reset or is closed, and never after giving it up.

#include <cerrno>
#include <unistd.h>
#include <utility>

namespace files {

class FileDescriptor {
public:
    FileDescriptor() = default;
    // Takes `fd`; a negative number (a failed open) owns nothing.
    explicit FileDescriptor(int fd)
        : m_fd(fd) {}
    ~FileDescriptor() { reset(); }
    FileDescriptor(FileDescriptor&& other) noexcept
        : m_fd(other.release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        reset(other.release());
        return *this;
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }

    // Hands the descriptor to the caller, who closes it from now on.
    int release() { return std::exchange(m_fd, -1); }
    // Closes the descriptor held (its error is of no use here) and takes `fd`.
    void reset(int fd = -1) {
        const int old = std::exchange(m_fd, fd);
        if (old >= 0) ::close(old);
    }
    // Closes now, for a writer that must learn of a late write-back error: returns the error
    // of a failed close, 0 when none. The descriptor is gone either way, also after EINTR
    // (on Linux the number is already free then, and a retry could close another's file).
    int close() {
        const int fd = release();
        return fd >= 0 && ::close(fd) != 0 ? errno : 0;
    }

private:
    int m_fd = -1;
};

} // namespace files
