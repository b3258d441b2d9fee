// What the console operations stand on for one run: where output goes, where input
// comes from, and the key test. One session per run, chosen at start-up for the
// standard streams that the program was given.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "conlib/device.hpp"

namespace conlib {

class Session {
public:
    virtual ~Session() = default;

    // Shows `bytes`, all of them, before returning.
    virtual IoError write(std::span<const std::uint8_t> bytes) = 0;

    // Replaces `chunk` with the next piece of input. On a console that is one whole
    // typed line followed by CR LF; an empty chunk means the input has ended.
    virtual IoError read(std::vector<std::uint8_t>& chunk) = 0;

    // Answers at once whether a key press is waiting (or, on a stream, whether the
    // wait for one is over).
    virtual bool key_waiting() = 0;
};

}  // namespace conlib
