#include "platform/unix/terminal/terminal_io.hpp"

#include <unistd.h>

#include <cerrno>
#include <span>

#include "platform/status_numbers.hpp"
#include "platform/unix/descriptors/wait_ready.hpp"
#include "platform/unix/descriptors/write_all.hpp"
#include "platform/unix/terminal/signal_handlers.hpp"

namespace platform::posix::terminal {

conlib::IoError TerminalIo::read(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout,
                                 std::size_t& count)
{
    count = 0;
    const descriptors::Readiness seen =
        descriptors::wait_ready(in_, POLLIN, static_cast<int>(timeout.count()));
    if (seen.events == 0) {
        return 0;  // nothing in time, or a signal came: the caller looks again
    }
    // Whatever poll saw (input, a hang-up, a descriptor not open), the read tells.
    const conlib::IoError error = read_waiting(buffer, count);
    if (error == 0 && count == 0 && (seen.events & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
        return EIO;  // the end of a terminal's input: it has hung up
    }
    return error;
}

conlib::IoError TerminalIo::read_waiting(std::span<std::uint8_t> buffer, std::size_t& count)
{
    count = 0;
    const ssize_t got = ::read(in_, buffer.data(), buffer.size());
    if (got >= 0) {
        count = static_cast<std::size_t>(got);
        return 0;
    }
    return errno == EINTR || errno == EAGAIN ? conlib::IoError{0} : as_io_error(errno);
}

conlib::IoError TerminalIo::write(std::string_view bytes)
{
    if (bytes.empty()) {
        return 0;
    }
    const HandledSignalsHeld held;
    bool gone = false;
    const int error =
        descriptors::write_all(out_, std::as_bytes(std::span(bytes)), [this, &gone](int failure) {
            if (failure != EAGAIN) {
                return false;
            }
            descriptors::Readiness seen;
            do {
                seen = descriptors::wait_ready(out_, POLLOUT, descriptors::kWaitWithoutEnd);
            } while (seen.error == EINTR);
            gone = (seen.events & POLLOUT) == 0;  // hung up, failed, or not open
            return !gone;
        });
    if (gone) {
        return EIO;
    }
    return error == 0 ? conlib::IoError{0} : as_io_error(error);
}

}  // namespace platform::posix::terminal
