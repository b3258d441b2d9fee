#include "platform/platform.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>

#include "platform/line_length.hpp"
#include "platform/status_numbers.hpp"
#include "platform/unix/descriptors/front_peek.hpp"
#include "platform/unix/descriptors/wait_ready.hpp"
#include "platform/unix/descriptors/write_all.hpp"

namespace platform::posix {
namespace {

// A descriptor left non-blocking by the parent makes a call wait, never fail.
void wait_until_ready(int descriptor, short what)
{
    (void)descriptors::wait_ready(descriptor, what, descriptors::kWaitWithoutEnd);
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

    // What was read from anything but a file cannot be put back. A stream socket, or a
    // pipe that can be looked into, is read up to the line feed seen there; anything
    // else (a device, a datagram socket) a byte at a time, as a shell's `read` does.
    conlib::IoError read_up_to_line_feed(std::span<std::uint8_t> bytes, std::size_t& count) override
    {
        if (!seekable_ && !peek_looked_for_) {
            peek_ = descriptors::open_front_peek(descriptor_);
            peek_looked_for_ = true;
        }
        std::size_t wanted = seekable_ ? bytes.size() : 1;
        if (peek_) {
            if (const conlib::IoError error = peek_->peek(bytes, count); error != 0 || count == 0) {
                return error;
            }
            wanted = line_length(bytes.first(count));
        }
        const auto piece = bytes.first(std::min(wanted, bytes.size()));
        if (const conlib::IoError error = read(piece, count); error != 0) {
            return error;
        }
        const auto taken = piece.first(count);
        count = line_length(taken);
        if (count < taken.size()) {
            (void)::lseek(descriptor_, -static_cast<off_t>(taken.size() - count), SEEK_CUR);
        }
        return 0;
    }

    conlib::IoError write(std::span<const std::uint8_t> bytes, std::size_t& count) override
    {
        const int error =
            descriptors::write_some(descriptor_, std::as_bytes(bytes), count, [this](int failure) {
                if (failure != EAGAIN) {
                    return false;
                }
                wait_until_ready(descriptor_, POLLOUT);
                return true;
            });
        return error == 0 ? conlib::IoError{0} : as_io_error(error);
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
    bool peek_looked_for_ = false;
    std::unique_ptr<descriptors::FrontPeek> peek_;  // none: nothing this system can look into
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
}  // namespace platform::posix

namespace platform {

StandardStreams open_standard_streams()
{
    (void)std::signal(SIGPIPE, SIG_IGN);
    return {posix::stream_unless_terminal(STDIN_FILENO), posix::stream_unless_terminal(STDOUT_FILENO)};
}

}  // namespace platform
