// Linux's tee() copies what a pipe holds into another pipe without taking it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/status_numbers.hpp"
#include "platform/unix/descriptors/pipe_peek.hpp"
#include "platform/unix/descriptors/wait_ready.hpp"

namespace platform::posix::descriptors {
namespace {

class PipePeek final : public FrontPeek {
public:
    PipePeek(int descriptor, int copy_out, int copy_in)
        : descriptor_(descriptor), copy_out_(copy_out), copy_in_(copy_in)
    {
    }
    ~PipePeek() override
    {
        ::close(copy_out_);
        ::close(copy_in_);
    }
    PipePeek(const PipePeek&) = delete;
    PipePeek& operator=(const PipePeek&) = delete;

    conlib::IoError peek(std::span<std::uint8_t> bytes, std::size_t& count) override;

private:
    int descriptor_;
    int copy_out_;  // the read end of the pipe that copies go through
    int copy_in_;
};

conlib::IoError PipePeek::peek(std::span<std::uint8_t> bytes, std::size_t& count)
{
    count = 0;
    ssize_t copied = 0;
    while ((copied = ::tee(descriptor_, copy_in_, bytes.size(), 0)) < 0) {
        if (errno == EAGAIN) {
            // A pipe left non-blocking by the parent makes the look wait, never fail.
            (void)wait_ready(descriptor_, POLLIN, kWaitWithoutEnd);
        } else if (errno != EINTR) {
            return as_io_error(errno);
        }
    }
    // The copy is read back whole, which leaves the pipe of our own empty again.
    while (count < static_cast<std::size_t>(copied)) {
        const ssize_t got = ::read(copy_out_, bytes.data() + count, static_cast<std::size_t>(copied) - count);
        if (got > 0) {
            count += static_cast<std::size_t>(got);
        } else if (got == 0 || errno != EINTR) {
            return got == 0 ? EIO : as_io_error(errno);
        }
    }
    return 0;
}

}  // namespace

std::unique_ptr<FrontPeek> open_pipe_peek(int descriptor)
{
    struct stat status {};
    int copy[2] = {-1, -1};
    if (::fstat(descriptor, &status) != 0 || !S_ISFIFO(status.st_mode) || ::pipe2(copy, O_CLOEXEC) != 0) {
        return nullptr;
    }
    return std::make_unique<PipePeek>(descriptor, copy[0], copy[1]);
}

}  // namespace platform::posix::descriptors
