#include "platform/platform.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/status_numbers.hpp"

namespace platform {
namespace {

// A descriptor left non-blocking by the parent makes a call wait, never fail.
void wait_until_ready(int descriptor, short what)
{
    pollfd watched{descriptor, what, 0};
    (void)::poll(&watched, 1, -1);
}

class DescriptorStream final : public conlib::ByteStream {
public:
    explicit DescriptorStream(int descriptor) : descriptor_(descriptor) {}

    conlib::IoError read(std::span<std::uint8_t> bytes, std::size_t& count) override
    {
        count = 0;
        for (;;) {
            const ssize_t got = ::read(descriptor_, bytes.data(), bytes.size());
            if (got >= 0) {
                count = static_cast<std::size_t>(got);
                return 0;
            }
            if (errno == EAGAIN) {
                wait_until_ready(descriptor_, POLLIN);
            } else if (errno != EINTR) {
                return as_io_error(errno);
            }
        }
    }

    conlib::IoError write(std::span<const std::uint8_t> bytes, std::size_t& count) override
    {
        count = 0;
        for (;;) {
            const ssize_t written = ::write(descriptor_, bytes.data(), bytes.size());
            if (written > 0) {
                count = static_cast<std::size_t>(written);
                return 0;
            }
            if (written == 0) {
                return EIO;  // no progress and no reason: never loop on it
            }
            if (errno == EAGAIN) {
                wait_until_ready(descriptor_, POLLOUT);
            } else if (errno != EINTR) {
                return as_io_error(errno);
            }
        }
    }

private:
    int descriptor_;
};

// A standard stream that the parent closed: it fails as a closed descriptor does,
// whatever is opened into that number later.
class ClosedStream final : public conlib::ByteStream {
public:
    conlib::IoError read(std::span<std::uint8_t>, std::size_t& count) override
    {
        count = 0;
        return EBADF;
    }
    conlib::IoError write(std::span<const std::uint8_t>, std::size_t& count) override
    {
        count = 0;
        return EBADF;
    }
};

std::unique_ptr<conlib::ByteStream> stream_unless_terminal(int descriptor)
{
    if (::fcntl(descriptor, F_GETFD) == -1 && errno == EBADF) {
        return std::make_unique<ClosedStream>();
    }
    if (::isatty(descriptor) == 1) {
        return nullptr;
    }
    return std::make_unique<DescriptorStream>(descriptor);
}

}  // namespace

StandardStreams open_standard_streams()
{
    (void)std::signal(SIGPIPE, SIG_IGN);
    return {stream_unless_terminal(STDIN_FILENO), stream_unless_terminal(STDOUT_FILENO)};
}

}  // namespace platform
