#include "program/open_session.hpp"

#include <utility>

#include "conlib/screen_session.hpp"
#include "conlib/stream_session.hpp"
#include "platform/platform.hpp"

namespace program {

// Decided per stream: a console is served by the console library, anything else as
// a plain byte stream. The console is opened only when one of the two is a console.
std::unique_ptr<conlib::Session> open_standard_session()
{
    platform::StandardStreams streams = platform::open_standard_streams();
    if (!streams.input && !streams.output) {
        return std::make_unique<conlib::ScreenSession>(platform::open_console_device());
    }
    std::unique_ptr<conlib::Session> console;
    if (!streams.input || !streams.output) {
        console = std::make_unique<conlib::ScreenSession>(platform::open_console_device());
    }
    return std::make_unique<conlib::StreamSession>(std::move(streams.input), std::move(streams.output),
                                                   std::move(console));
}

}  // namespace program
