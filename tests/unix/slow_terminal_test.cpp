// A terminal at the far end of a slow link answers the program's questions late: the
// program may be on its way out before they come. Whichever way it goes, it waits a
// moment for the answers still due and takes them, so that none reaches the shell
// that reads the terminal next.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <memory>
#include <regex>
#include <thread>

#include "native_terminal.hpp"
#include "printers.hpp"

namespace {

using namespace native;
using testing_support::PrintTo;
using namespace std::chrono_literals;

// Holds the terminal's answers back for as long as `holding` says, then lets them go.
struct SlowLink {
    bool holding = true;
    std::string held;
};

// The shell runs the program, then reads what is left on the terminal, written so that
// every byte shows. It outlives the signals that end the program, which reach it too.
constexpr std::string_view kThenReadWhatIsLeft =
    R"(trap 'echo trapped' INT TERM; "$@"; echo "ended: $?"; IFS= read -r line; )"
    R"(printf 'left over: [%q]\n' "$line")";
// The same under job control, where a stop hands the terminal to the shell.
constexpr std::string_view kStopThenReadWhatIsLeft =
    R"(set -m; "$@"; echo "stopped: $?"; IFS= read -r line; printf 'left over: [%q]\n' "$line"; )"
    R"(fg >/dev/null; echo "ended: $?")";

e2e::Launch over(const std::shared_ptr<SlowLink>& link, TerminalKind kind, std::string_view wrapper)
{
    e2e::Launch program = launch(kind, wrapper);
    program.rewrite_answers = [link, answer = program.rewrite_answers](std::string answers) {
        if (answer) {
            answers = answer(std::move(answers));
        }
        if (!link->holding) {
            return answers;
        }
        link->held += answers;
        return std::string();
    };
    return program;
}

// Waits until the terminal has answered everything asked so far, and lets it through a
// moment after the program was told to go.
void answer_late(e2e::Terminal& terminal, SlowLink& link)
{
    std::this_thread::sleep_for(20ms);
    link.holding = false;
    terminal.send(std::exchange(link.held, {}));
}

// Whether a whole round of answers is held: the device attributes come last.
bool answers_held(const SlowLink& link)
{
    static const std::regex device_attributes("\x1b\\[\\?[0-9;]*c");
    return std::regex_search(link.held, device_attributes);
}

// Ends the program (Ctrl+C, or SIGTERM to the shell and the program) while the terminal's answers are
// on their way, then checks that the shell reads none of them.
struct LateCase {
    const char* name;
    TerminalKind kind;
    bool resized_first;  // asked again after a resize in the name entry, else at start-up
    bool terminate;      // SIGTERM sent, else Ctrl+C typed
};

class LateAnswers : public testing::TestWithParam<LateCase> {};

TEST_P(LateAnswers, NeverReachTheShell)
{
    const LateCase& c = GetParam();
    const auto link = std::make_shared<SlowLink>();
    link->holding = !c.resized_first;
    e2e::Terminal terminal(over(link, c.kind, kThenReadWhatIsLeft));
    if (c.resized_first) {
        ASSERT_TRUE(wait_for_prompt(terminal)) << terminal.dump();
        link->holding = true;
        terminal.resize(20, 60);
        terminal.send(c.kind == TerminalKind::kitty ? kitty::type("a") : "a");
    }
    ASSERT_TRUE(terminal.wait_until([&](const e2e::Terminal&) { return answers_held(*link); }, kTimeout))
        << terminal.dump();

    if (c.terminate) {
        kill(-terminal.pid(), SIGTERM);
    } else {
        terminal.send("\x03");
    }
    answer_late(terminal, *link);
    const int signal_number = c.terminate ? SIGTERM : SIGINT;
    ASSERT_TRUE(terminal.wait_for_text("ended: " + std::to_string(128 + signal_number), kTimeout))
        << terminal.dump();
    terminal.send("\r");
    ASSERT_TRUE(terminal.wait_for_text("left over: [", kTimeout)) << terminal.dump();
    EXPECT_TRUE(terminal.contains("left over: ['']")) << terminal.dump();
    EXPECT_EQ(differences(fresh_terminal_modes(), modes_of(terminal)), "");
    EXPECT_EQ(keyboard_flag_pushes(terminal.transcript()), keyboard_flag_pops(terminal.transcript()));
}

INSTANTIATE_TEST_SUITE_P(
    Native, LateAnswers,
    testing::Values(LateCase{"CtrlC", TerminalKind::answering, false, false},
                    LateCase{"CtrlCKitty", TerminalKind::kitty, false, false},
                    LateCase{"Terminate", TerminalKind::answering, false, true},
                    LateCase{"TerminateKitty", TerminalKind::kitty, false, true},
                    LateCase{"TerminateAfterAResize", TerminalKind::answering, true, true},
                    LateCase{"TerminateAfterAResizeKitty", TerminalKind::kitty, true, true}),
    testing_support::case_name);

// A way out during the start-up wait waits for the answers as long as the start-up
// would have: here they come 650 ms after it, within the second that the start-up
// gives them. The keys typed behind the way out are the shell's, as at the driver.
struct WayOutCase {
    const char* name;
    bool terminate;  // SIGTERM sent, else Ctrl+C typed
};

class WayOutInTheStartUpWait : public testing::TestWithParam<WayOutCase> {};

TEST_P(WayOutInTheStartUpWait, TakesAnswersAsLateAsTheStartUpWouldAndLeavesTheKeys)
{
    const auto link = std::make_shared<SlowLink>();
    e2e::Terminal terminal(over(link, TerminalKind::answering, kThenReadWhatIsLeft));
    ASSERT_TRUE(terminal.wait_until([&](const e2e::Terminal&) { return answers_held(*link); }, kTimeout))
        << terminal.dump();
    if (GetParam().terminate) {
        kill(-terminal.pid(), SIGTERM);
        terminal.send("typed-after\n");
    } else {
        terminal.send("\x03typed-after\n");
    }
    std::this_thread::sleep_for(650ms);
    link->holding = false;
    terminal.send(std::exchange(link->held, {}));
    const int signal_number = GetParam().terminate ? SIGTERM : SIGINT;
    ASSERT_TRUE(terminal.wait_for_text("ended: " + std::to_string(128 + signal_number), kTimeout))
        << terminal.dump();
    ASSERT_TRUE(terminal.wait_for_text("left over: [", kTimeout)) << terminal.dump();
    EXPECT_TRUE(terminal.contains("left over: [typed-after]")) << terminal.dump();
    EXPECT_EQ(differences(fresh_terminal_modes(), modes_of(terminal)), "");
}

INSTANTIATE_TEST_SUITE_P(Native, WayOutInTheStartUpWait,
                         testing::Values(WayOutCase{"CtrlC", false}, WayOutCase{"Terminate", true}),
                         testing_support::case_name);

// Answers that come after the start-up wait are still owed: here they come in the
// final wait, with the cursor on the top row, where the cursor report reads as F3 were
// it a key. It is no key: the wait goes on until one is pressed, and the shell reads
// none of the answers.
TEST(LateAnswers, ComingInTheFinalWaitAreNoKey)
{
    const auto link = std::make_shared<SlowLink>();
    link->holding = true;
    e2e::Terminal terminal(over(link, TerminalKind::answering, kThenReadWhatIsLeft));
    ASSERT_TRUE(wait_for_prompt(terminal)) << terminal.dump();  // once the wait for answers is over
    terminal.send("Zoe\r");
    ASSERT_TRUE(terminal.wait_for_text("Bonjour, Zoe !", kTimeout)) << terminal.dump();
    ASSERT_TRUE(answers_held(*link));
    answer_late(terminal, *link);
    (void)terminal.wait_until([](const e2e::Terminal&) { return false; }, 300ms);
    EXPECT_TRUE(terminal.running()) << "an answer ended the wait\n" << terminal.dump();
    terminal.send("x");
    ASSERT_TRUE(terminal.wait_for_text("ended: 0", kTimeout)) << terminal.dump();
    terminal.send("\r");
    ASSERT_TRUE(terminal.wait_for_text("left over: [", kTimeout)) << terminal.dump();
    EXPECT_TRUE(terminal.contains("left over: ['']")) << terminal.dump();
}

// Ctrl+Z while the answers are on their way: the shell that gets the terminal reads
// none of them, and after `fg` the dialogue goes on.
TEST(LateAnswers, StopThenFg)
{
    const auto link = std::make_shared<SlowLink>();
    e2e::Terminal terminal(over(link, TerminalKind::answering, kStopThenReadWhatIsLeft));
    ASSERT_TRUE(terminal.wait_until([&](const e2e::Terminal&) { return answers_held(*link); }, kTimeout))
        << terminal.dump();
    terminal.send("\x1a");
    answer_late(terminal, *link);
    ASSERT_TRUE(terminal.wait_for_text("stopped: 148", kTimeout)) << terminal.dump();
    terminal.send("\r");
    ASSERT_TRUE(terminal.wait_for_text("left over: [", kTimeout)) << terminal.dump();
    EXPECT_TRUE(terminal.contains("left over: ['']")) << terminal.dump();

    ASSERT_TRUE(terminal.wait_for_text("Quel est votre nom ? :", kTimeout)) << terminal.dump();
    ASSERT_TRUE(terminal.wait_for_per_key_mode(kTimeout));
    terminal.send("Zoe\r");
    ASSERT_TRUE(terminal.wait_for_text("Bonjour, Zoe !", kTimeout)) << terminal.dump();
    terminal.send("x");
    ASSERT_TRUE(terminal.wait_for_text("ended: 0", kTimeout)) << terminal.dump();
    EXPECT_EQ(differences(fresh_terminal_modes(), modes_of(terminal)), "");
}

}  // namespace
