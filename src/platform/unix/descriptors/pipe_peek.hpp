// A look at what waits at the front of a pipe that leaves it there, where the system
// has one: a line is then read up to its line feed in one read, not a byte at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "conlib/device.hpp"

namespace platform {

class PipePeek {
public:
    // None where the system cannot look into a pipe, or `descriptor` is no pipe.
    static std::unique_ptr<PipePeek> open(int descriptor);
    ~PipePeek();
    PipePeek(const PipePeek&) = delete;
    PipePeek& operator=(const PipePeek&) = delete;

    // Waits until the pipe holds a byte or has no writer left, then copies up to
    // `bytes.size()` bytes from its front into `bytes`, taking none of them; `count`
    // says how many, and 0 means the input has ended.
    conlib::IoError peek(std::span<std::uint8_t> bytes, std::size_t& count);

private:
    PipePeek(int descriptor, int copy_out, int copy_in);

    int descriptor_;
    int copy_out_;  // the read end of the pipe that copies go through
    int copy_in_;
};

}  // namespace platform
