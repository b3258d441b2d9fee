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

#include "conlib/keys.hpp"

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

// Grey on black, the Windows console's start-up colours: the attribute of a console
// that tells none.
inline constexpr Attribute default_attribute = 0x07;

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

    // Whether the console has found its screen again since last asked, as a Unix
    // terminal does after a resize or after the program was stopped and continued (the
    // shell wrote meanwhile): its cursor is then where the terminal has it, and a
    // position kept from before is void. Asking clears it. Another console's screen is
    // only ever changed by its programs, whose moves a kept position outlives.
    virtual bool screen_found_again() { return false; }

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
