#include "platform/unix/terminal/terminal_queries.hpp"

#include <variant>

namespace platform::posix::terminal {
namespace {

// The cursor position, the kitty keyboard flags, then the device attributes.
constexpr std::string_view kStartupQueries = "\x1b[6n\x1b[?u\x1b[c";
constexpr std::string_view kCursorQueries = "\x1b[6n\x1b[c";

}  // namespace

TerminalQueries::TerminalQueries(Asking asking) : asking_(asking) {}

std::string_view TerminalQueries::queries() const
{
    return asking_ == Asking::startup ? kStartupQueries : kCursorQueries;
}

bool TerminalQueries::take(const input::Decoded& item)
{
    if (std::holds_alternative<conlib::KeyEvent>(item)) {
        return false;
    }
    // Whatever comes after the end marker answers an earlier question, or none.
    if (complete_) {
        return true;
    }
    if (const auto* report = std::get_if<input::CursorReport>(&item)) {
        if (!cursor_) {
            cursor_ = conlib::Coord{report->column - 1, report->row - 1};
        }
    } else if (std::holds_alternative<input::KeyboardFlagsReport>(item)) {
        kitty_keyboard_ = asking_ == Asking::startup;
    } else {
        complete_ = true;
    }
    return true;
}

}  // namespace platform::posix::terminal
