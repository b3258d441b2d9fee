// A look into a pipe, where the system has one (Linux's tee); none elsewhere.
#pragma once

#include <memory>

#include "platform/unix/descriptors/front_peek.hpp"

namespace platform::posix::descriptors {

// None where the system cannot look into a pipe, or `descriptor` is no pipe.
std::unique_ptr<FrontPeek> open_pipe_peek(int descriptor);

}  // namespace platform::posix::descriptors
