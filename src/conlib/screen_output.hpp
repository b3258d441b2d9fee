// Text drawn straight into the console window: the control bytes, the wrap right
// after the last column and the scroll of the window rectangle, all decided here so
// that every console behaves alike.
#pragma once

#include <cstdint>
#include <span>

#include "conlib/device.hpp"

namespace conlib {

class ScreenOutput {
public:
    // Takes the window rectangle and the colour attribute once, for the whole run.
    explicit ScreenOutput(ConsoleDevice& device);

    // One push: continues at the console's real cursor, draws `bytes`, and leaves the
    // console's cursor at the new position.
    IoError write(std::span<const std::uint8_t> bytes);

    [[nodiscard]] Rect window() const { return window_; }
    [[nodiscard]] Attribute attribute() const { return attribute_; }

private:
    ConsoleDevice& device_;
    Rect window_;
    Attribute attribute_;
};

}  // namespace conlib
