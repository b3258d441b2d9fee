/*
 * Drawing and cursor moves become terminal bytes that gather in one pending buffer, and a flush
 * hands them over in a single write. The planner chooses those bytes, so each new window or start
 * position has to reach it as well.
 */
#include "platform/unix/device_screen.hpp"

#include <sys/ioctl.h>

namespace platform::posix {
namespace {

conlib::Rect terminal_window(int in, int out)
{
    winsize size{};
    if ((::ioctl(out, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) &&
        (::ioctl(in, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0)) {
        size.ws_col = 80;
        size.ws_row = 24;
    }
    // Edges are inclusive: 80 columns by 24 rows give right 79 and bottom 23.
    return {0, 0, size.ws_col - 1, size.ws_row - 1};
}

}  // namespace

DeviceScreen::DeviceScreen(terminal::TerminalIo& io, output::TerminalControls controls,
                           std::string_view charset)
    : io_(io),
      window_(terminal_window(io.input(), io.output())),
      planner_(controls, window_),
      glyphs_(charset)
{
}

void DeviceScreen::measure_window()
{
    window_ = terminal_window(io_.input(), io_.output());
    planner_.set_window(window_);
}

void DeviceScreen::start_at(conlib::Coord at)
{
    planner_.start_at(at);
    cursor_ = planner_.position();
}

void DeviceScreen::start_afresh()
{
    // The carriage return makes the column certain; only the row remains assumed.
    pending_ += '\r';
    start_at({window_.left, window_.bottom});
}

void DeviceScreen::draw(conlib::Coord at, std::span<const std::uint8_t> bytes)
{
    cells_.clear();
    for (const std::uint8_t byte : bytes) {
        cells_.emplace_back(glyphs_[byte]);
    }
    planner_.draw(pending_, at, cells_);
}

conlib::IoError DeviceScreen::move_cursor(conlib::Coord at)
{
    cursor_ = at;
    planner_.move_to(pending_, cursor_);
    return flush();
}

conlib::IoError DeviceScreen::flush()
{
    if (pending_.empty()) {
        return 0;
    }
    const conlib::IoError error = io_.write(pending_);
    // Emptied even after a failed write, so the next push does not repeat these bytes.
    pending_.clear();
    return error;
}

}  // namespace platform::posix
