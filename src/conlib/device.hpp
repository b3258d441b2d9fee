// The one narrow interface between the console library and a console.
//
// Everything is in the Windows console's own terms (buffer coordinates, inclusive
// rectangles, key records), so that every rule of output, line entry and key test is
// written once, above every console. Each console (Windows API, Unix terminal, the
// in-memory model used by tests) implements this and nothing more.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace conlib {

// An operating-system error number; 0 means success.
using IoError = std::uint16_t;

struct Coord {
    int x = 0;
    int y = 0;
    friend bool operator==(const Coord&, const Coord&) = default;
};

// Edges are inclusive buffer positions, as in the Windows console.
struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

// One byte: foreground colour in the low nibble, background in the high one.
using Attribute = std::uint8_t;

// Control-key state bits, as the Windows console reports them.
namespace control_key {
inline constexpr std::uint32_t right_alt = 0x0001;
inline constexpr std::uint32_t left_alt = 0x0002;
inline constexpr std::uint32_t right_ctrl = 0x0004;
inline constexpr std::uint32_t left_ctrl = 0x0008;
inline constexpr std::uint32_t shift = 0x0010;
inline constexpr std::uint32_t num_lock = 0x0020;
inline constexpr std::uint32_t scroll_lock = 0x0040;
inline constexpr std::uint32_t caps_lock = 0x0080;
inline constexpr std::uint32_t enhanced = 0x0100;
inline constexpr std::uint32_t any_alt = left_alt | right_alt;
inline constexpr std::uint32_t any_ctrl = left_ctrl | right_ctrl;
}  // namespace control_key

// Virtual-key codes the library gives a meaning to (values as in winuser.h).
namespace vk {
inline constexpr std::uint16_t back = 0x08;
inline constexpr std::uint16_t tab = 0x09;
inline constexpr std::uint16_t clear = 0x0C;
inline constexpr std::uint16_t enter = 0x0D;
inline constexpr std::uint16_t shift = 0x10;
inline constexpr std::uint16_t control = 0x11;
inline constexpr std::uint16_t menu = 0x12;  // Alt
inline constexpr std::uint16_t pause = 0x13;
inline constexpr std::uint16_t capital = 0x14;  // Caps Lock
inline constexpr std::uint16_t escape = 0x1B;
inline constexpr std::uint16_t prior = 0x21;  // Page Up
inline constexpr std::uint16_t next = 0x22;   // Page Down
inline constexpr std::uint16_t end = 0x23;
inline constexpr std::uint16_t home = 0x24;
inline constexpr std::uint16_t left = 0x25;
inline constexpr std::uint16_t up = 0x26;
inline constexpr std::uint16_t right = 0x27;
inline constexpr std::uint16_t down = 0x28;
inline constexpr std::uint16_t insert = 0x2D;
inline constexpr std::uint16_t del = 0x2E;
inline constexpr std::uint16_t numpad0 = 0x60;
inline constexpr std::uint16_t multiply = 0x6A;
inline constexpr std::uint16_t add = 0x6B;
inline constexpr std::uint16_t subtract = 0x6D;
inline constexpr std::uint16_t decimal = 0x6E;
inline constexpr std::uint16_t divide = 0x6F;  // the keypad's "/"
inline constexpr std::uint16_t f1 = 0x70;
inline constexpr std::uint16_t num_lock = 0x90;
inline constexpr std::uint16_t scroll = 0x91;  // Scroll Lock
inline constexpr std::uint16_t left_shift = 0xA0;
inline constexpr std::uint16_t right_shift = 0xA1;
inline constexpr std::uint16_t left_control = 0xA2;
inline constexpr std::uint16_t right_control = 0xA3;
inline constexpr std::uint16_t left_menu = 0xA4;
inline constexpr std::uint16_t right_menu = 0xA5;
inline constexpr std::uint16_t oem_2 = 0xBF;  // the main keyboard's "/" on a US layout
}  // namespace vk

// A key record: a press (key_down) or a release of one key.
struct KeyEvent {
    bool key_down = true;
    std::uint16_t repeat_count = 1;
    std::uint16_t virtual_key = 0;
    std::uint16_t scan_code = 0;
    std::uint32_t control_keys = 0;
    // The character the key produces, as a byte in the ANSI code page; 0 for none.
    std::uint8_t character = 0;
    friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

// An event from the console's input queue: a key record, or anything else
// (mouse, focus, window size, menu), which the library only takes out and drops.
struct InputEvent {
    enum class Kind : std::uint8_t { key, other };
    Kind kind = Kind::key;
    KeyEvent key{};
    friend bool operator==(const InputEvent&, const InputEvent&) = default;
};

// Every operation returns the operating system's error number (0 on success), and
// the library passes a non-zero one on as the pending I/O error number. A console
// whose refused calls are harmless (the Windows console's) reports them as 0.
class ConsoleDevice {
public:
    virtual ~ConsoleDevice() = default;

    // The window rectangle, which a console takes once at start-up for the whole run.
    // Only a console whose window the user can resize under it (a Unix terminal,
    // which reflows its own screen) answers a new rectangle after a resize, and has
    // then found its cursor again.
    virtual Rect window() = 0;
    // Taken once, at start-up, for the whole run.
    virtual Attribute startup_attribute() const = 0;

    // Where the console's cursor stands now, wherever another program on the console
    // moved it: each call asks the console. A Unix terminal, which can only be asked
    // by a round trip through its input, is followed instead: its device knows where
    // every byte it sent left the cursor, and asks again after a resize.
    virtual IoError get_cursor(Coord& at) = 0;
    // Puts the console's cursor at `at`, even where it was last put: something else
    // may have moved it since.
    virtual IoError set_cursor(Coord at) = 0;

    // Draws `bytes` (ANSI code page) into consecutive cells of one row, starting at
    // `at`, in `attribute`. The run never passes the window's right edge.
    virtual IoError draw_cells(Coord at, std::span<const std::uint8_t> bytes, Attribute attribute) = 0;

    // Moves the window's contents up one row: its top row is lost and its bottom row
    // becomes spaces in `fill`. Nothing outside the window changes. The library
    // scrolls nothing but the whole window, so that is all a console need do.
    virtual IoError scroll_window_up(Attribute fill) = 0;

    // Takes the next event out of the input queue without waiting; no event when
    // the queue is empty.
    virtual IoError next_event(std::optional<InputEvent>& event) = 0;

    virtual IoError get_output_code_page(unsigned& code_page) = 0;
    virtual IoError set_output_code_page(unsigned code_page) = 0;
    virtual unsigned ansi_code_page() const = 0;

    // Waits until an event may have arrived, for one millisecond at most. The line
    // entry calls it between looks at an empty queue: a key is seen as soon as it
    // arrives, and with nothing typed the queue is looked at once a millisecond.
    virtual void wait_for_input() = 0;
};

}  // namespace conlib
