// The process's standard input and output as byte streams, for those of them that
// are not an interactive console. Each platform implements this in its own files,
// chosen by the build.
#pragma once

#include <memory>

#include "conlib/stream_session.hpp"

namespace platform {

// A stream is missing where the standard stream is a console (or a terminal), which
// the console device serves instead.
struct StandardStreams {
    std::unique_ptr<conlib::ByteStream> input;
    std::unique_ptr<conlib::ByteStream> output;
};

// Also makes a write to a closed pipe fail with an error number instead of ending
// the process, so that the failure is reported like any other.
StandardStreams open_standard_streams();

}  // namespace platform
