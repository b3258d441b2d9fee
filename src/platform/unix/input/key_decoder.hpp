// Bytes typed at a Unix terminal turned into key records, with no I/O of its own: the
// caller feeds what it read, says what time it is, and takes what was decoded.
//
// The bytes are read by the structure of ECMA-48 escape sequences, one byte at a time:
// CSI is ESC [, parameter bytes 0x30-0x3F, intermediate bytes 0x20-0x2F and one final
// byte 0x40-0x7E; SS3 (ESC O) takes one byte; DCS, OSC, APC, PM and SOS (ESC P, ], _,
// ^, X) run to ST (ESC \), an OSC also to BEL, and are never typed. A C0 control, DEL
// or a byte from 0x80 up inside a sequence cuts it: what came before is dropped, and
// that byte is read afresh, so no key that follows a broken sequence is lost.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>

#include "conlib/keys.hpp"
#include "platform/unix/input/decoded.hpp"

namespace platform::terminal {

// How typed bytes from 0x80 up are read: UTF-8, or one byte per character through
// a table (the locale's single-byte character set; 0 where a byte means nothing).
struct InputCharset {
    bool utf8 = true;
    std::array<char32_t, 128> high_half{};
};

class KeyDecoder {
public:
    using Clock = std::chrono::steady_clock;
    // How long the start of a sequence (an ESC read with more waiting behind it) waits
    // for the rest.
    static constexpr std::chrono::milliseconds settle_delay{100};

    // Whether the terminal had more bytes ready behind those read. A terminal writes
    // each key's sequence whole, so an ESC that ends what was read, with nothing behind
    // it, is the Esc key at once; ESC and the next byte are Alt with that key only when
    // they came together.
    enum class More : std::uint8_t { none_waiting, waiting };

    explicit KeyDecoder(InputCharset charset = {});

    void feed(std::span<const std::uint8_t> bytes, Clock::time_point now, More more = More::none_waiting);

    // Once bytes that could begin a longer sequence have waited `settle_delay`, they
    // are taken as they stand: a lone ESC is the Esc key; ESC and the byte that opens a
    // sequence, with nothing after it, is Alt with that key (ESC [ is Alt+[); anything
    // longer left open, a control string included, is dropped, and what comes next is
    // read afresh.
    void settle(Clock::time_point now);
    // When the bytes held back will be settled; none when nothing is held back.
    [[nodiscard]] std::optional<Clock::time_point> settle_time() const;

    // The next key record or terminal answer, in the order the bytes came.
    std::optional<Decoded> next();
    [[nodiscard]] bool has_next() const { return !decoded_.empty(); }

    // While the answer to the cursor position query is awaited, `CSI row;col R` is
    // that answer; afterwards it is a key (F3 with modifiers) when its row is 1.
    void expect_cursor_report(bool expected) { cursor_report_expected_ = expected; }

private:
    enum class State : std::uint8_t {
        ground,
        escape,              // after ESC (after ESC ESC when alt_)
        control_sequence,    // after CSI
        linux_function_key,  // after CSI [
        single_shift,        // after SS3
        control_string,      // inside DCS, OSC, APC, PM or SOS
        string_escape,       // after ESC inside a control string
        utf8,                // inside a character of several bytes
    };

    // False when the byte ended what was open and must be taken again.
    bool take(std::uint8_t byte);
    void take_character(std::uint8_t byte);
    void take_after_escape(std::uint8_t byte);
    bool take_in_control_sequence(std::uint8_t byte);
    bool take_in_control_string(std::uint8_t byte);
    bool take_in_utf8(std::uint8_t byte);
    // Drops what is open; the byte that cut it is taken again.
    bool cut();
    void emit_key(conlib::KeyEvent key);
    void finish(std::optional<Decoded> item);

    InputCharset charset_;
    State state_ = State::ground;
    bool alt_ = false;  // an ESC came before the open sequence: Alt was held
    std::string parameters_;
    bool has_intermediates_ = false;
    bool unreadable_ = false;  // too long, or out of order: dropped at its final byte
    std::uint8_t string_introducer_ = 0;
    bool string_empty_ = true;
    std::uint8_t utf8_lead_ = 0;
    std::size_t utf8_length_ = 0;
    std::size_t utf8_taken_ = 0;
    char32_t code_point_ = 0;
    Clock::time_point last_byte_{};
    std::deque<Decoded> decoded_;
    bool cursor_report_expected_ = false;
};

}  // namespace platform::terminal
