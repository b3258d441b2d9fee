// The terminal device's screen side: the console's cursor as the library set it, the
// window, and the bytes of the push under way, which go out in one write when the
// push puts the cursor in its place or before the device looks at the input.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "conlib/device.hpp"
#include "platform/unix/output/cursor_planner.hpp"
#include "platform/unix/output/text_encoding.hpp"
#include "platform/unix/terminal/terminal_io.hpp"

namespace platform::posix {

class DeviceScreen {
public:
    // `io` outlives the screen; the window is the terminal's size now.
    DeviceScreen(terminal::TerminalIo& io, output::TerminalControls controls, std::string_view charset);

    [[nodiscard]] conlib::Rect window() const { return window_; }
    [[nodiscard]] conlib::Coord cursor() const { return cursor_; }

    // Takes the terminal's size again, after a resize.
    void measure_window();
    // The terminal's cursor is known to stand at `at`; the console's is put there too.
    void start_at(conlib::Coord at);
    // Where the cursor is not known: its row is taken as the bottom row. Every later
    // move is relative, so the text still lines up wherever the cursor really is.
    void start_afresh();

    // Bytes of the device's own (its queries) sent with the push under way.
    void send(std::string_view bytes) { pending_ += bytes; }
    // Draws `bytes` from `at` along one row, each through the glyph table.
    void draw(conlib::Coord at, std::span<const std::uint8_t> bytes);
    // The terminal's own scroll, at its bottom row.
    void scroll() { planner_.scroll(pending_); }
    // Every push ends here, so this is where its bytes go out.
    conlib::IoError move_cursor(conlib::Coord at);
    // Writes what the push under way holds.
    conlib::IoError flush();

private:
    terminal::TerminalIo& io_;
    conlib::Rect window_;
    output::CursorPlanner planner_;
    const output::GlyphTable glyphs_;
    conlib::Coord cursor_{};  // the console's cursor, as the library set it
    std::string pending_;     // bytes of the push under way, not written yet
    std::vector<std::string_view> cells_;
};

}  // namespace platform::posix
