// The bytes that take a terminal's cursor where the console wants it, on a terminal
// that takes escape sequences and on a dumb one.
#include "platform/unix/cursor_planner.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "printers.hpp"

namespace {

using conlib::Coord;
using platform::terminal::CursorPlanner;
using platform::terminal::TerminalKind;
using testing_support::PrintTo;

// The edges are inclusive, so right = 9 gives columns 0 to 9 and bottom = 4 is the last row, the
// one where a line feed scrolls.
constexpr conlib::Rect kWindow{0, 0, 9, 4};  // 10 columns, 5 rows

// One starting situation and the exact bytes that a single move from it must give. `end` stands
// apart from `target` because a dumb terminal cannot go up: in that case the cursor stays where it
// was and no byte is written.
struct MoveCase {
    const char* name;
    TerminalKind kind;
    Coord start;
    std::string drawn;  // drawn from the start of the start's row first, then the move back to `start`
    Coord target;
    std::string bytes;
    Coord end;
};

// Makes one cell of each byte, so it suits ASCII text only. The views point into `text`, which
// must outlive their use; a temporary passed inside a draw call lives just long enough.
std::vector<std::string_view> cells_of(const std::string& text)
{
    std::vector<std::string_view> cells;
    for (std::size_t i = 0; i < text.size(); ++i) {
        cells.emplace_back(text.data() + i, 1);
    }
    return cells;
}

class Moves : public testing::TestWithParam<MoveCase> {};

TEST_P(Moves, TakeTheShortestWayTheTerminalUnderstands)
{
    const MoveCase& c = GetParam();
    CursorPlanner planner(c.kind, kWindow);
    // Starts at column 0 because the drawing begins there; the cells drawn are what the planner
    // may later redraw to go right.
    planner.start_at({0, c.start.y});
    std::string ignored;
    if (!c.drawn.empty()) {
        planner.draw(ignored, {0, c.start.y}, cells_of(c.drawn));
    }
    // Brings the cursor back to `start` and drops the bytes. The assertion after it stops a case
    // whose setup did not arrive, since its byte comparison would mean nothing.
    planner.move_to(ignored, c.start);
    ASSERT_EQ(planner.position(), c.start);

    // A fresh string, so that the setup's output stays out of the comparison.
    std::string bytes;
    planner.move_to(bytes, c.target);
    EXPECT_EQ(bytes, c.bytes);
    EXPECT_EQ(planner.position(), c.end);
}

constexpr auto kAnsi = TerminalKind::ansi;
constexpr auto kDumb = TerminalKind::dumb;

// The expected bytes follow from length. Three columns left are 3 backspaces against the 4 bytes
// of `\x1b[3D`, but five columns are 5 against 4, so the sequence wins. From column 9 to 1, `\r`
// and the known `a` take only 2. To the right, redrawing `bc` costs 2 bytes against 4, while six
// known cells cost 6 against the 4 of `\x1b[6C`.
INSTANTIATE_TEST_SUITE_P(
    CursorPlanner, Moves,
    testing::Values(
        MoveCase{"NowhereToGo", kAnsi, {3, 1}, "", {3, 1}, "", {3, 1}},
        MoveCase{"OneLeftIsABackspace", kAnsi, {5, 1}, "", {4, 1}, "\b", {4, 1}},
        MoveCase{"ThreeLeftAreBackspaces", kAnsi, {5, 1}, "", {2, 1}, "\b\b\b", {2, 1}},
        MoveCase{"FarLeftIsOneMove", kAnsi, {8, 1}, "", {3, 1}, "\x1b[5D", {3, 1}},
        MoveCase{"ToTheLeftEdgeIsACarriageReturn", kAnsi, {8, 1}, "", {0, 1}, "\r", {0, 1}},
        MoveCase{"FarLeftNearTheEdgeGoesBackToIt", kAnsi, {9, 1}, "abcdefghi", {1, 1}, "\ra", {1, 1}},
        MoveCase{"RightOverUnknownCellsIsAMove", kAnsi, {1, 1}, "", {2, 1}, "\x1b[C", {2, 1}},
        MoveCase{"RightOverKnownCellsRedrawsThem", kAnsi, {1, 3}, "abcdefg", {3, 3}, "bc", {3, 3}},
        MoveCase{"FarRightOverKnownCellsIsAMove", kAnsi, {0, 3}, "abcdefg", {6, 3}, "\x1b[6C", {6, 3}},
        MoveCase{"UpIsAMove", kAnsi, {2, 3}, "", {2, 1}, "\x1b[2A", {2, 1}},
        MoveCase{"DownIsALineFeedFromTheLeftEdge", kAnsi, {4, 1}, "", {4, 3}, "\r\n\n\x1b[4C", {4, 3}},
        MoveCase{"DownToTheLeftEdge", kAnsi, {0, 1}, "", {0, 2}, "\n", {0, 2}},
        MoveCase{"DumbRightRedrawsWhatWasDrawn", kDumb, {1, 2}, "abcd", {4, 2}, "bcd", {4, 2}},
        MoveCase{"DumbRightOverNothingDrawnWritesSpaces", kDumb, {0, 2}, "", {2, 2}, "  ", {2, 2}},
        MoveCase{"DumbLeftIsBackspaces", kDumb, {8, 2}, "", {3, 2}, "\b\b\b\b\b", {3, 2}},
        MoveCase{"DumbLeftGoesBackToTheEdgeWhenShorter", kDumb, {8, 2}, "abcdefgh", {1, 2}, "\ra", {1, 2}},
        MoveCase{"DumbCannotGoUp", kDumb, {2, 3}, "", {2, 1}, "", {2, 3}},
        MoveCase{"DumbDownIsALineFeed", kDumb, {3, 1}, "", {1, 2}, "\r\n ", {1, 2}}),
    testing_support::case_name);

// The terminal holds the wrap after the last column: the next move starts from the
// left edge of the same row.
TEST(CursorPlanner, AfterTheLastColumnTheWrapIsResolvedByACarriageReturn)
{
    // Both kinds must give the same bytes, as the way down needs only CR and LF.
    for (const TerminalKind kind : {kAnsi, kDumb}) {
        CursorPlanner planner(kind, kWindow);
        planner.start_at({0, 1});
        std::string bytes;
        // Ten glyphs fill the row, yet the position stays at column 9 and does not become 10 or
        // the next row.
        planner.draw(bytes, {0, 1}, cells_of("0123456789"));
        EXPECT_EQ(planner.position(), (Coord{9, 1}));
        // `bytes` is not cleared, so the check covers the drawing and the move together.
        planner.move_to(bytes, {0, 2});
        EXPECT_EQ(bytes, "0123456789\r\n");
        EXPECT_EQ(planner.position(), (Coord{0, 2}));
    }
}

TEST(CursorPlanner, ScrollingIsALineFeedOnTheBottomRow)
{
    CursorPlanner planner(kAnsi, kWindow);
    planner.start_at({3, 2});
    std::string bytes;
    // From row 2, the carriage return goes to column 0, two line feeds reach row 4 and the third
    // one scrolls.
    planner.scroll(bytes);
    EXPECT_EQ(bytes, "\r\n\n\n");
    EXPECT_EQ(planner.position(), (Coord{0, kWindow.bottom}));
    // The cursor is now at the left edge of the bottom row, so the second scroll needs a line feed
    // alone.
    bytes.clear();
    planner.scroll(bytes);
    EXPECT_EQ(bytes, "\n");
}

// Multi-byte glyphs count as one cell each, and a redraw costs what they cost.
TEST(CursorPlanner, RedrawingCountsBytesNotCells)
{
    CursorPlanner planner(kAnsi, kWindow);
    planner.start_at({0, 0});
    std::string bytes;
    // The three symbols take 3 bytes each in UTF-8 and `x` takes 1: 10 bytes, but 4 cells.
    const std::vector<std::string_view> cells = {"\u263a", "\u263b", "\u2665", "x"};
    planner.draw(bytes, {0, 0}, cells);
    EXPECT_EQ(planner.position(), (Coord{4, 0}));
    bytes.clear();
    planner.move_to(bytes, {1, 0});
    // The two cells crossed, at columns 1 and 2, would cost 6 bytes to redraw, so the 4-byte
    // sequence is shorter. Counted as cells they would seem to cost 2, and the redraw would be
    // chosen.
    planner.move_to(bytes, {3, 0});
    EXPECT_EQ(bytes, "\b\b\b\x1b[2C");
}

}  // namespace
