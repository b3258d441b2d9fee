// A look at what waits at the front of a stream that leaves it there: a line is then
// read up to its line feed in one read, not a byte at a time, and what follows it
// stays for the next reader.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "conlib/device.hpp"

namespace platform::posix::descriptors {

class FrontPeek {
public:
    FrontPeek() = default;
    virtual ~FrontPeek() = default;
    FrontPeek(const FrontPeek&) = delete;
    FrontPeek& operator=(const FrontPeek&) = delete;

    // Waits until the stream holds a byte or its input has ended, then copies up to
    // `bytes.size()` bytes from its front into `bytes`, taking none of them; `count`
    // says how many, and 0 means the input has ended.
    virtual conlib::IoError peek(std::span<std::uint8_t> bytes, std::size_t& count) = 0;
};

// A look into `descriptor`: into a stream socket on every system, into a pipe where
// the system has a way (pipe_peek.hpp); none for anything else.
std::unique_ptr<FrontPeek> open_front_peek(int descriptor);

}  // namespace platform::posix::descriptors
