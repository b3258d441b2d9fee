// The console that the console operations work on: a session, the output buffer of
// 256 bytes that a line end pushes, the current input line, and the pending I/O error
// number. The program owns one for the run and makes it current; a test can own as
// many as it likes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "conlib/session.hpp"
#include "short_text.hpp"

namespace operations {

class Console {
public:
    explicit Console(std::unique_ptr<conlib::Session> session);
    ~Console() { close(); }
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    // What the console operations of the same names do (operations/console_operations.hpp).
    void write_text(const ShortText& text);
    void end_line();
    ShortText read_line(std::size_t capacity);
    void skip_line();
    bool key_waiting();
    std::uint16_t take_io_result();

    // Pushes any held output, ignoring failures, and releases the session, which puts
    // the console back as it was found. Closing again does nothing.
    void close() noexcept;

private:
    static constexpr std::size_t output_buffer_size = 256;

    void record(conlib::IoError error);
    conlib::IoError push_output();
    void put(std::uint8_t byte);
    const std::uint8_t* peek_input();

    std::unique_ptr<conlib::Session> session_;
    std::uint16_t pending_error_ = 0;
    std::array<std::uint8_t, output_buffer_size> output_{};
    std::size_t output_length_ = 0;
    std::vector<std::uint8_t> input_;  // the current line, or the current piece of it
    std::size_t input_position_ = 0;
    bool line_under_way_ = false;  // a line has been read from and not skipped yet
    bool input_ended_ = false;
};

// Makes `console` the one that the console operations work on, for as long as this
// lives; the one current before comes back after.
class CurrentConsole {
public:
    explicit CurrentConsole(Console& console) noexcept;
    ~CurrentConsole();
    CurrentConsole(const CurrentConsole&) = delete;
    CurrentConsole& operator=(const CurrentConsole&) = delete;

private:
    Console* previous_;
};

// Closes the current console, if there is one: for a way out that never returns to
// the console's owner (the failure report).
void close_current_console() noexcept;

}  // namespace operations
