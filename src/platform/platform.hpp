// What the program needs from the operating system beyond the console interface.
// Each platform implements these in its own files, chosen by the build.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "conlib/session.hpp"

namespace platform {

// The session for the standard input and output that this process was given.
std::unique_ptr<conlib::Session> open_standard_session();

// Writes straight to the process's standard output handle, bypassing the console
// library. Returns false when the write failed.
bool write_standard_output(std::span<const std::uint8_t> bytes) noexcept;

// Ends the process with `status`. Where an exit status holds only 8 bits, a status
// whose low 8 bits are 0 ends as 255, so that a failure never reads as success.
[[noreturn]] void end_process(std::uint16_t status) noexcept;

}  // namespace platform
