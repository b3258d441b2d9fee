// An in-memory model of the Windows console, for tests: a screen buffer larger than
// the window, cells of character and attribute, a window anywhere inside the buffer,
// a cursor, an input queue, code pages, and a switch that makes an operation fail.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "conlib/device.hpp"

namespace testing_support {

struct Cell {
    std::uint8_t character = ' ';
    conlib::Attribute attribute = 0x07;
    // The output code page in force when the cell was drawn; 0 for never drawn.
    unsigned code_page = 0;
    friend bool operator==(const Cell&, const Cell&) = default;
};

class MemoryConsole final : public conlib::ConsoleDevice {
public:
    struct Setup {
        int buffer_width = 80;
        int buffer_height = 50;
        conlib::Rect window{0, 0, 79, 24};
        conlib::Attribute attribute = 0x07;
        conlib::Coord cursor{0, 0};
        unsigned output_code_page = 437;
        unsigned ansi_code_page = 1252;
    };

    enum class Operation {
        get_cursor,
        set_cursor,
        draw_cells,
        scroll_window_up,
        next_event,
        get_output_code_page,
        set_output_code_page,
    };

    MemoryConsole();
    explicit MemoryConsole(Setup setup);

    // --- the console interface ---
    // Taken once, as the Windows console device does, unless a test resizes it.
    conlib::Rect window() override { return reported_window_; }
    bool screen_found_again() override { return std::exchange(found_again_, false); }
    conlib::Attribute startup_attribute() const override { return setup_.attribute; }
    conlib::IoError get_cursor(conlib::Coord& position) override;
    conlib::IoError set_cursor(conlib::Coord position) override;
    conlib::IoError draw_cells(conlib::Coord position, std::span<const std::uint8_t> bytes,
                               conlib::Attribute attribute) override;
    conlib::IoError scroll_window_up(conlib::Attribute fill) override;
    conlib::IoError next_event(std::optional<conlib::InputEvent>& event) override;
    conlib::IoError get_output_code_page(unsigned& code_page) override;
    conlib::IoError set_output_code_page(unsigned code_page) override;
    unsigned ansi_code_page() const override { return setup_.ansi_code_page; }
    void wait_for_input() override;

    // --- what a test does to the console ---
    void push(const conlib::InputEvent& event);
    void push(const std::vector<conlib::InputEvent>& events);
    // Adds `repeats` repeats of the held key `press` as the Windows console host does:
    // into the last queued record when that is the same key's press (its repeat count
    // grows), else as a record of its own.
    void hold_key(const conlib::InputEvent& press, std::uint16_t repeats);
    // Moves the cursor as another program on the console would.
    void move_cursor(conlib::Coord position) { cursor_ = position; }
    // Sets every cell of the buffer to `c`, in the start-up attribute.
    void fill(std::uint8_t c);
    // Sets the cells of `area` to `c` in `attribute`, as if drawn before the run.
    void paint(conlib::Rect area, std::uint8_t c, conlib::Attribute attribute);
    // What the console reports from now on, as after the user moved the window or
    // another program changed the colours.
    void change_window_and_attribute(conlib::Rect window, conlib::Attribute attribute);
    // As a console that follows resizes (a Unix terminal) reports one: the window is
    // `window` from now on, and the terminal has put the cursor at `cursor`.
    void resize(conlib::Rect window, conlib::Coord cursor);
    // As a Unix terminal's console does once the program is continued after a stop:
    // the screen is the same size, others wrote on it meanwhile, and the cursor was
    // found again at `cursor`.
    void find_screen_again(conlib::Coord cursor);
    // The failure switch: the call of `operation` after `calls_before` successful ones
    // fails with `error`, as do all later ones.
    void fail(Operation operation, conlib::IoError error, int calls_before = 0);
    // Every later draw_cells call on row `y` fails with `error`.
    void fail_drawing_on_row(int y, conlib::IoError error);
    // Runs `action` when the input queue is found empty (a key arriving later).
    void on_empty_queue(std::function<void(MemoryConsole&)> action);

    // --- what a test looks at ---
    const Cell& cell(conlib::Coord position) const;
    // One buffer row as characters, trailing spaces removed.
    std::string row(int y) const;
    // The window's rows, trailing spaces removed, one "\n" after each row.
    std::string window_text() const;
    // `count` cells from `position` on one row, as characters, nothing removed.
    std::string text_at(conlib::Coord position, int count) const;
    conlib::Coord cursor() const { return cursor_; }
    unsigned output_code_page() const { return output_code_page_; }
    std::size_t queued_events() const { return queue_.size(); }
    int waits() const { return waits_; }
    int calls(Operation operation) const;

private:
    conlib::IoError count(Operation operation);
    Cell& at(conlib::Coord position);
    bool inside_buffer(conlib::Coord position) const;

    Setup setup_;
    conlib::Rect reported_window_;
    bool found_again_ = false;
    std::vector<Cell> cells_;
    conlib::Coord cursor_;
    unsigned output_code_page_;
    std::deque<conlib::InputEvent> queue_;
    std::function<void(MemoryConsole&)> on_empty_;
    int waits_ = 0;
    std::map<Operation, int> calls_;
    struct Failure {
        conlib::IoError error;
        int calls_before;
    };
    std::map<Operation, Failure> failures_;
    std::map<int, conlib::IoError> row_failures_;
};

// Lets the input queue be found empty `looks` times, then delivers `events`: keys
// that arrive while the program is already waiting.
void deliver_after_empty_looks(MemoryConsole& console, int looks, std::vector<conlib::InputEvent> events);

}  // namespace testing_support

namespace conlib {

// A cell's position in failure messages, as (x, y).
inline void PrintTo(const Coord& at, std::ostream* os) { *os << "(" << at.x << ", " << at.y << ")"; }

}  // namespace conlib
