// Standard streams in odd states at a terminal: one the parent closed is a stream
// that fails (never the terminal opened in its place), and one left non-blocking
// only makes the program wait.
#include <gtest/gtest.h>

#include <regex>

#include "native_terminal.hpp"
#include "printers.hpp"

namespace {

using namespace native;

struct ClosedCase {
    const char* name;
    const char* wrapper;
};

using testing_support::PrintTo;

class ClosedStream : public testing::TestWithParam<ClosedCase> {};

TEST_P(ClosedStream, FailsWithBadDescriptor)
{
    e2e::Terminal terminal(launch(TerminalKind::answering, GetParam().wrapper));
    const auto status = terminal.wait_for_exit(kTimeout);
    ASSERT_TRUE(status) << "still running: " << terminal.dump();
    EXPECT_EQ(*status, (e2e::ExitStatus{true, 9}));
    EXPECT_EQ(differences(fresh_terminal_modes(), modes_of(terminal)), "");
}

INSTANTIATE_TEST_SUITE_P(Native, ClosedStream,
                         testing::Values(ClosedCase{"Input", R"(exec "$@" <&-)"},
                                         ClosedCase{"Output", R"(exec "$@" >&-)"},
                                         ClosedCase{"Both", R"(exec "$@" <&- >&-)"}),
                         testing_support::case_name);

// With input closed the output is the terminal: the notice, then the report.
TEST(ClosedStream, InputClosedIsReportedOnTheTerminal)
{
    e2e::Terminal terminal(launch(TerminalKind::answering, R"(exec "$@" <&-)"));
    ASSERT_TRUE(terminal.wait_for_exit(kTimeout));
    EXPECT_EQ(terminal.row(3), "Quel est votre nom ? :");
    EXPECT_TRUE(std::regex_match(terminal.row(4), std::regex("Runtime error 9 at \\$[0-9A-F]{16}")))
        << terminal.dump();
}

// The program finds its input empty before the name is typed, and again in the final
// wait: each time it must wait, so the key typed after the greeting is its own and
// not left over for the shell.
TEST(NonBlockingInput, OnlyMakesTheProgramWait)
{
    e2e::Launch program = launch(TerminalKind::answering, kReadWhatIsLeftOver);
    program.non_blocking_input = true;
    e2e::Terminal terminal(program);
    ASSERT_TRUE(wait_for_prompt(terminal)) << terminal.dump();
    terminal.send("Ada\r");
    ASSERT_TRUE(terminal.wait_for_row(5, "Bonjour, Ada !", kTimeout)) << terminal.dump();
    terminal.send("x");
    ASSERT_TRUE(terminal.wait_for_row(6, "ended: 0", kTimeout)) << terminal.dump();
    terminal.send("\r");
    ASSERT_TRUE(terminal.wait_for_text("left over: [", kTimeout)) << terminal.dump();
    EXPECT_TRUE(terminal.contains("left over: []")) << "the program ended before the key\n"
                                                    << terminal.dump();
}

}  // namespace
