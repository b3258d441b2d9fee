// The questions the console asks a terminal and what its answers mean, with no I/O
// of its own: the device sends `queries()`, feeds every decoded item through
// `take()` until `complete()` or the wait is over, and reads the results.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

#include "conlib/device.hpp"
#include "platform/unix/input/decoded.hpp"

namespace platform::posix::terminal {

class TerminalQueries {
public:
    enum class Asking : std::uint8_t {
        startup,       // the cursor position and whether the kitty protocol is there
        cursor_again,  // the cursor position alone, after a resize or a continue
    };

    // Long enough for a terminal at the far end of a slow link; a terminal that
    // answers at all answers the device attributes last, which ends the wait at once.
    static constexpr std::chrono::milliseconds answer_wait{1000};

    explicit TerminalQueries(Asking asking);

    [[nodiscard]] Asking asking() const { return asking_; }

    // Sent in one write; the device attributes come last, as the end marker.
    [[nodiscard]] std::string_view queries() const;

    // Takes `item` if it is an answer: true when it was one (used, or dropped as
    // late or unasked), false when it is a key, which the caller keeps.
    bool take(const input::Decoded& item);

    // Every answer is in: the device attributes have come.
    [[nodiscard]] bool complete() const { return complete_; }

    // The cursor as the terminal reported it, 0-based; none when no answer came in
    // time: the terminal answers nothing, or not before the wait ended.
    [[nodiscard]] std::optional<conlib::Coord> cursor() const { return cursor_; }

    // The terminal answered the kitty keyboard flags query before the end marker.
    [[nodiscard]] bool kitty_keyboard() const { return kitty_keyboard_; }

private:
    Asking asking_;
    bool complete_ = false;
    std::optional<conlib::Coord> cursor_;
    bool kitty_keyboard_ = false;
};

}  // namespace platform::posix::terminal
