// Where the system has no way to look into a pipe: a line is read a byte at a time.
#include <cerrno>

#include "platform/unix/descriptors/pipe_peek.hpp"

namespace platform {

std::unique_ptr<PipePeek> PipePeek::open(int) { return nullptr; }

PipePeek::~PipePeek() = default;

// Never called: there is no look to take.
conlib::IoError PipePeek::peek(std::span<std::uint8_t>, std::size_t& count)
{
    count = 0;
    return ENOSYS;
}

}  // namespace platform
