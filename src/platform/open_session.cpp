/*
 * Builds the program's session on the platform's console device, which the session then owns.
 */
#include "conlib/screen_session.hpp"
#include "platform/consoles.hpp"
#include "platform/platform.hpp"

namespace platform {

std::unique_ptr<conlib::Session> open_standard_session()
{
    return std::make_unique<conlib::ScreenSession>(open_console_device());
}

}  // namespace platform
