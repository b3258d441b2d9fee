// What the terminal's answers to the console's questions mean: the cursor it
// reports, whether it speaks the kitty protocol, and the end of the answers; keys
// typed meanwhile are left to the caller, and late answers are dropped.
#include "platform/unix/terminal/terminal_queries.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "printers.hpp"

namespace {

using conlib::Coord;
using platform::terminal::CursorReport;
using platform::terminal::Decoded;
using platform::terminal::DeviceAttributesReport;
using platform::terminal::KeyboardFlagsReport;
using platform::terminal::TerminalQueries;
using testing_support::PrintTo;
using Asking = TerminalQueries::Asking;

// The one item here that is no answer: `take` returns false for it, before and after the end
// marker alike.
const Decoded kKey = conlib::KeyEvent{.character = 'a'};
// Row 5, column 10, counted from 1 as the terminal reports them; the cases expect Coord{9, 4},
// column first and counted from 0.
const Decoded kCursor = CursorReport{5, 10};
// No flag is set, yet KittyTerminal expects the protocol to be found: that the report comes at all
// is what counts, not its value.
const Decoded kFlags = KeyboardFlagsReport{0};
const Decoded kAttributes = DeviceAttributesReport{};

// What one set of questions makes of `items`, fed in order; the last three fields are the state
// after the last item.
struct AnswerCase {
    const char* name;
    Asking asking;
    std::vector<Decoded> items;
    // One entry for each item, in the same order: true when the item was consumed as an answer,
    // even one too late to count.
    std::vector<bool> taken;
    bool complete;
    std::optional<Coord> cursor;
    bool kitty;
};

class Answers : public testing::TestWithParam<AnswerCase> {};

TEST_P(Answers, MeanWhatTheyAnswer)
{
    const AnswerCase& c = GetParam();
    TerminalQueries queries(c.asking);
    std::vector<bool> taken;
    for (const Decoded& item : c.items) {
        // Items go on being fed after the end marker, so the cases also cover what a completed
        // object does with them.
        taken.push_back(queries.take(item));
    }
    EXPECT_EQ(taken, c.taken);
    EXPECT_EQ(queries.complete(), c.complete);
    EXPECT_EQ(queries.cursor(), c.cursor);
    EXPECT_EQ(queries.kitty_keyboard(), c.kitty);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    TerminalQueries, Answers,
    testing::Values(
        AnswerCase{"KittyTerminal", Asking::startup, {kCursor, kFlags, kAttributes}, {true, true, true},
                   true, Coord{9, 4}, true},
        AnswerCase{"LegacyTerminal", Asking::startup, {kCursor, kAttributes}, {true, true}, true, Coord{9, 4}, false},
        AnswerCase{"KeysTypedMeanwhileAreLeftToTheCaller", Asking::startup, {kKey, kCursor, kKey, kAttributes, kKey},
                   {false, true, false, true, false}, true, Coord{9, 4}, false},
        AnswerCase{"NoAnswerYet", Asking::startup, {kKey}, {false}, false, std::nullopt, false},
        AnswerCase{"AnswersAfterTheEndMarkerAreLate", Asking::startup, {kAttributes, kCursor, kFlags},
                   {true, true, true}, true, std::nullopt, false},
        AnswerCase{"OnlyTheFirstCursorReportCounts", Asking::startup, {kCursor, CursorReport{1, 1}, kAttributes},
                   {true, true, true}, true, Coord{9, 4}, false},
        AnswerCase{"AskingAgainDoesNotTurnTheProtocolOn", Asking::cursor_again, {kCursor, kFlags, kAttributes},
                   {true, true, true}, true, Coord{9, 4}, false}),
    testing_support::case_name);
// clang-format on

TEST(TerminalQueries, TheEndMarkerComesLast)
{
    // Terminals answer in order and nearly all know the device attributes query, so its answer
    // shows that an unanswered keyboard query will stay so.
    EXPECT_EQ(TerminalQueries(Asking::startup).queries(), "\x1b[6n\x1b[?u\x1b[c");
    EXPECT_EQ(TerminalQueries(Asking::cursor_again).queries(), "\x1b[6n\x1b[c");
}

}  // namespace
