/*
 * Checks what a conlib::ScreenSession does to a console when bytes are written to it, using a
 * console kept in memory whose cells can be read back. The fixture marks the cells outside and
 * inside a small window differently, so that a stray write shows up. A typical test draws earlier
 * rows, places the cursor, writes, then compares the window's rows and the cursor in window
 * coordinates. The tests at the end build consoles of their own for long output, for the switch of
 * code page around each write and for calls that fail part way.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conlib/screen_session.hpp"
#include "memory_console.hpp"
#include "printers.hpp"

namespace {

using conlib::Coord;
using conlib::Rect;
using testing_support::MemoryConsole;
using testing_support::PrintTo;

// The three attributes differ, so a cell's attribute tells whether the session drew it, the test
// painted it or it lies outside the window.
constexpr conlib::Attribute kStartup = 0x1E;
constexpr conlib::Attribute kOutside = 0x4F;  // cells around the window
constexpr conlib::Attribute kEarlier = 0x70;  // window cells from before the run

// A window of 5 columns and 3 rows that does not start at the buffer's top-left,
// inside a buffer that is larger on every side.
constexpr Rect kWindow{5, 10, 9, 12};
// Both edges of the window belong to it: columns 5 to 9 are 9 - 5 + 1 = 5, rows 10 to 12 are 3.
constexpr int kWidth = 5;

// Copies by length, so zero bytes are kept and \xE9 arrives as the byte 0xE9.
std::vector<std::uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

class ScreenOutputTest : public testing::Test {
protected:
    ScreenOutputTest()
    {
        // The whole buffer is painted first and the window over it. This runs after `session` is
        // built, so the session starts with the console's attribute from the setup.
        console.paint({0, 0, 19, 19}, '#', kOutside);
        console.paint(kWindow, ' ', kEarlier);
    }

    // A short row leaves the cells to its right as they were. Nothing is clipped here, so the rows
    // must fit the window.
    void draw_before(const std::vector<std::string>& rows)
    {
        for (std::size_t y = 0; y < rows.size(); ++y) {
            for (std::size_t x = 0; x < rows[y].size(); ++x) {
                const int cx = kWindow.left + static_cast<int>(x);
                const int cy = kWindow.top + static_cast<int>(y);
                console.paint({cx, cy, cx, cy}, static_cast<std::uint8_t>(rows[y][x]), kEarlier);
            }
        }
    }

    // Takes window coordinates and may place the cursor outside the window on purpose: {5, 0}
    // becomes column 10, one past the right edge. An ASSERT that fails here ends this helper, not
    // the test that called it.
    void place_cursor(Coord in_window)
    {
        ASSERT_EQ(console.set_cursor({kWindow.left + in_window.x, kWindow.top + in_window.y}), 0);
    }

    conlib::IoError write(const std::string& text) { return session.write(bytes_of(text)); }

    // Each row comes back at the full width, so expected rows need their blanks: "ab" is compared
    // as "ab   ".
    std::vector<std::string> window_rows() const
    {
        std::vector<std::string> rows;
        for (int y = kWindow.top; y <= kWindow.bottom; ++y) {
            rows.push_back(console.text_at({kWindow.left, y}, kWidth));
        }
        return rows;
    }

    // The reverse of place_cursor(): buffer position {7, 12} gives {2, 2}.
    Coord cursor_in_window() const
    {
        return {console.cursor().x - kWindow.left, console.cursor().y - kWindow.top};
    }

    // Nothing outside the window changes; whatever the library put into the window
    // is in the start-up attribute and was drawn under the ANSI code page.
    void expect_only_the_window_touched() const
    {
        for (int y = 0; y < 20; ++y) {
            for (int x = 0; x < 20; ++x) {
                const auto& cell = console.cell({x, y});
                const bool inside =
                    x >= kWindow.left && x <= kWindow.right && y >= kWindow.top && y <= kWindow.bottom;
                if (!inside) {
                    // Code page 0 marks a cell that only the test has painted.
                    ASSERT_EQ(cell, (testing_support::Cell{'#', kOutside, 0}))
                        << "outside cell " << x << "," << y;
                } else if (cell.code_page != 0) {
                    // Cells that still have code page 0 are passed over: they hold what the test
                    // painted, and may have moved up in a scroll with their earlier attribute.
                    ASSERT_EQ(cell.attribute, kStartup) << "cell " << x << "," << y;
                    ASSERT_EQ(cell.code_page, 1252u) << "cell " << x << "," << y;
                }
            }
        }
    }

    MemoryConsole console{MemoryConsole::Setup{.buffer_width = 20,
                                               .buffer_height = 20,
                                               .window = kWindow,
                                               .attribute = kStartup,
                                               .cursor = {kWindow.left, kWindow.top}}};
    // Declared after `console`, which it uses: members are built in this order and destroyed in
    // the reverse one.
    conlib::ScreenSession session{console};
};

struct OutputCase {
    const char* name;
    std::vector<std::string> before;  // window rows drawn before the push
    Coord start;                      // in window coordinates
    // A std::string and not a C string, so that a case can hold a zero byte when it gives the
    // length too.
    std::string bytes;
    // Always three rows of five characters, blanks included.
    std::vector<std::string> rows;  // the window afterwards
    Coord cursor;
};

// Three different rows, so that a scroll shows which of them went. The last is short, which leaves
// room to write after it on the bottom row.
const std::vector<std::string> kThreeRows{"AAAAA", "BBBBB", "CC"};

// clang-format off
const OutputCase kOutputCases[] = {
    {"plain_text", {}, {0, 0}, "ab", {"ab   ", "     ", "     "}, {2, 0}},
    {"carriage_return_to_left_edge", {}, {0, 0}, "abc\rX", {"Xbc  ", "     ", "     "}, {1, 0}},
    {"carriage_return_same_row", {}, {3, 1}, "\rZ", {"     ", "Z    ", "     "}, {1, 1}},
    {"line_feed_keeps_column", {}, {0, 0}, "ab\ncd", {"ab   ", "  cd ", "     "}, {4, 1}},
    {"backspace_moves_left", {}, {0, 0}, "abc\b\bX", {"aXc  ", "     ", "     "}, {2, 0}},
    {"backspace_erases_nothing", {}, {0, 0}, "abc\b", {"abc  ", "     ", "     "}, {2, 0}},
    {"backspace_stops_at_left_edge", {}, {0, 1}, "\b\bX", {"     ", "X    ", "     "}, {1, 1}},
    {"bell_does_nothing", {}, {0, 0}, "a\ab", {"ab   ", "     ", "     "}, {2, 0}},
    {"bell_alone_keeps_cursor", {}, {2, 1}, "\a", {"     ", "     ", "     "}, {2, 1}},
    {"tab_drawn_not_expanded", {}, {0, 0}, "a\tb", {"a\tb  ", "     ", "     "}, {3, 0}},
    {"zero_byte_drawn", {}, {0, 0}, std::string("a\0b", 3), {std::string("a\0b  ", 5), "     ", "     "}, {3, 0}},
    {"escape_sequence_drawn_as_characters", {}, {0, 0}, "\x1b[31m", {"\x1b[31m", "     ", "     "}, {0, 1}},
    {"other_controls_drawn", {}, {0, 1}, "\x0b\x0c\x1a\x7f\x9b", {"     ", "\x0b\x0c\x1a\x7f\x9b", "     "}, {0, 2}},
    {"wrap_right_after_last_column", {}, {0, 0}, "abcde", {"abcde", "     ", "     "}, {0, 1}},
    {"carriage_return_after_wrap_stays_on_new_row", {}, {0, 0}, "abcde\rX", {"abcde", "X    ", "     "}, {1, 1}},
    {"line_feed_after_wrap_skips_a_row", {}, {0, 0}, "abcde\nX", {"abcde", "     ", "X    "}, {1, 2}},
    {"backspace_after_wrap_stays_on_new_row", {}, {0, 0}, "abcde\bX", {"abcde", "X    ", "     "}, {1, 1}},
    {"text_continues_on_next_row", {}, {2, 0}, "abcdef", {"  abc", "def  ", "     "}, {3, 1}},
    {"line_feed_on_bottom_row_scrolls", kThreeRows, {2, 2}, "\ncd", {"BBBBB", "CC   ", "  cd "}, {4, 2}},
    {"line_end_on_bottom_row_scrolls", kThreeRows, {2, 2}, "\r\n", {"BBBBB", "CC   ", "     "}, {0, 2}},
    {"bottom_right_cell_scrolls_at_once", kThreeRows, {4, 2}, "x", {"BBBBB", "CC  x", "     "}, {0, 2}},
    {"long_text_scrolls_row_by_row", {}, {0, 0}, "abcdefghijklmnopq", {"fghij", "klmno", "pq   "}, {2, 2}},
    {"wrap_then_line_feed_scroll_twice", {"AAAAA", "BBBBB"}, {0, 2}, "12345\n6", {"12345", "     ", "6    "}, {1, 2}},
    {"empty_push_keeps_cursor", {}, {3, 1}, "", {"     ", "     ", "     "}, {3, 1}},
    {"control_bytes_alone_move_cursor", {}, {3, 1}, "\r\n", {"     ", "     ", "     "}, {0, 2}},
    // A cursor that something else left outside the window.
    {"cursor_past_right_edge_wraps_first", {}, {5, 0}, "ab", {"     ", "ab   ", "     "}, {2, 1}},
    {"cursor_below_bottom_scrolls_first", kThreeRows, {0, 3}, "ab", {"BBBBB", "CC   ", "ab   "}, {2, 2}},
};
// clang-format on

class OutputRules : public ScreenOutputTest, public testing::WithParamInterface<OutputCase> {};

// Take "wrap_then_line_feed_scroll_twice": "12345" fills the bottom row and the wrap scrolls at
// once, which drops "AAAAA". The line feed then scrolls again and drops "BBBBB". "6" lands at the
// left of the bottom row, so the rows are "12345", blank and "6", with the cursor at {1, 2}.
TEST_P(OutputRules, ScreenAndCursor)
{
    const OutputCase& c = GetParam();
    draw_before(c.before);
    place_cursor(c.start);
    ASSERT_EQ(write(c.bytes), 0);
    EXPECT_EQ(window_rows(), c.rows);
    EXPECT_EQ(cursor_in_window(), c.cursor);
    expect_only_the_window_touched();
}

INSTANTIATE_TEST_SUITE_P(ScreenOutput, OutputRules, testing::ValuesIn(kOutputCases),
                         testing_support::case_name);

TEST_F(ScreenOutputTest, ScrollFillsTheBottomRowInTheStartupAttribute)
{
    draw_before(kThreeRows);
    place_cursor({0, 2});
    // From the bottom row a lone line feed scrolls once and draws no text, so the bottom row
    // checked below comes from the scroll's fill alone.
    ASSERT_EQ(write("\n"), 0);
    for (int x = kWindow.left; x <= kWindow.right; ++x) {
        const auto& cell = console.cell({x, kWindow.bottom});
        EXPECT_EQ(cell.character, ' ');
        EXPECT_EQ(cell.attribute, kStartup) << "column " << x;
    }
    // The rows that moved up keep what they had.
    EXPECT_EQ(console.cell({kWindow.left, kWindow.top}).attribute, kEarlier);
    expect_only_the_window_touched();
}

TEST_F(ScreenOutputTest, DrawsInTheStartupAttribute)
{
    ASSERT_EQ(write("abc"), 0);
    for (int x = 0; x < 3; ++x) {
        EXPECT_EQ(console.cell({kWindow.left + x, kWindow.top}).attribute, kStartup);
    }
    // The cell after the text keeps its earlier attribute: a write changes the cells it draws, not
    // the rest of the row.
    EXPECT_EQ(console.cell({kWindow.left + 3, kWindow.top}).attribute, kEarlier);
}

TEST_F(ScreenOutputTest, OutputContinuesAtTheConsolesRealCursor)
{
    ASSERT_EQ(write("ab"), 0);
    // Moves the cursor without the session's knowledge. A session that relied on its own record of
    // the position would go on in the first row with "abcd"; reading the console's cursor puts
    // "cd" at column 1 of the third row.
    console.move_cursor({kWindow.left + 1, kWindow.top + 2});  // another program on the console
    ASSERT_EQ(write("cd"), 0);
    EXPECT_EQ(window_rows(), (std::vector<std::string>{"ab   ", "     ", " cd  "}));
    EXPECT_EQ(cursor_in_window(), (Coord{3, 2}));
}

TEST_F(ScreenOutputTest, WindowAndAttributeAreTakenOnceAtStartup)
{
    // Comes after the session is built. In the new window, 20 columns wide, "abcdefg" would fit on
    // one row; the wrap after "abcde" shows that the first window still counts.
    console.change_window_and_attribute({0, 0, 19, 19}, 0x0C);
    ASSERT_EQ(write("abcdefg"), 0);
    EXPECT_EQ(window_rows(), (std::vector<std::string>{"abcde", "fg   ", "     "}));
    EXPECT_EQ(console.cell({kWindow.left, kWindow.top}).attribute, kStartup);
    EXPECT_EQ(cursor_in_window(), (Coord{2, 1}));
}

TEST(ScreenOutput, ALongWriteIsShownWhole)
{
    MemoryConsole console(
        MemoryConsole::Setup{.buffer_width = 40, .buffer_height = 20, .window = {0, 0, 39, 9}});
    conlib::ScreenSession session(console);
    std::string text;
    for (int i = 0; i < 300; ++i) {
        // The alphabet's 26 letters do not divide the 40 columns, so neighbouring rows differ: row
        // 0 starts with 'a' and row 1 with 'o'. A row that is lost or drawn twice is noticed.
        text.push_back(static_cast<char>('a' + i % 26));
    }
    ASSERT_EQ(session.write(bytes_of(text)), 0);
    // 300 characters are 7 full rows of 40 and 20 more, so the text ends on row 7 at column 20.
    // The window has 10 rows, so nothing scrolls.
    for (int y = 0; y < 7; ++y) {
        EXPECT_EQ(console.row(y), text.substr(static_cast<std::size_t>(y) * 40, 40)) << "row " << y;
    }
    EXPECT_EQ(console.row(7), text.substr(280));
    EXPECT_EQ(console.cursor(), (Coord{20, 7}));
}

TEST(ScreenOutputCodePage, SwitchedToAnsiDuringEachPushAndPutBack)
{
    // The cursor starts on the bottom row, so the line feed in the first write scrolls and its
    // text ends up on row 2. The second write then draws on row 3.
    MemoryConsole console(MemoryConsole::Setup{
        .buffer_width = 10, .buffer_height = 4, .window = {0, 0, 9, 3}, .cursor = {0, 3}});
    conlib::ScreenSession session(console);
    ASSERT_EQ(session.write(bytes_of("\xE9t\xE9\r\n")), 0);  // scrolls too
    EXPECT_EQ(console.output_code_page(), 437u);
    // A second write, to check that the switch is made anew each time and not only for the first.
    ASSERT_EQ(session.write(bytes_of("\x80")), 0);
    EXPECT_EQ(console.output_code_page(), 437u);
    EXPECT_EQ(console.row(2), "\xE9t\xE9");
    for (int x = 0; x < 3; ++x) {
        EXPECT_EQ(console.cell({x, 2}).code_page, 1252u);
    }
    EXPECT_EQ(console.cell({0, 3}).code_page, 1252u);
    EXPECT_EQ(console.cell({5, 3}).code_page, 1252u);  // the fill of the scroll
}

TEST(ScreenOutputCodePage, ConsoleAlreadyOnTheAnsiCodePageStaysThere)
{
    // Here the code page to put back is the ANSI one itself, so a fixed return to 437 would fail
    // this test.
    MemoryConsole console(MemoryConsole::Setup{.output_code_page = 1252});
    conlib::ScreenSession session(console);
    ASSERT_EQ(session.write(bytes_of("ab")), 0);
    EXPECT_EQ(console.output_code_page(), 1252u);
    EXPECT_EQ(console.cell({0, 0}).code_page, 1252u);
}

// A call that fails during a push: the error is reported, and the code page that was
// switched for the push is put back, unless putting it back is what failed.
struct FailingCall {
    const char* name;
    MemoryConsole::Operation operation;
    // How many calls of the operation succeed before the one that fails. The "put_back" case uses
    // 1: the switch to the ANSI code page works and the switch back fails.
    int calls_before = 0;
    // The call that fails is counted too, so "switch_to_ansi" expects 1.
    int code_page_switches = 2;  // to the ANSI code page and back
    // 1252 when the switch back is what fails, as the console is then left on the ANSI code page.
    unsigned code_page_after = 437;
};

class FailingPush : public testing::TestWithParam<FailingCall> {};

TEST_P(FailingPush, ReportsTheErrorAndPutsTheCodePageBack)
{
    const FailingCall& c = GetParam();
    MemoryConsole console(MemoryConsole::Setup{
        .buffer_width = 10, .buffer_height = 4, .window = {0, 0, 9, 3}, .cursor = {0, 3}});
    conlib::ScreenSession session(console);
    console.fail(c.operation, 31, c.calls_before);
    // One write that draws text, moves the cursor and, as it starts on the bottom row, scrolls, so
    // each operation in the table is reached. The error must come back unchanged.
    EXPECT_EQ(session.write(bytes_of("abc\r\nde")), 31);
    EXPECT_EQ(console.calls(MemoryConsole::Operation::set_output_code_page), c.code_page_switches);
    EXPECT_EQ(console.output_code_page(), c.code_page_after);
}

// clang-format off
const FailingCall kFailingCalls[] = {
    {"get_cursor", MemoryConsole::Operation::get_cursor},
    {"set_cursor", MemoryConsole::Operation::set_cursor},
    {"draw_cells", MemoryConsole::Operation::draw_cells},
    {"scroll_window_up", MemoryConsole::Operation::scroll_window_up},
    {"get_output_code_page", MemoryConsole::Operation::get_output_code_page, 0, 0},  // nothing switched
    {"switch_to_ansi", MemoryConsole::Operation::set_output_code_page, 0, 1},        // nothing to put back
    {"put_back", MemoryConsole::Operation::set_output_code_page, 1, 2, 1252},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(ScreenOutput, FailingPush, testing::ValuesIn(kFailingCalls),
                         testing_support::case_name);

}  // namespace
