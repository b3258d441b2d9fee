// Where a terminal's cursor stands, and the bytes that take it somewhere else, with
// no I/O of its own. On a terminal that takes escape sequences the moves are the
// shortest relative ones; on a dumb one they are CR, LF, BS and characters drawn
// again. Down is always LF, which scrolls where the terminal's real bottom row is,
// even when the row the console counts on has moved under it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "conlib/device.hpp"

namespace platform::posix::output {

// Which controls the terminal takes.
enum class TerminalControls : std::uint8_t {
    ansi,  // takes ECMA-48 cursor moves and answers queries
    dumb,  // takes only CR, LF, BS and printable characters
};

class CursorPlanner {
public:
    CursorPlanner(TerminalControls controls, conlib::Rect window);

    // The terminal's cursor is known to stand at `at`, on a row whose cells are
    // not known (after an answer to the position query, or a CR).
    void start_at(conlib::Coord at);
    void set_window(conlib::Rect window) { window_ = window; }

    [[nodiscard]] conlib::Coord position() const { return position_; }

    // Appends the bytes that take the cursor to `target`. A dumb terminal cannot go
    // up: the cursor then stays on its row.
    void move_to(std::string& bytes, conlib::Coord target);

    // Appends `cells` (each one character, already encoded for the terminal) drawn
    // from `at` along one row, never past the window's right edge.
    void draw(std::string& bytes, conlib::Coord at, const std::vector<std::string_view>& cells);

    // Appends the bytes that scroll the screen up one row: a line feed on its
    // bottom row. The cursor ends at the left edge of the bottom row.
    void scroll(std::string& bytes);

private:
    void clear_row() { row_.clear(); }
    void move_down(std::string& bytes, int rows);
    void move_across(std::string& bytes, int target_x);
    [[nodiscard]] bool row_known(int from, int to) const;

    TerminalControls controls_;
    conlib::Rect window_;
    conlib::Coord position_{};
    // The terminal holds the wrap after the last column until the next character.
    bool wrap_pending_ = false;
    // What was drawn on the cursor's row, by column; empty where nothing was.
    std::vector<std::string> row_;
};

}  // namespace platform::posix::output
