// Where the system has no way to look into a pipe: a line is read a byte at a time.
#include "platform/unix/descriptors/pipe_peek.hpp"

namespace platform::posix::descriptors {

std::unique_ptr<FrontPeek> open_pipe_peek(int) { return nullptr; }

}  // namespace platform::posix::descriptors
