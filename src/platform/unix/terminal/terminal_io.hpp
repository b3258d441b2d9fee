// Reading and writing a terminal's descriptors. A descriptor left non-blocking by
// the parent only makes the calls wait; a terminal that has gone away makes them
// fail, and the failure goes up to the dialogue like any other.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string_view>

#include "conlib/device.hpp"

namespace platform::posix::terminal {

class TerminalIo {
public:
    TerminalIo(int in, int out) : in_(in), out_(out) {}

    // Waits at most `timeout` for input and reads what has arrived into `buffer`;
    // `count` is 0 when none came in time. The end of a terminal's input is a
    // terminal gone: it fails with EIO, as a read from a terminal that has hung up does.
    conlib::IoError read(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout,
                         std::size_t& count);
    // Reads what has arrived into `buffer` with no wait, for bytes the terminal was
    // counted to hold: in per-key mode a read returns at once, with `count` 0 when
    // someone else took them meanwhile.
    conlib::IoError read_waiting(std::span<std::uint8_t> buffer, std::size_t& count);

    // Writes all of `bytes`, waiting where the terminal cannot take them yet, with the
    // signal handlers held back meanwhile so that their bytes never land inside.
    // Writing nothing never fails.
    conlib::IoError write(std::string_view bytes);

    [[nodiscard]] int input() const { return in_; }
    [[nodiscard]] int output() const { return out_; }

private:
    int in_;
    int out_;
};

}  // namespace platform::posix::terminal
