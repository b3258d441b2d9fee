// What a platform gives the program. Each platform implements these in its own files,
// chosen by the build; the program builds its session on them (program/open_session.hpp).
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "conlib/device.hpp"
#include "conlib/stream_session.hpp"

namespace platform {

// The console that this process's standard input and output are attached to; none
// when neither is a console and the process has no console of its own to turn to
// (a Unix process without a controlling terminal). The program asks for it only when
// one of them is a console.
std::unique_ptr<conlib::ConsoleDevice> open_console_device();

// The standard input and output as byte streams, for those of them that are not an
// interactive console (or terminal): a stream is missing where the console device
// serves that side instead.
struct StandardStreams {
    std::unique_ptr<conlib::ByteStream> input;
    std::unique_ptr<conlib::ByteStream> output;
};

// Also makes a write to a closed pipe fail with an error number instead of ending
// the process, so that the failure is reported like any other.
StandardStreams open_standard_streams();

// Writes straight to the process's standard output handle, bypassing the console
// library. Returns false when the write failed.
bool write_standard_output(std::span<const std::uint8_t> bytes) noexcept;

// Ends the process with `status`. Where an exit status holds only 8 bits, a status
// whose low 8 bits are 0 ends as 255, so that a failure never reads as success.
[[noreturn]] void end_process(std::uint16_t status) noexcept;

}  // namespace platform
