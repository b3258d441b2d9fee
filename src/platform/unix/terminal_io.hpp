// Reading and writing a terminal's descriptors. A descriptor left non-blocking by
// the parent only makes the calls wait; a terminal that has hung up ends the
// program through one path, `hung_up()`, whichever call saw it.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string_view>

#include "conlib/device.hpp"

namespace platform::terminal {

class TerminalIo {
public:
    TerminalIo(int in, int out) : in_(in), out_(out) {}

    // Waits at most `timeout` for input and reads what has arrived into `buffer`;
    // the count of bytes read, 0 when none came in time.
    std::size_t read(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout);

    // Writes all of `bytes`, waiting where the terminal cannot take them yet.
    conlib::IoError write(std::string_view bytes);

    [[nodiscard]] int input() const { return in_; }
    [[nodiscard]] int output() const { return out_; }

private:
    // The terminal is gone: put back what can be put back, and end with status 5.
    [[noreturn]] static void hung_up() noexcept;

    int in_;
    int out_;
};

}  // namespace platform::terminal
