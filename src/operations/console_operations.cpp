/*
 * Buffers output and input between the free console functions and the session of the current
 * console. Text collects in output_ until a line end, a full buffer, a read that needs a new line
 * or close pushes it out. Input is taken byte by byte from input_, which peek_input refills from
 * the session. Failures are not returned to the caller but recorded as one pending number, which
 * console_io_result hands over and clears.
 */
#include "operations/console_operations.hpp"

#include <utility>

#include "conlib/control_bytes.hpp"
#include "operations/console.hpp"

namespace operations {
namespace {

namespace control_byte = conlib::control_byte;

Console* g_current = nullptr;

}  // namespace

Console::Console(std::unique_ptr<conlib::Session> session) : session_(std::move(session)) {}

void Console::record(conlib::IoError error)
{
    // The first failure wins: later ones are dropped until take_io_result has cleared the number.
    if (error != 0 && pending_error_ == 0) {
        pending_error_ = error;
    }
}

conlib::IoError Console::push_output()
{
    if (output_length_ == 0 || !session_) {
        return 0;
    }
    // The length is reset before the write, so bytes whose write fails are dropped and not sent
    // again by the next push.
    const std::size_t length = std::exchange(output_length_, 0);
    return session_->write(std::span(output_.data(), length));
}

void Console::put(std::uint8_t byte)
{
    // The push waits until a byte no longer fits: with 250 bytes held and 10 more put, 256 go out
    // and 4 stay held.
    if (output_length_ == output_.size()) {
        record(push_output());
    }
    output_[output_length_++] = byte;
}

// The next input byte, taking the next line (or piece of a line) from the session
// when the current one is used up; none at the end of the input or after a failed read.
const std::uint8_t* Console::peek_input()
{
    if (input_position_ == input_.size()) {
        if (input_ended_ || !session_) {
            return nullptr;
        }
        // Held output goes out before the read can block, so that a prompt without a line end is
        // visible while the user types.
        record(push_output());
        input_position_ = 0;
        const conlib::IoError error = session_->read_line(input_);
        record(error);
        line_under_way_ = true;
        if (error != 0 || input_.empty()) {
            // Emptied so that the position, now 0, equals the size; later calls then stop at the
            // input_ended_ test and do not read again.
            input_.clear();
            input_ended_ = true;
            return nullptr;
        }
    }
    return &input_[input_position_];
}

void Console::write_text(const ShortText& text)
{
    for (const std::uint8_t byte : text.bytes()) {
        put(byte);
    }
}

void Console::end_line()
{
    put(control_byte::carriage_return);
    put(control_byte::line_feed);
    record(push_output());
}

ShortText Console::read_line(std::size_t capacity)
{
    ShortText line;
    while (line.length() < capacity) {
        const std::uint8_t* next = peek_input();
        // The stopping byte is not consumed. For "Ana" with CR LF the position stays at the CR,
        // and another read_line gives an empty text until skip_line moves on.
        if (next == nullptr || *next == control_byte::carriage_return || *next == control_byte::line_feed ||
            *next == control_byte::ctrl_z) {
            break;
        }
        line.push_back(*next);
        ++input_position_;
    }
    return line;
}

// With no line read from yet, the next line is the current one.
void Console::skip_line()
{
    // peek_input is called only when no line is under way; it fetches the line that is then
    // dropped. At the end of the input there is nothing to drop.
    if (!line_under_way_ && peek_input() == nullptr) {
        return;
    }
    input_position_ = input_.size();
    line_under_way_ = false;
    // input_ may hold only a piece of a long line, so the session drops what it has not handed
    // over yet.
    if (session_ && !input_ended_) {
        record(session_->skip_rest_of_line());
    }
}

bool Console::key_waiting() { return session_ && session_->key_waiting(); }

std::uint16_t Console::take_io_result() { return std::exchange(pending_error_, 0); }

void Console::close() noexcept
{
    (void)push_output();
    session_.reset();
}

CurrentConsole::CurrentConsole(Console& console) noexcept : previous_(std::exchange(g_current, &console)) {}

CurrentConsole::~CurrentConsole() { g_current = previous_; }

void close_current_console() noexcept
{
    if (g_current != nullptr) {
        g_current->close();
    }
}

}  // namespace operations

using operations::g_current;

void console_write_text(const ShortText& text)
{
    if (g_current != nullptr) {
        g_current->write_text(text);
    }
}

void console_end_line()
{
    if (g_current != nullptr) {
        g_current->end_line();
    }
}

ShortText console_read_line(std::size_t capacity)
{
    return g_current != nullptr ? g_current->read_line(capacity) : ShortText{};
}

void console_skip_line()
{
    if (g_current != nullptr) {
        g_current->skip_line();
    }
}

bool console_key_waiting() { return g_current != nullptr && g_current->key_waiting(); }

std::uint16_t console_io_result() { return g_current != nullptr ? g_current->take_io_result() : 0; }
