// One generated case of the dialogue: the screen a console starts with and the keys a
// user presses, in words that every console's runner can turn into its own input, and
// what a run ends with, which every console must agree on.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace differential {

// A key pressed and released, in the user's words rather than any console's.
struct Key {
    enum class Kind : std::uint8_t {
        character,     // `code`: a Unicode character typed on the main keyboard
        ctrl_letter,   // Ctrl + the letter `code` ('a' to 'z')
        enter,         // the main Enter
        keypad_enter,  // the numeric keypad's Enter
        keypad_slash,  // the numeric keypad's "/"
        tab,           // Tab; with `shift`, Shift+Tab
        backspace,
        escape,
        left,
        right,
        home,
        end,
        up,
        down,
        insert,
        del,  // Delete
        page_up,
        page_down,
        function,       // F`code`, 1 to 12
        alt_keypad,     // Alt held, `digits` on the numeric keypad, Alt released
        lone_modifier,  // `modifier` pressed alone and released
    };
    enum class Modifier : std::uint8_t { shift, ctrl, alt, caps_lock, num_lock, scroll_lock };

    Kind kind = Kind::character;
    std::uint32_t code = 0;
    std::string digits;
    Modifier modifier = Modifier::shift;
    bool shift = false;  // held with an editing key (left, right, home, end) or tab
    bool ctrl = false;   // held with a navigation or function key

    friend bool operator==(const Key&, const Key&) = default;
};

// A key and the time the user takes before pressing it.
struct Press {
    Key key;
    int gap_ms = 0;  // after the previous key (or, for the first, after the prompt shows)
    // A key held down: pressed this many times in all, as its auto-repeat does.
    int repeats = 1;
    friend bool operator==(const Press&, const Press&) = default;
};

// Text on the screen before the program starts: `text` (ASCII) from column 0 of
// window row `row`.
struct ScreenLine {
    int row = 0;
    std::string text;
    friend bool operator==(const ScreenLine&, const ScreenLine&) = default;
};

struct Case {
    std::uint64_t seed = 0;
    // The window, and the buffer it shows: a console whose buffer is taller than its
    // window shows its rows from `window_top` on. Terminals have buffer == window.
    int columns = 80;
    int rows = 25;
    int buffer_rows = 25;
    int window_top = 0;
    // Where the cursor stands at start-up, in window coordinates, and what is shown.
    int cursor_column = 0;
    int cursor_row = 0;
    std::vector<ScreenLine> screen;
    // The first `typed_ahead` keys of `entry` are typed before the prompt shows.
    int typed_ahead = 0;
    // The name entry, up to and including the Enter that ends it.
    std::vector<Press> entry;
    // After the greeting: presses that must not end the wait, then the one that does.
    std::vector<Press> wait;
    friend bool operator==(const Case&, const Case&) = default;
};

struct Cursor {
    int column = 0;
    int row = 0;
    friend bool operator==(const Cursor&, const Cursor&) = default;
};

// What a run ends with, as every console must show it.
struct Outcome {
    // The window's rows as UTF-8, each without its trailing blanks.
    std::vector<std::string> window;
    Cursor cursor;  // in window coordinates
    int status = 0;
    // Only where the console is plain streams: every byte written to standard output.
    std::optional<std::string> stream_output;
    // Set by a runner that could tell: the program still ran when the final key went.
    std::optional<bool> waited_for_final_key;
    friend bool operator==(const Outcome&, const Outcome&) = default;
};

}  // namespace differential
