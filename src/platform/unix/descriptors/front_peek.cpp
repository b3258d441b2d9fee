// A stream socket can be looked into on every system: recv() with MSG_PEEK copies
// what it holds and leaves it there. A datagram socket is not looked into: reading
// part of a datagram would drop the rest of it.
#include "platform/unix/descriptors/front_peek.hpp"

#include <sys/socket.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/status_numbers.hpp"
#include "platform/unix/descriptors/pipe_peek.hpp"
#include "platform/unix/descriptors/wait_ready.hpp"

namespace platform::posix::descriptors {
namespace {

bool is_stream_socket(int descriptor)
{
    struct stat status {};
    int type = 0;
    socklen_t length = sizeof type;
    return ::fstat(descriptor, &status) == 0 && S_ISSOCK(status.st_mode) &&
           ::getsockopt(descriptor, SOL_SOCKET, SO_TYPE, &type, &length) == 0 && type == SOCK_STREAM;
}

class SocketPeek final : public FrontPeek {
public:
    explicit SocketPeek(int descriptor) : descriptor_(descriptor) {}

    conlib::IoError peek(std::span<std::uint8_t> bytes, std::size_t& count) override
    {
        count = 0;
        for (;;) {
            const ssize_t got = ::recv(descriptor_, bytes.data(), bytes.size(), MSG_PEEK);
            if (got >= 0) {
                count = static_cast<std::size_t>(got);
                return 0;
            }
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                // A socket left non-blocking by the parent makes the look wait, never fail.
                (void)wait_ready(descriptor_, POLLIN, kWaitWithoutEnd);
            } else if (errno != EINTR) {
                return as_io_error(errno);
            }
        }
    }

private:
    int descriptor_;
};

}  // namespace

std::unique_ptr<FrontPeek> open_front_peek(int descriptor)
{
    if (is_stream_socket(descriptor)) {
        return std::make_unique<SocketPeek>(descriptor);
    }
    return open_pipe_peek(descriptor);
}

}  // namespace platform::posix::descriptors
