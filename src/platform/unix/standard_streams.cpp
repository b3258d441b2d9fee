#include "platform/standard_streams.hpp"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <limits>

namespace platform {
namespace {

conlib::IoError last_error()
{
    // An error number that does not fit still reads as a failure.
    const int error = errno;
    return error > 0 && error <= std::numeric_limits<conlib::IoError>::max()
               ? static_cast<conlib::IoError>(error)
               : std::numeric_limits<conlib::IoError>::max();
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
            if (errno != EINTR) {
                return last_error();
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
            if (errno != EINTR) {
                return last_error();
            }
        }
    }

private:
    int descriptor_;
};

std::unique_ptr<conlib::ByteStream> stream_unless_terminal(int descriptor)
{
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
