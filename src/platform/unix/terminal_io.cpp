#include "platform/unix/terminal_io.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/unix/terminal_mode.hpp"

namespace platform::terminal {
namespace {

// Waits until `descriptor` can do `what` or `timeout_ms` has passed (-1: for ever);
// false when the time ran out first or a signal came.
bool wait_for(int descriptor, short what, int timeout_ms, bool& hung_up)
{
    pollfd watched{descriptor, what, 0};
    if (::poll(&watched, 1, timeout_ms) <= 0) {
        return false;
    }
    hung_up = (watched.revents & what) == 0;  // hung up, failed, or not open
    return !hung_up;
}

}  // namespace

std::size_t TerminalIo::read(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout)
{
    bool gone = false;
    if (!wait_for(in_, POLLIN, static_cast<int>(timeout.count()), gone)) {
        if (gone) {
            hung_up();
        }
        return 0;
    }
    const ssize_t got = ::read(in_, buffer.data(), buffer.size());
    if (got > 0) {
        return static_cast<std::size_t>(got);
    }
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
        return 0;  // the caller looks again
    }
    hung_up();  // the end of a terminal's input, or EIO: it has gone away
}

conlib::IoError TerminalIo::write(std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(out_, bytes.data(), bytes.size());
        if (written > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
            continue;
        }
        if (written == 0) {
            return EIO;  // no progress and no reason: never loop on it
        }
        const int error = errno;
        bool gone = false;
        if (error == EAGAIN) {
            wait_for(out_, POLLOUT, -1, gone);
        }
        if (gone || error == EIO) {
            hung_up();
        }
        if (error != EINTR && error != EAGAIN) {
            return static_cast<conlib::IoError>(error);
        }
    }
    return 0;
}

void TerminalIo::hung_up() noexcept
{
    end_on_lost_terminal();
}

}  // namespace platform::terminal
