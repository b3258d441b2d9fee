// Keys that come close together, or apart: Esc and the key typed a moment after it, a
// key's sequence cut by a slow link, and the keys typed after the one that ends the
// program.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include "native_terminal.hpp"
#include "printers.hpp"

namespace {

using namespace native;
using testing_support::PrintTo;

// Esc erases the name; the key typed `gap_ms` after it is a key of its own, not Alt
// with that key.
struct EscapeThenAKey {
    std::string name;
    int gap_ms;
    std::string next;      // typed that long after Esc
    std::string greeting;  // once Enter follows
};

// At the prompt, "ab" typed and echoed, then ESC, then a pause of `gap_ms`.
void type_ab_then_escape(e2e::Terminal& terminal, int gap_ms)
{
    ASSERT_TRUE(wait_for_prompt(terminal)) << terminal.dump();
    terminal.send("ab");
    ASSERT_TRUE(terminal.wait_for_row(4, "ab", kTimeout)) << terminal.dump();
    terminal.send("\x1b");
    std::this_thread::sleep_for(std::chrono::milliseconds(gap_ms));
}

class EscapeTypedApart : public testing::TestWithParam<EscapeThenAKey> {};

TEST_P(EscapeTypedApart, IsEscThenTheKey)
{
    const EscapeThenAKey& c = GetParam();
    e2e::Terminal terminal(launch(TerminalKind::answering));
    ASSERT_NO_FATAL_FAILURE(type_ab_then_escape(terminal, c.gap_ms));
    terminal.send(c.next);
    if (c.next != "\r") {
        ASSERT_TRUE(terminal.wait_for_row(4, c.next, kTimeout)) << terminal.dump();
        terminal.send("\r");
    }
    ASSERT_TRUE(terminal.wait_for_row(5, c.greeting, kTimeout)) << terminal.dump();
    ASSERT_NO_FATAL_FAILURE(expect_keys_to_end_the_program(terminal, "x"));
}

std::vector<EscapeThenAKey> escape_cases()
{
    std::vector<EscapeThenAKey> cases;
    for (const int gap : {20, 40, 50, 70, 95}) {
        const std::string after = "_" + std::to_string(gap) + "ms";
        cases.push_back({"Z" + after, gap, "Z", "Bonjour, Z !"});
        cases.push_back({"Enter" + after, gap, "\r", "Bonjour,  !"});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Native, EscapeTypedApart, testing::ValuesIn(escape_cases()),
                         testing_support::case_name);

// A slow link cuts a key's sequence after its ESC. Within the delay the rest makes it
// that key (Left, so that X is typed over the "b"); later, the ESC is Esc, which
// erases the name, and the rest is typed.
struct CutSequence {
    std::string name;
    int gap_ms;
    std::string greeting;
};

class SequenceCutAfterItsEscape : public testing::TestWithParam<CutSequence> {};

TEST_P(SequenceCutAfterItsEscape, IsTheKeyWithinTheDelay)
{
    const CutSequence& c = GetParam();
    e2e::Terminal terminal(launch(TerminalKind::answering));
    ASSERT_NO_FATAL_FAILURE(type_ab_then_escape(terminal, c.gap_ms));
    terminal.send("[DX\r");
    ASSERT_TRUE(terminal.wait_for_row(5, c.greeting, kTimeout)) << terminal.dump();
    ASSERT_NO_FATAL_FAILURE(expect_keys_to_end_the_program(terminal, "x"));
}

INSTANTIATE_TEST_SUITE_P(Native, SequenceCutAfterItsEscape,
                         testing::Values(CutSequence{"Within10ms", 10, "Bonjour, aX !"},
                                         CutSequence{"Within40ms", 40, "Bonjour, aX !"},
                                         CutSequence{"Within60ms", 60, "Bonjour, aX !"},
                                         CutSequence{"Past200ms", 200, "Bonjour, [DX !"},
                                         CutSequence{"Past400ms", 400, "Bonjour, [DX !"}),
                         testing_support::case_name);

// Under the kitty protocol every key is a report, so a lone ESC is never Esc: a Ctrl+C
// report cut after its ESC interrupts, however late its rest comes.
class ReportCutAfterItsEscape : public testing::TestWithParam<int> {};

TEST_P(ReportCutAfterItsEscape, IsTheKeyHoweverLate)
{
    e2e::Terminal terminal(launch(TerminalKind::kitty));
    ASSERT_TRUE(wait_for_prompt(terminal)) << terminal.dump();
    terminal.send(kitty::type("ab"));
    ASSERT_TRUE(terminal.wait_for_row(4, "ab", kTimeout)) << terminal.dump();
    terminal.send("\x1b");
    std::this_thread::sleep_for(std::chrono::milliseconds(GetParam()));
    terminal.send("[99;5u");
    const auto status = terminal.wait_for_exit(kTimeout);
    ASSERT_TRUE(status) << terminal.dump();
    EXPECT_EQ(*status, (e2e::ExitStatus{false, SIGINT})) << status->describe() << terminal.dump();
}

INSTANTIATE_TEST_SUITE_P(Kitty, ReportCutAfterItsEscape, testing::Values(20, 150, 400),
                         [](const testing::TestParamInfo<int>& gap) {
                             return std::to_string(gap.param) + "ms";
                         });

// The program takes no byte past the key that ends its final wait: the rest, typed
// in the same moment, is the shell's. The shell reads what is left without waiting
// for a line end, and shows it quoted.
struct TypedAhead {
    const char* name;
    TerminalKind kind;
    std::string with_the_name;       // typed at once with the name's Enter
    std::string after_the_greeting;  // typed at once once the greeting shows
};

class KeysAfterTheLastOneUsed : public testing::TestWithParam<TypedAhead> {};

constexpr std::string_view kShowWhatIsLeft =
    R"("$@"; echo "ended: $?"; IFS= read -r -s -t 1 -N 3 left </dev/tty; printf 'left over: [%q]\n' "$left")";

TEST_P(KeysAfterTheLastOneUsed, AreLeftForTheShell)
{
    const TypedAhead& c = GetParam();
    e2e::Terminal terminal(launch(c.kind, kShowWhatIsLeft));
    ASSERT_TRUE(wait_for_prompt(terminal)) << terminal.dump();
    terminal.send("Ada\r" + c.with_the_name);
    ASSERT_TRUE(terminal.wait_for_row(5, "Bonjour, Ada !", kTimeout)) << terminal.dump();
    terminal.send(c.after_the_greeting);
    ASSERT_TRUE(terminal.wait_for_text("left over: [", kTimeout)) << terminal.dump();
    EXPECT_TRUE(terminal.wait_for_text("ended: 0", kTimeout)) << terminal.dump();
    EXPECT_TRUE(terminal.contains("left over: [$'ls\\r']")) << terminal.dump();
}

INSTANTIATE_TEST_SUITE_P(
    Native, KeysAfterTheLastOneUsed,
    testing::Values(TypedAhead{"AfterTheGreeting", TerminalKind::answering, "", "qls\r"},
                    TypedAhead{"WithTheName", TerminalKind::answering, "qls\r", ""},
                    TypedAhead{"AfterTheGreetingSilentTerminal", TerminalKind::silent, "", "qls\r"},
                    TypedAhead{"AfterTheGreetingDumbTerminal", TerminalKind::dumb, "", "qls\r"},
                    TypedAhead{"AfterAnArrowKey", TerminalKind::answering, "", "\x1b[Dls\r"}),
    testing_support::case_name);

}  // namespace
