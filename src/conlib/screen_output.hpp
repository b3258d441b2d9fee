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
    // Takes the colour attribute once, for the whole run; the window is the
    // device's at each push.
    explicit ScreenOutput(ConsoleDevice& device);

    // One push: continues at the console's real cursor, draws `bytes`, and leaves the
    // console's cursor at the new position.
    IoError write(std::span<const std::uint8_t> bytes);

    // The same for the line entry's echo: backspace moves the cursor, and every other
    // byte is a typed character, drawn in its cell (a typed bell or line feed too).
    IoError echo(std::span<const std::uint8_t> bytes);

    // Puts the console's cursor back where the last push left it, wherever something
    // else has moved it since; after the window was resized, the cursor stays where
    // the console put it.
    IoError put_cursor_back();

private:
    IoError push(std::span<const std::uint8_t> bytes, PushKind kind);

    ConsoleDevice& device_;
    Rect window_;
    Attribute attribute_;
    Coord cursor_{};
};

}  // namespace conlib
