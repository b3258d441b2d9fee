// Waiting on one descriptor: the one poll behind every wait of this platform (the
// terminal's reads and writes, the standard streams left non-blocking, the look into
// a pipe, and the wait for answers on a way out). Async-signal-safe.
#pragma once

#include <poll.h>

#include <cerrno>

namespace platform::posix::descriptors {

inline constexpr int kWaitWithoutEnd = -1;

// What one wait saw: the events poll reported for the descriptor (none when the time
// ran out or the wait failed), and the error that cut it short (EINTR when a signal
// came), 0 if none.
struct Readiness {
    short events = 0;
    int error = 0;
};

// Waits at most `timeout_ms` milliseconds (kWaitWithoutEnd: as long as it takes)
// until `descriptor` is ready for `events` (POLLIN, POLLOUT), has hung up or failed.
inline Readiness wait_ready(int descriptor, short events, int timeout_ms) noexcept
{
    pollfd watched{descriptor, events, 0};
    if (::poll(&watched, 1, timeout_ms) < 0) {
        return {0, errno};
    }
    return {watched.revents, 0};
}

}  // namespace platform::posix::descriptors
