// The session the program runs in, put together from what the platform gives: the
// same on every platform.
#pragma once

#include <memory>

#include "conlib/session.hpp"

namespace program {

// The session for the standard input and output that this process was given: the
// console library on a console, plain streams otherwise, decided per stream.
std::unique_ptr<conlib::Session> open_standard_session();

}  // namespace program
