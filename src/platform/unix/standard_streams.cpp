#include "platform/platform.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <iterator>

#include "platform/status_numbers.hpp"

namespace platform {
namespace {

// A descriptor left non-blocking by the parent makes a call wait, never fail.
void wait_until_ready(int descriptor, short what)
{
    pollfd watched{descriptor, what, 0};
    (void)::poll(&watched, 1, -1);
}

// A regular file or a disk: read in pieces, its position put back after the line feed,
// where whatever reads the same open file next goes on.
bool can_seek_back(int descriptor)
{
    struct stat status {};
    return ::fstat(descriptor, &status) == 0 && (S_ISREG(status.st_mode) || S_ISBLK(status.st_mode)) &&
           ::lseek(descriptor, 0, SEEK_CUR) != -1;
}

class DescriptorStream final : public conlib::ByteStream {
public:
    explicit DescriptorStream(int descriptor) : descriptor_(descriptor), seekable_(can_seek_back(descriptor))
    {
    }

    // Anything but a file (a pipe, a socket, a device) is read a byte at a time, as a
    // shell's `read` does: what was read from it cannot be put back.
    conlib::IoError read_up_to_line_feed(std::span<std::uint8_t> bytes, std::size_t& count) override
    {
        const auto piece = seekable_ ? bytes : bytes.first(std::min<std::size_t>(bytes.size(), 1));
        if (const conlib::IoError error = read(piece, count); error != 0) {
            return error;
        }
        const auto taken = piece.first(count);
        const auto line_feed = std::find(taken.begin(), taken.end(), '\n');
        if (line_feed != taken.end()) {
            const auto past = std::distance(line_feed + 1, taken.end());
            if (past > 0) {
                (void)::lseek(descriptor_, -static_cast<off_t>(past), SEEK_CUR);
            }
            count -= static_cast<std::size_t>(past);
        }
        return 0;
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
    conlib::IoError read(std::span<std::uint8_t> bytes, std::size_t& count) const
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

    int descriptor_;
    bool seekable_;
};

// A standard stream that the parent closed: it fails as a closed descriptor does,
// whatever is opened into that number later.
class ClosedStream final : public conlib::ByteStream {
public:
    conlib::IoError read_up_to_line_feed(std::span<std::uint8_t>, std::size_t& count) override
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
