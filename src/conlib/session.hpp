// What the console operations stand on for one run: where output goes, where input
// comes from, and the key test. One session per run, chosen at start-up for the
// standard streams that the program was given.
#pragma once

#include <cstddef>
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

    // A stream's line longer than this is handed over in pieces of this length.
    static constexpr std::size_t longest_piece = 4096;

    // Replaces `line` with the next line of input, its line end included: CR LF for
    // a line typed at a console (whose text may hold a line feed typed with Ctrl+J),
    // LF for a line of a stream, none for a stream's last line when it has none. A
    // line longer than `longest_piece` comes in pieces, the last with the line end.
    // An empty `line` means the input has ended.
    virtual IoError read_line(std::vector<std::uint8_t>& line) = 0;

    // Drops the rest of a line that read_line has handed over only in part, up to
    // and including its line end; does nothing once a line was handed over whole.
    virtual IoError skip_rest_of_line() = 0;

    // On a console, answers at once whether a key press is waiting. A stream has no
    // key to look at: there it blocks until the next byte or the end of the input
    // (StreamSession::wait_for_next_byte), then answers yes.
    virtual bool key_waiting() = 0;
};

}  // namespace conlib
