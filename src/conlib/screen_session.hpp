// A session on a console: output drawn cell by cell into its window, the name typed
// through the line entry, and the key test over its input queue.
#pragma once

#include <memory>

#include "conlib/device.hpp"
#include "conlib/key_input.hpp"
#include "conlib/line_entry.hpp"
#include "conlib/screen_output.hpp"
#include "conlib/session.hpp"

namespace conlib {

class ScreenSession final : public Session {
public:
    explicit ScreenSession(ConsoleDevice& device);
    explicit ScreenSession(std::unique_ptr<ConsoleDevice> device);

    IoError write(std::span<const std::uint8_t> bytes) override;
    IoError read_line(std::vector<std::uint8_t>& line) override;
    // A typed line is always handed over whole.
    IoError skip_rest_of_line() override { return 0; }
    bool key_waiting() override;

private:
    std::unique_ptr<ConsoleDevice> owned_;
    ConsoleDevice& device_;
    ScreenOutput screen_;
    KeyInput keys_;
    LineEntry line_entry_;
};

}  // namespace conlib
