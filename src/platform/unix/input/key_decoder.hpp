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

namespace platform::posix::input {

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

    // Whether the terminal had more bytes ready behind those read. ESC and the next
    // byte are Alt with that key only when they came together. An ESC that came alone
    // is the Esc key, unless a slow link split a key's sequence after it: followed
    // within the delay by `[` or `O` and the rest of a sequence the decoder knows, it
    // is that key; followed by anything else, it is Esc and then the keys typed.
    enum class More : std::uint8_t { none_waiting, waiting };
    // A sequence cut after its ESC holds no more bytes than this before it is taken
    // as Esc and the keys typed.
    static constexpr std::size_t longest_split_sequence = 32;

    explicit KeyDecoder(InputCharset charset = {});

    void feed(std::span<const std::uint8_t> bytes, Clock::time_point now, More more = More::none_waiting);

    // Under the kitty keyboard protocol every key is a report, Esc too (`CSI 27 u`):
    // an ESC is always the start of a report, whose rest is awaited however late it
    // comes; what is still open when the next ESC comes is dropped.
    void keys_come_as_reports(bool reports) { keys_are_reports_ = reports; }

    // Once bytes that could begin a longer sequence have waited `settle_delay`, they
    // are taken as they stand: a lone ESC is the Esc key; ESC and the byte that opens a
    // sequence, with nothing after it, is Alt with that key (ESC [ is Alt+[); anything
    // longer left open, a control string included, is dropped, and what comes next is
    // read afresh. A sequence begun by an ESC that came alone is Esc and the keys
    // typed after it. Under the kitty protocol only text waits for its rest.
    void settle(Clock::time_point now);
    // When the bytes held back will be settled; none when nothing is held back.
    [[nodiscard]] std::optional<Clock::time_point> settle_time() const;
    // Whether bytes of a sequence or a character are held back, awaiting the rest.
    [[nodiscard]] bool holds_bytes() const { return state_ != State::ground; }

    // The key that `byte` is alone, when it opens nothing and nothing is held back or
    // waiting to be taken: the bytes of a paste go this way, not through the queue.
    // None for any other byte, which is to be fed.
    [[nodiscard]] std::optional<conlib::KeyEvent> key_alone(std::uint8_t byte) const;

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
    bool take_in_state(std::uint8_t byte);
    void take_character(std::uint8_t byte);
    void take_after_escape(std::uint8_t byte);
    bool take_in_control_sequence(std::uint8_t byte);
    bool take_in_control_string(std::uint8_t byte);
    bool take_in_utf8(std::uint8_t byte);
    // Drops what is open; the byte that cut it is taken again.
    bool cut();
    void emit_key(conlib::KeyEvent key);
    void finish(std::optional<Decoded> item);
    // The sequence begun by an ESC that came alone is no key: Esc, then the keys typed.
    void give_up_split_sequence();
    [[nodiscard]] bool awaits_a_report() const;

    InputCharset charset_;
    State state_ = State::ground;
    bool alt_ = false;  // an ESC came before the open sequence: Alt was held
    std::string parameters_;
    bool has_intermediates_ = false;
    bool unreadable_ = false;  // too long, or out of order: dropped at its final byte
    // The open sequence began with an ESC that came alone: the bytes after it, which
    // are typed keys unless they make a key's sequence.
    bool split_ = false;
    std::string split_bytes_;
    bool keys_are_reports_ = false;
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

}  // namespace platform::posix::input
