// A terminal resized while the name is typed: the console takes the new size and
// finds its cursor again, so the typed text stays where the terminal put it and the
// greeting comes on rows of its own below it.
#include <gtest/gtest.h>

#include <map>

#include "native_terminal.hpp"
#include "printers.hpp"

namespace {

using namespace native;

struct ResizeCase {
    const char* name;
    TerminalKind kind;
    std::string before;  // typed before the resize
    int rows;
    int columns;
    std::string after;  // typed after it, Enter last
    std::map<int, std::string> shown;
    e2e::CursorPosition cursor;
};

using testing_support::PrintTo;

class Resize : public testing::TestWithParam<ResizeCase> {};

TEST_P(Resize, TheGreetingComesBelowTheName)
{
    const ResizeCase& c = GetParam();
    e2e::Terminal terminal(launch(c.kind));
    ASSERT_TRUE(wait_for_prompt(terminal)) << terminal.dump();
    terminal.send(c.before);
    ASSERT_TRUE(terminal.wait_until(
        [&](const e2e::Terminal& t) {
            return t.cursor() == e2e::CursorPosition{4, static_cast<int>(c.before.size())};
        },
        kTimeout))
        << terminal.dump();

    terminal.resize(c.rows, c.columns);
    terminal.send(c.after);
    ASSERT_TRUE(terminal.wait_until(
        [&](const e2e::Terminal& t) {
            for (const auto& [row, text] : c.shown) {
                if (t.row(row) != text) {
                    return false;
                }
            }
            return t.cursor() == c.cursor;
        },
        kTimeout))
        << terminal.dump();
    ASSERT_NO_FATAL_FAILURE(expect_keys_to_end_the_program(terminal, "x"));
    EXPECT_EQ(first_other_control(terminal.transcript()), "");
}

// Shrunk to 5 rows, the name stands on the bottom row: the line end must scroll.
// Shrunk to 8 columns, a name typed longer than the row goes on where the terminal
// wraps it, and the greeting wraps at the new width.
INSTANTIATE_TEST_SUITE_P(
    Native, Resize,
    testing::Values(
        ResizeCase{"FewerRows",
                   TerminalKind::answering,
                   "Ada",
                   5,
                   80,
                   "\r",
                   {{2, "Ada"}, {3, "Bonjour, Ada !"}, {4, ""}},
                   {4, 0}},
        ResizeCase{"FewerRowsSilent",
                   TerminalKind::silent,
                   "Ada",
                   5,
                   80,
                   "\r",
                   {{2, "Ada"}, {3, "Bonjour, Ada !"}, {4, ""}},
                   {4, 0}},
        ResizeCase{"FewerColumns",
                   TerminalKind::answering,
                   "Maximilienne",
                   24,
                   8,
                   "\x1b[HX\x1b[F\r",
                   {{4, "Xaximili"}, {5, "enne"}, {6, "Bonjour,"}, {7, " Xaximil"}, {8, "ienne !"}, {9, ""}},
                   {9, 0}}),
    testing_support::case_name);

}  // namespace
