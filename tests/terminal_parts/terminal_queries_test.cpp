// What the terminal's answers to the console's questions mean: the cursor it
// reports, whether it speaks the kitty protocol, and the end of the answers; keys
// typed meanwhile are left to the caller, and late answers are dropped.
#include "platform/unix/terminal/terminal_queries.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/unix/input/key_decoder.hpp"
#include "printers.hpp"

namespace {

using conlib::Coord;
using platform::posix::input::CursorReport;
using platform::posix::input::Decoded;
using platform::posix::input::DeviceAttributesReport;
using platform::posix::input::KeyboardFlagsReport;
using platform::posix::input::KeyDecoder;
using platform::posix::terminal::TerminalQueries;
using testing_support::PrintTo;
using Asking = TerminalQueries::Asking;

const Decoded kKey = conlib::KeyEvent{.character = 'a'};
const Decoded kCursor = CursorReport{5, 10};
const Decoded kFlags = KeyboardFlagsReport{0};
const Decoded kAttributes = DeviceAttributesReport{};

struct AnswerCase {
    const char* name;
    Asking asking;
    std::vector<Decoded> items;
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

// A terminal that reads the questions as ECMA-48 control sequences and answers those
// it knows, in the order asked, as xterm and kitty do: the cursor position report
// (CSI 6 n), the kitty keyboard flags (CSI ? u, a kitty terminal only) and the primary
// device attributes (CSI c).
std::vector<std::string> answers_of(std::string_view questions, bool kitty)
{
    std::vector<std::string> answers;
    std::size_t at = 0;
    while ((at = questions.find("\x1b[", at)) != std::string_view::npos) {
        at += 2;
        const std::size_t final = questions.find_first_not_of("0123456789;<=>?", at);
        if (final == std::string_view::npos) {
            break;
        }
        const std::string_view parameters = questions.substr(at, final - at);
        const char command = questions[final];
        at = final + 1;
        if (command == 'n' && parameters == "6") {
            answers.emplace_back("\x1b[5;10R");
        } else if (command == 'u' && parameters == "?" && kitty) {
            answers.emplace_back("\x1b[?0u");
        } else if (command == 'c' && (parameters.empty() || parameters == "0")) {
            answers.emplace_back("\x1b[?62;22c");
        }
    }
    return answers;
}

struct QuestionCase {
    const char* name;
    Asking asking;
    bool kitty_terminal;
    std::size_t answers;
    bool kitty_found;
};

class Questions : public testing::TestWithParam<QuestionCase> {};

// The questions, answered by such a terminal and read back through the key decoder,
// give the cursor and the protocol; the device attributes, asked last, end the wait
// only once every other answer is in.
TEST_P(Questions, AskWhatTheAnswersTell)
{
    const QuestionCase& c = GetParam();
    TerminalQueries queries(c.asking);
    const std::vector<std::string> answers = answers_of(queries.queries(), c.kitty_terminal);
    ASSERT_EQ(answers.size(), c.answers) << testing::PrintToString(std::string(queries.queries()));
    KeyDecoder decoder;
    decoder.expect_cursor_report(true);
    for (std::size_t i = 0; i < answers.size(); ++i) {
        EXPECT_FALSE(queries.complete()) << "complete before answer " << i;
        const std::string& answer = answers[i];
        decoder.feed(std::span(reinterpret_cast<const std::uint8_t*>(answer.data()), answer.size()),
                     KeyDecoder::Clock::time_point{});
        while (const std::optional<Decoded> item = decoder.next()) {
            EXPECT_TRUE(queries.take(*item)) << "answer " << i << " read as a key";
        }
    }
    EXPECT_TRUE(queries.complete());
    EXPECT_EQ(queries.cursor(), (Coord{9, 4}));
    EXPECT_EQ(queries.kitty_keyboard(), c.kitty_found);
}

INSTANTIATE_TEST_SUITE_P(TerminalQueries, Questions,
                         testing::Values(QuestionCase{"StartupAtKitty", Asking::startup, true, 3, true},
                                         QuestionCase{"StartupAtXterm", Asking::startup, false, 2, false},
                                         QuestionCase{"CursorAgainAtKitty", Asking::cursor_again, true, 2,
                                                      false}),
                         testing_support::case_name);

}  // namespace
