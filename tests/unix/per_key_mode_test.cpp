// While the name entry waits, the terminal is the program's alone: the driver's flow
// control is off, so that Ctrl+S is a key, and the entry sleeps between its looks at
// an empty input, so that a user who thinks costs no processor time.
#include <gtest/gtest.h>

#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "native_terminal.hpp"

namespace {

using namespace native;
using namespace std::chrono_literals;

// With IXON on, the driver would take Ctrl+S as "stop the output" and drop it: the
// name would keep the "b", and the greeting would never show.
TEST(FlowControl, IsOffSoThatCtrlSErasesAndTheOutputGoesOn)
{
    e2e::Terminal terminal(launch(TerminalKind::answering));
    ASSERT_TRUE(wait_for_prompt(terminal)) << terminal.dump();
    EXPECT_EQ(modes_of(terminal).c_iflag & IXON, 0U) << "flow control is on while the entry waits";
    terminal.send("ab\x13\r");
    ASSERT_TRUE(terminal.wait_for_row(5, "Bonjour, a !", kTimeout)) << terminal.dump();
    expect_keys_to_end_the_program(terminal, "x");
}

// The clock ticks of processor time that `pid` has used so far, user and system.
std::optional<long> processor_ticks(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) {
        return std::nullopt;
    }
    // The name in parentheses may hold anything, but no ')' follows it; the state is
    // the first field after it, utime the 12th and stime the 13th.
    std::istringstream fields(line.substr(line.rfind(')') + 1));
    std::string skipped;
    for (int field = 0; field < 11; ++field) {
        fields >> skipped;
    }
    long user = 0;
    long system = 0;
    if (!(fields >> user >> system)) {
        return std::nullopt;
    }
    return user + system;
}

// An entry that looked again at once, without a wait, would take a whole core; this one
// takes about 1% of it. The bound is loose so that only such a loop trips it.
TEST(IdleEntry, SleepsBetweenLooks)
{
    e2e::Terminal terminal(launch(TerminalKind::answering));
    ASSERT_TRUE(wait_for_prompt(terminal)) << terminal.dump();

    const auto ticks_before = processor_ticks(terminal.pid());
    const auto started = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(1s);
    const auto ticks_after = processor_ticks(terminal.pid());
    const std::chrono::duration<double> idle = std::chrono::steady_clock::now() - started;
    ASSERT_TRUE(ticks_before && ticks_after) << "no /proc/" << terminal.pid() << "/stat";
    const double busy_seconds =
        static_cast<double>(*ticks_after - *ticks_before) / static_cast<double>(sysconf(_SC_CLK_TCK));
    EXPECT_LT(busy_seconds, 0.3 * idle.count())
        << "the program used " << std::lround(busy_seconds * 1000) << " ms of processor time in "
        << std::lround(idle.count() * 1000) << " ms of waiting for a key";

    terminal.send("Zoe\r");
    ASSERT_TRUE(terminal.wait_for_row(5, "Bonjour, Zoe !", kTimeout)) << terminal.dump();
    expect_keys_to_end_the_program(terminal, "x");
}

}  // namespace
