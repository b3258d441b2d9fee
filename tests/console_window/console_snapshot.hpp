// A console as another program on it read it at one moment (console_peer's dump): the
// screen buffer's characters and attributes, the window, the cursor, the code pages,
// and the input records still queued.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace console_window {

struct Position {
    int x = 0;
    int y = 0;
    bool operator==(const Position&) const = default;
};

// Inclusive edges, in buffer rows and columns.
struct Rectangle {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool operator==(const Rectangle&) const = default;
};

void PrintTo(const Position& position, std::ostream* out);
void PrintTo(const Rectangle& rectangle, std::ostream* out);

struct InputRecord {
    bool key = false;  // a key event; the fields below are a key event's
    bool down = false;
    unsigned repeat = 0;
    unsigned virtual_key = 0;
    unsigned scan_code = 0;
    unsigned character = 0;  // UTF-16
    unsigned control_keys = 0;
};

struct Snapshot {
    int width = 0;  // the buffer's
    int height = 0;
    Rectangle window;
    Position cursor;
    unsigned attribute = 0;  // the one the console writes new text in
    unsigned output_code_page = 0;
    unsigned input_code_page = 0;
    std::vector<std::string> rows;        // each buffer row in UTF-8, without trailing blanks
    std::vector<std::string> attributes;  // each buffer row's attributes as runs: "1e*13 2a*67"
    std::vector<InputRecord> records;
    std::optional<int> status;  // the exit status, in a report of console_peer's `run`

    // Rows `first` to `last`, inclusive.
    [[nodiscard]] std::vector<std::string> rows_between(int first, int last) const;
    [[nodiscard]] int key_presses_queued() const;
    // The whole snapshot as text, for failure messages: the rows that hold anything.
    [[nodiscard]] std::string describe() const;
};

// Reads a dump; none when it is incomplete (the writer had not finished).
std::optional<Snapshot> parse_snapshot(const std::string& dump);

// `count` cells of one attribute, as a row's runs show them: "1e*80".
std::string cells(unsigned attribute, int count);

}  // namespace console_window
