// The bytes that take a terminal's cursor where the console wants it, on a terminal
// that takes escape sequences and on a dumb one, judged by what a terminal (libvterm)
// does with them: where its cursor ends, what its screen shows, and how many bytes it
// took, so that any plan that does the same in as few bytes passes.
#include "platform/unix/output/cursor_planner.hpp"

#include <gtest/gtest.h>
#include <vterm.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "printers.hpp"

namespace {

using conlib::Coord;
using platform::posix::output::CursorPlanner;
using platform::posix::output::TerminalControls;
using testing_support::PrintTo;

constexpr conlib::Rect kWindow{0, 0, 9, 4};  // 10 columns, 5 rows

// A terminal of the window's size, as libvterm keeps it.
class Screen {
public:
    Screen() : terminal_(vterm_new(kWindow.bottom + 1, kWindow.right + 1))
    {
        vterm_set_utf8(terminal_, 1);
        vterm_screen_reset(vterm_obtain_screen(terminal_), 1);
    }
    ~Screen() { vterm_free(terminal_); }
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    void feed(std::string_view bytes) { vterm_input_write(terminal_, bytes.data(), bytes.size()); }

    [[nodiscard]] Coord cursor() const
    {
        VTermPos at{};
        vterm_state_get_cursorpos(vterm_obtain_state(terminal_), &at);
        return {at.col, at.row};
    }

    // One row's text, trailing blanks removed.
    [[nodiscard]] std::string row(int y) const
    {
        std::string text(64, '\0');
        const VTermRect rect{y, y + 1, 0, kWindow.right + 1};
        text.resize(vterm_screen_get_text(vterm_obtain_screen(terminal_), text.data(), text.size(), rect));
        text.erase(text.find_last_not_of(' ') + 1);
        return text;
    }

private:
    VTerm* terminal_;
};

// Only CR, LF, BS and printable characters: what a dumb terminal takes.
bool plain(std::string_view bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) {
        return c == '\r' || c == '\n' || c == '\b' || static_cast<unsigned char>(c) >= 0x20;
    });
}

// The planner, and a terminal that has been sent every byte it planned.
struct Planned {
    explicit Planned(TerminalControls controls) : planner(controls, kWindow) {}

    void start_at(Coord at)
    {
        // Where the planner is told the cursor stands, the terminal's cursor is put.
        screen.feed("\x1b[" + std::to_string(at.y + 1) + ";" + std::to_string(at.x + 1) + "H");
        planner.start_at(at);
    }

    // The bytes of one step, sent to the terminal too.
    template <typename Step>
    std::string plan(Step&& step)
    {
        std::string bytes;
        step(bytes);
        screen.feed(bytes);
        return bytes;
    }

    CursorPlanner planner;
    Screen screen;
};

struct MoveCase {
    const char* name;
    TerminalControls controls;
    Coord start;
    std::string drawn;  // drawn from the start of the start's row first, then the move back to `start`
    Coord target;
    std::size_t most_bytes;  // what the shortest way takes
    Coord end;               // the target, unless the terminal cannot go there
};

// Views into `text`, which must outlive them.
std::vector<std::string_view> cells_of(const std::string& text)
{
    std::vector<std::string_view> cells;
    for (std::size_t i = 0; i < text.size(); ++i) {
        cells.emplace_back(text.data() + i, 1);
    }
    return cells;
}

class Moves : public testing::TestWithParam<MoveCase> {};

TEST_P(Moves, TakeTheTerminalsCursorThereTheShortestWay)
{
    const MoveCase& c = GetParam();
    Planned planned(c.controls);
    planned.start_at({0, c.start.y});
    const std::vector<std::string_view> cells = cells_of(c.drawn);
    if (!cells.empty()) {
        planned.plan([&](std::string& bytes) { planned.planner.draw(bytes, {0, c.start.y}, cells); });
    }
    planned.plan([&](std::string& bytes) { planned.planner.move_to(bytes, c.start); });
    ASSERT_EQ(planned.planner.position(), c.start);
    ASSERT_EQ(planned.screen.cursor(), c.start);

    const std::string bytes = planned.plan([&](std::string& out) { planned.planner.move_to(out, c.target); });
    EXPECT_EQ(planned.planner.position(), c.end);
    EXPECT_EQ(planned.screen.cursor(), c.end);
    EXPECT_EQ(planned.screen.row(c.start.y), c.drawn) << "the move changed what the row shows";
    EXPECT_LE(bytes.size(), c.most_bytes) << testing::PrintToString(bytes);
    if (c.controls == TerminalControls::dumb) {
        EXPECT_TRUE(plain(bytes)) << testing::PrintToString(bytes);
    }
}

constexpr auto kAnsi = TerminalControls::ansi;
constexpr auto kDumb = TerminalControls::dumb;

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    CursorPlanner, Moves,
    testing::Values(
        MoveCase{"NowhereToGo", kAnsi, {3, 1}, "", {3, 1}, 0, {3, 1}},
        MoveCase{"OneLeft", kAnsi, {5, 1}, "", {4, 1}, 1, {4, 1}},                        // BS
        MoveCase{"ThreeLeft", kAnsi, {5, 1}, "", {2, 1}, 3, {2, 1}},                      // BS BS BS
        MoveCase{"FarLeft", kAnsi, {8, 1}, "", {3, 1}, 4, {3, 1}},                        // CSI 5 D
        MoveCase{"ToTheLeftEdge", kAnsi, {8, 1}, "", {0, 1}, 1, {0, 1}},                  // CR
        MoveCase{"FarLeftNearTheEdge", kAnsi, {9, 1}, "abcdefghi", {1, 1}, 2, {1, 1}},    // CR a
        MoveCase{"RightOverUnknownCells", kAnsi, {1, 1}, "", {2, 1}, 3, {2, 1}},          // CSI C
        MoveCase{"RightOverKnownCells", kAnsi, {1, 3}, "abcdefg", {3, 3}, 2, {3, 3}},     // b c
        MoveCase{"FarRightOverKnownCells", kAnsi, {0, 3}, "abcdefg", {6, 3}, 4, {6, 3}},  // CSI 6 C
        MoveCase{"Up", kAnsi, {2, 3}, "", {2, 1}, 4, {2, 1}},                             // CSI 2 A
        MoveCase{"Down", kAnsi, {4, 1}, "", {4, 3}, 7, {4, 3}},                           // CR LF LF CSI 4 C
        MoveCase{"DownToTheLeftEdge", kAnsi, {0, 1}, "", {0, 2}, 1, {0, 2}},              // LF
        MoveCase{"DumbRightRedrawsWhatWasDrawn", kDumb, {1, 2}, "abcd", {4, 2}, 3, {4, 2}},
        MoveCase{"DumbRightOverNothingDrawnWritesSpaces", kDumb, {0, 2}, "", {2, 2}, 2, {2, 2}},
        MoveCase{"DumbLeftIsBackspaces", kDumb, {8, 2}, "", {3, 2}, 5, {3, 2}},
        MoveCase{"DumbLeftGoesBackToTheEdgeWhenShorter", kDumb, {8, 2}, "abcdefgh", {1, 2}, 2, {1, 2}},
        MoveCase{"DumbCannotGoUp", kDumb, {2, 3}, "", {2, 1}, 0, {2, 3}},
        MoveCase{"DumbDownIsALineFeed", kDumb, {3, 1}, "", {1, 2}, 3, {1, 2}}),
    testing_support::case_name);
// clang-format on

// The terminal holds the wrap after the last column: the next move starts from the
// left edge of the same row, and leaves no empty row behind.
TEST(CursorPlanner, AfterTheLastColumnTheNextRowIsTheOneBelow)
{
    for (const TerminalControls controls : {kAnsi, kDumb}) {
        Planned planned(controls);
        planned.start_at({0, 1});
        const std::string digits = "0123456789";
        const std::vector<std::string_view> cells = cells_of(digits);
        planned.plan([&](std::string& bytes) { planned.planner.draw(bytes, {0, 1}, cells); });
        EXPECT_EQ(planned.planner.position(), (Coord{9, 1}));
        planned.plan([&](std::string& bytes) { planned.planner.move_to(bytes, {0, 2}); });
        EXPECT_EQ(planned.screen.cursor(), (Coord{0, 2}));
        EXPECT_EQ(planned.planner.position(), (Coord{0, 2}));
        EXPECT_EQ(planned.screen.row(1), "0123456789");
        EXPECT_EQ(planned.screen.row(2), "");
    }
}

// From anywhere, a scroll goes down to the bottom row and moves the screen up one row
// from there; once there, it takes one line feed.
TEST(CursorPlanner, ScrollingMovesTheScreenUpOneRow)
{
    Planned planned(kAnsi);
    const std::string top = "top";
    const std::string bottom = "bottom";
    planned.start_at({0, 0});
    planned.plan([&](std::string& bytes) { planned.planner.draw(bytes, {0, 0}, cells_of(top)); });
    planned.start_at({0, 4});
    planned.plan([&](std::string& bytes) { planned.planner.draw(bytes, {0, 4}, cells_of(bottom)); });
    planned.start_at({3, 2});
    planned.plan([&](std::string& bytes) { planned.planner.scroll(bytes); });
    EXPECT_EQ(planned.screen.row(0), "");
    EXPECT_EQ(planned.screen.row(3), "bottom");
    EXPECT_EQ(planned.screen.row(4), "");
    EXPECT_EQ(planned.planner.position(), (Coord{0, kWindow.bottom}));
    EXPECT_EQ(planned.screen.cursor(), (Coord{0, kWindow.bottom}));
    const std::string bytes = planned.plan([&](std::string& out) { planned.planner.scroll(out); });
    EXPECT_EQ(planned.screen.row(2), "bottom");
    EXPECT_EQ(planned.screen.cursor(), (Coord{0, kWindow.bottom}));
    EXPECT_EQ(bytes.size(), 1u);  // LF
}

// Multi-byte glyphs count as one cell each, and a redraw costs what they cost: over
// two three-byte glyphs a move is shorter.
TEST(CursorPlanner, RedrawingCountsBytesNotCells)
{
    Planned planned(kAnsi);
    planned.start_at({0, 0});
    const std::vector<std::string_view> cells = {"\u263a", "\u263b", "\u2665", "x"};
    planned.plan([&](std::string& bytes) { planned.planner.draw(bytes, {0, 0}, cells); });
    EXPECT_EQ(planned.planner.position(), (Coord{4, 0}));
    planned.plan([&](std::string& bytes) { planned.planner.move_to(bytes, {1, 0}); });
    const std::string bytes = planned.plan([&](std::string& out) { planned.planner.move_to(out, {3, 0}); });
    EXPECT_EQ(planned.screen.cursor(), (Coord{3, 0}));
    EXPECT_EQ(planned.screen.row(0), "\u263a\u263b\u2665x");
    EXPECT_LE(bytes.size(), 4u);  // CSI 2 C, not the 6 bytes of the two glyphs
}

}  // namespace
