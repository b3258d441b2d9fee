// The terminal device's input side: the terminal read a byte at a time into the key
// decoder, the keys queued in order, the signal keys turned into their signals, and
// the answers to the device's queries taken out on their way.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>

#include "conlib/device.hpp"
#include "platform/unix/input/key_decoder.hpp"
#include "platform/unix/terminal/terminal_io.hpp"
#include "platform/unix/terminal/terminal_queries.hpp"

namespace platform::posix {

class DeviceInput {
public:
    using Clock = input::KeyDecoder::Clock;

    // `io` outlives the input; `charset` is how the terminal types bytes from 0x80 up.
    DeviceInput(terminal::TerminalIo& io, std::string_view charset);

    // The next key, read from what the terminal has at once; none when it has none.
    // Once the keys read before it are taken, a read that failed is reported.
    conlib::IoError next_key(std::optional<conlib::KeyEvent>& key);

    // Waits a moment on the terminal itself and reads what arrives; bytes that wait
    // for the rest of a sequence are settled when their time comes.
    void wait();

    // Takes the answers to `queries` that come before `until`; keys typed meanwhile are
    // kept for later, in order.
    void take_answers(terminal::TerminalQueries& queries, Clock::time_point until);
    // Answers that did not come within the wait are still owed: when they come, in the
    // entry or in the final wait, they are taken out and dropped, never read as keys
    // (a cursor report on the top row reads as F3 otherwise).
    void owe_answers();

    // The terminal now sends every key as a kitty keyboard report.
    void keys_come_as_reports() { decoder_.keys_come_as_reports(true); }

private:
    std::optional<conlib::KeyEvent> take(const input::Decoded& item);
    std::optional<conlib::KeyEvent> take_key(const conlib::KeyEvent& key);
    bool read_input(std::chrono::milliseconds timeout, std::optional<conlib::KeyEvent>* alone = nullptr);
    bool read_byte(std::uint8_t& byte, std::chrono::milliseconds timeout);
    bool input_waiting();
    Clock::time_point arrival_time(std::uint8_t byte);

    terminal::TerminalIo& io_;
    input::KeyDecoder decoder_;
    std::deque<conlib::KeyEvent> keys_;
    bool read_by_wait_ = false;  // the last wait read what the terminal had
    int counted_waiting_ = 0;    // bytes the terminal said it had, less those read since
    Clock::time_point last_arrival_{};
    bool answers_owed_ = false;    // asked for, and not in when the wait ended
    conlib::IoError failure_ = 0;  // the read that failed: the terminal is gone
};

}  // namespace platform::posix
