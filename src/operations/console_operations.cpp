#include "operations/console_operations.hpp"

#include <array>
#include <utility>
#include <vector>

#include "conlib/control_bytes.hpp"

namespace {

namespace control_byte = conlib::control_byte;

constexpr std::size_t kOutputBufferSize = 256;

struct ConsoleState {
    std::unique_ptr<conlib::Session> session;
    std::uint16_t pending_error = 0;

    std::array<std::uint8_t, kOutputBufferSize> output{};
    std::size_t output_length = 0;

    std::vector<std::uint8_t> input;  // the current line, or the current piece of it
    std::size_t input_position = 0;
    bool line_under_way = false;  // a line has been read from and not skipped yet
    bool input_ended = false;
};

ConsoleState& state()
{
    static ConsoleState instance;
    return instance;
}

void record(conlib::IoError error)
{
    if (error != 0 && state().pending_error == 0) {
        state().pending_error = error;
    }
}

conlib::IoError push_output()
{
    ConsoleState& s = state();
    if (s.output_length == 0 || !s.session) {
        return 0;
    }
    const std::size_t length = std::exchange(s.output_length, 0);
    return s.session->write(std::span(s.output.data(), length));
}

void put(std::uint8_t byte)
{
    ConsoleState& s = state();
    if (s.output_length == s.output.size()) {
        record(push_output());
    }
    s.output[s.output_length++] = byte;
}

// The next input byte, taking the next line (or piece of a line) from the session
// when the current one is used up; none at the end of the input or after a failed read.
const std::uint8_t* peek_input()
{
    ConsoleState& s = state();
    if (s.input_position == s.input.size()) {
        if (s.input_ended || !s.session) {
            return nullptr;
        }
        record(push_output());
        s.input_position = 0;
        const conlib::IoError error = s.session->read_line(s.input);
        record(error);
        s.line_under_way = true;
        if (error != 0 || s.input.empty()) {
            s.input.clear();
            s.input_ended = true;
            return nullptr;
        }
    }
    return &s.input[s.input_position];
}

}  // namespace

void console_write_text(const ShortText& text)
{
    for (const std::uint8_t byte : text.bytes()) {
        put(byte);
    }
}

void console_end_line()
{
    put(control_byte::carriage_return);
    put(control_byte::line_feed);
    record(push_output());
}

ShortText console_read_line(std::size_t capacity)
{
    ShortText line;
    while (line.length() < capacity) {
        const std::uint8_t* next = peek_input();
        if (next == nullptr || *next == control_byte::carriage_return || *next == control_byte::line_feed ||
            *next == control_byte::ctrl_z) {
            break;
        }
        line.push_back(*next);
        ++state().input_position;
    }
    return line;
}

// With no line read from yet, the next line is the current one.
void console_skip_line()
{
    ConsoleState& s = state();
    if (!s.line_under_way && peek_input() == nullptr) {
        return;
    }
    s.input_position = s.input.size();
    s.line_under_way = false;
    if (s.session && !s.input_ended) {
        record(s.session->skip_rest_of_line());
    }
}

bool console_key_waiting()
{
    ConsoleState& s = state();
    return s.session && s.session->key_waiting();
}

std::uint16_t console_io_result() { return std::exchange(state().pending_error, 0); }

void console_open(std::unique_ptr<conlib::Session> session)
{
    state() = ConsoleState{};
    state().session = std::move(session);
}

void console_close() noexcept
{
    (void)push_output();
    state().session.reset();
}
