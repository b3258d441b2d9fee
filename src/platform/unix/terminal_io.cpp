#include "platform/unix/terminal_io.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <span>

#include "platform/unix/terminal_mode.hpp"
#include "platform/unix/write_all.hpp"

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
    const int error = write_all(out_, std::as_bytes(std::span(bytes)), [this](int failure) {
        bool gone = false;
        if (failure == EAGAIN) {
            wait_for(out_, POLLOUT, -1, gone);
        }
        if (gone || failure == EIO) {
            hung_up();
        }
        return failure == EAGAIN;
    });
    return static_cast<conlib::IoError>(error);
}

void TerminalIo::hung_up() noexcept { end_on_lost_terminal(); }

}  // namespace platform::terminal
