// Bytes typed at a Unix terminal turned into key records, with no I/O of its own: the
// caller feeds what it read, says what time it is, and takes what was decoded.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "conlib/device.hpp"

namespace platform::terminal {

// The terminal's answers to the queries sent at start-up.
struct CursorReport {
    int row = 0;  // 1-based, as the terminal counts
    int column = 0;
    friend bool operator==(const CursorReport&, const CursorReport&) = default;
};
struct KeyboardFlagsReport {
    unsigned flags = 0;
    friend bool operator==(const KeyboardFlagsReport&, const KeyboardFlagsReport&) = default;
};
struct DeviceAttributesReport {
    friend bool operator==(const DeviceAttributesReport&, const DeviceAttributesReport&) = default;
};

using Decoded = std::variant<conlib::KeyEvent, CursorReport, KeyboardFlagsReport, DeviceAttributesReport>;

// How typed bytes from 0x80 up are read: UTF-8, or one byte per character through
// a table (the locale's single-byte character set; 0 where a byte means nothing).
struct InputCharset {
    bool utf8 = true;
    std::array<char32_t, 128> high_half{};
};

class KeyDecoder {
public:
    using Clock = std::chrono::steady_clock;
    // How long a lone Esc (or any start of a sequence) waits for the rest.
    static constexpr std::chrono::milliseconds settle_delay{100};

    explicit KeyDecoder(InputCharset charset = {});

    void feed(std::span<const std::uint8_t> bytes, Clock::time_point now);

    // Once bytes that could begin a longer sequence have waited `settle_delay`, they
    // are taken as they stand: a lone Esc is the Esc key, a cut sequence is dropped.
    void settle(Clock::time_point now);
    // When the bytes held back will be settled; none when nothing is held back.
    [[nodiscard]] std::optional<Clock::time_point> settle_time() const;

    // The next key record or terminal answer, in the order the bytes came.
    std::optional<Decoded> next();

    // While the answer to the cursor position query is awaited, `CSI row;col R` is
    // that answer; afterwards it is a key (F3 with modifiers) when its row is 1.
    void expect_cursor_report(bool expected) { cursor_report_expected_ = expected; }

private:
    void decode(bool settled);

    InputCharset charset_;
    std::vector<std::uint8_t> pending_;
    bool discarding_sequence_ = false;
    Clock::time_point last_byte_{};
    std::deque<Decoded> decoded_;
    bool cursor_report_expected_ = false;
};

}  // namespace platform::terminal
