// The line entry: one line typed with echo and a few editing keys.
#pragma once

#include <cstdint>
#include <vector>

#include "conlib/device.hpp"
#include "conlib/key_input.hpp"
#include "conlib/screen_output.hpp"

namespace conlib {

class LineEntry {
public:
    static constexpr std::size_t max_length = 254;

    LineEntry(ScreenOutput& screen, KeyInput& keys);

    // Lets the user type one line, ended by Enter; gives its characters followed by
    // CR LF, wherever the typing position was.
    IoError read_line(std::vector<std::uint8_t>& line);

private:
    ScreenOutput& screen_;
    KeyInput& keys_;
};

}  // namespace conlib
