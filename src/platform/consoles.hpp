// The platform's console, behind the console library's one interface. Each platform
// implements this in its own files, chosen by the build.
#pragma once

#include <memory>

#include "conlib/device.hpp"

namespace platform {

// The console that this process's standard input and output are attached to.
std::unique_ptr<conlib::ConsoleDevice> open_console_device();

}  // namespace platform
