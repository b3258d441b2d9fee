// Signals sent to the program with `kill`: each one whose default action ends the
// process puts the terminal back first and then ends the program by that same
// signal; the stop signals stop it as Ctrl+Z does; the broken-pipe signal, which the
// program ignores so that a write to a closed pipe is reported, changes nothing.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "native_terminal.hpp"
#include "printers.hpp"

namespace {

using namespace native;
using testing_support::PrintTo;

struct SignalGroup {
    const char* name;
    TerminalKind kind;
    std::vector<int> signals;
};

class EndingSignal : public testing::TestWithParam<SignalGroup> {
protected:
    static void SetUpTestSuite()
    {
        const rlimit no_core{0, 0};
        setrlimit(RLIMIT_CORE, &no_core);  // half of these dump core by default
    }
};

TEST_P(EndingSignal, PutsTheTerminalBackThenEndsByIt)
{
    const SignalGroup& group = GetParam();
    std::size_t restored = 0;
    for (const int signal_number : group.signals) {
        SCOPED_TRACE(strsignal(signal_number));
        e2e::Terminal terminal(launch(group.kind));
        ASSERT_TRUE(wait_for_prompt(terminal)) << terminal.dump();
        kill(terminal.pid(), signal_number);
        const auto status = terminal.wait_for_exit(kTimeout);
        ASSERT_TRUE(status) << "still running: " << terminal.dump();
        EXPECT_EQ(*status, (e2e::ExitStatus{false, signal_number})) << status->describe();
        const std::string changed = differences(fresh_terminal_modes(), modes_of(terminal));
        const int pushes = keyboard_flag_pushes(terminal.transcript());
        const int pops = keyboard_flag_pops(terminal.transcript());
        EXPECT_EQ(changed, "");
        EXPECT_EQ(pushes, pops);
        EXPECT_EQ(first_other_control(terminal.transcript()), "");
        if (changed.empty() && pushes == pops) {
            ++restored;
        }
    }
    std::printf("[ restored ] %zu of %zu signals (%s)\n", restored, group.signals.size(), group.name);
}

const std::vector<int> kEndingSignals = {SIGALRM,   SIGUSR1, SIGUSR2,  SIGVTALRM,    SIGPROF, SIGPOLL,
                                         SIGSTKFLT, SIGPWR,  SIGRTMIN, SIGRTMIN + 1, SIGRTMAX};
const std::vector<int> kCoreDumpingSignals = {SIGABRT, SIGBUS,  SIGFPE,  SIGILL, SIGSEGV,
                                              SIGSYS,  SIGTRAP, SIGXCPU, SIGXFSZ};

INSTANTIATE_TEST_SUITE_P(
    Native, EndingSignal,
    testing::Values(SignalGroup{"Ending", TerminalKind::answering, kEndingSignals},
                    SignalGroup{"EndingKitty", TerminalKind::kitty, kEndingSignals},
                    SignalGroup{"CoreDumping", TerminalKind::answering, kCoreDumpingSignals},
                    SignalGroup{"CoreDumpingKitty", TerminalKind::kitty, kCoreDumpingSignals}),
    testing_support::case_name);

// The program goes on as if nothing came, and still ends with the terminal as found.
TEST(PipeSignal, ChangesNothing)
{
    e2e::Terminal terminal(launch(TerminalKind::kitty));
    ASSERT_TRUE(wait_for_prompt(terminal)) << terminal.dump();
    kill(terminal.pid(), SIGPIPE);
    terminal.send(kitty::type("Zoe") + kitty::press(kitty::enter));
    ASSERT_TRUE(terminal.wait_for_row(5, "Bonjour, Zoe !", kTimeout)) << terminal.dump();
    ASSERT_NO_FATAL_FAILURE(expect_keys_to_end_the_program(terminal, kitty::press('x')));
    EXPECT_EQ(differences(fresh_terminal_modes(), modes_of(terminal)), "");
    EXPECT_EQ(keyboard_flag_pushes(terminal.transcript()), 1);
    EXPECT_EQ(keyboard_flag_pops(terminal.transcript()), 1);
}

}  // namespace
