// Text drawn straight into the console window: the control bytes, the wrap right
// after the last column and the scroll of the window rectangle, all decided here so
// that every console behaves alike.
#pragma once

#include <cstdint>
#include <span>

#include "conlib/device.hpp"

namespace conlib {

// Output acts on the control bytes; an echo draws every typed byte but backspace.
enum class PushKind : std::uint8_t { output, echo };

class ScreenOutput {
public:
    // Takes the window rectangle and the colour attribute once, for the whole run.
    explicit ScreenOutput(ConsoleDevice& device);

    // One push: continues at the console's real cursor, draws `bytes`, and leaves the
    // console's cursor at the new position.
    IoError write(std::span<const std::uint8_t> bytes);

    // The same for the line entry's echo: backspace moves the cursor, and every other
    // byte is a typed character, drawn in its cell (a typed bell or line feed too).
    IoError echo(std::span<const std::uint8_t> bytes);

    // Where the last push left the cursor, and a way to put the cursor back there.
    [[nodiscard]] Coord cursor() const { return cursor_; }
    IoError place_cursor(Coord at);

    [[nodiscard]] Rect window() const { return window_; }
    [[nodiscard]] Attribute attribute() const { return attribute_; }

private:
    IoError push(std::span<const std::uint8_t> bytes, PushKind kind);

    ConsoleDevice& device_;
    Rect window_;
    Attribute attribute_;
    Coord cursor_{};
};

}  // namespace conlib
