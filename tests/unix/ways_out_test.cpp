// Every way the program can end leaves the terminal's modes and the keyboard
// protocol's flags as it found them.
#include <gtest/gtest.h>

#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "native_terminal.hpp"
#include "printers.hpp"

namespace {

using namespace native;
using testing_support::PrintTo;
using Clock = std::chrono::steady_clock;

enum class Stage { startup_answers, name_entry, final_wait };

struct WayOut {
    const char* name;
    TerminalKind kind;
    Stage stage;
    std::string keys;   // typed to end the program, or
    int signal_number;  // sent to it
    e2e::ExitStatus expected;
};

std::string enter_name(TerminalKind kind)
{
    return kind == TerminalKind::kitty ? kitty::type("Zoe") + kitty::press(kitty::enter) : "Zoe\r";
}

class LeavesTheTerminalAsFound : public testing::TestWithParam<WayOut> {
protected:
    static void SetUpTestSuite()
    {
        const rlimit no_core{0, 0};
        setrlimit(RLIMIT_CORE, &no_core);  // the quit signal's default action dumps core
    }
};

TEST_P(LeavesTheTerminalAsFound, OnEveryWayOut)
{
    const WayOut& way = GetParam();
    e2e::Terminal terminal(launch(way.kind));
    ASSERT_TRUE(wait_for_prompt(terminal)) << terminal.dump();
    if (way.stage == Stage::final_wait) {
        terminal.send(enter_name(way.kind));
        ASSERT_TRUE(terminal.wait_for_row(5, "Bonjour, Zoe !", kTimeout)) << terminal.dump();
    }
    if (way.signal_number != 0) {
        kill(terminal.pid(), way.signal_number);
    } else {
        terminal.send(way.keys);
    }
    const auto status = terminal.wait_for_exit(kTimeout);
    ASSERT_TRUE(status) << terminal.dump();
    EXPECT_EQ(*status, way.expected) << status->describe();
    EXPECT_EQ(differences(fresh_terminal_modes(), modes_of(terminal)), "");
    EXPECT_EQ(keyboard_flag_pushes(terminal.transcript()), keyboard_flag_pops(terminal.transcript()));
    EXPECT_EQ(keyboard_flag_pushes(terminal.transcript()), way.kind == TerminalKind::kitty ? 1 : 0);
    EXPECT_EQ(first_other_control(terminal.transcript()), "");
}

const e2e::ExitStatus kNormalEnd{true, 0};
e2e::ExitStatus killed_by(int signal_number) { return {false, signal_number}; }

const auto kLegacy = TerminalKind::answering;
const auto kKitty = TerminalKind::kitty;
const std::string kKittyCtrlC = kitty::press('c', 5);
const std::string kKittyCtrlBackslash = kitty::press('\\', 5);

INSTANTIATE_TEST_SUITE_P(
    Native, LeavesTheTerminalAsFound,
    testing::Values(
        WayOut{"NormalEnd", kLegacy, Stage::final_wait, "x", 0, kNormalEnd},
        WayOut{"NormalEndKitty", kKitty, Stage::final_wait, kitty::press('x'), 0, kNormalEnd},
        WayOut{"CtrlCInTheNameEntry", kLegacy, Stage::name_entry, "\x03", 0, killed_by(SIGINT)},
        WayOut{"CtrlCInTheWait", kLegacy, Stage::final_wait, "\x03", 0, killed_by(SIGINT)},
        WayOut{"CtrlCKeyInTheNameEntryKitty", kKitty, Stage::name_entry, kKittyCtrlC, 0, killed_by(SIGINT)},
        WayOut{"CtrlCKeyInTheWaitKitty", kKitty, Stage::final_wait, kKittyCtrlC, 0, killed_by(SIGINT)},
        WayOut{"CtrlBackslash", kLegacy, Stage::name_entry, "\x1c", 0, killed_by(SIGQUIT)},
        WayOut{"CtrlBackslashKitty", kKitty, Stage::final_wait, kKittyCtrlBackslash, 0, killed_by(SIGQUIT)},
        WayOut{"Terminate", kLegacy, Stage::name_entry, "", SIGTERM, killed_by(SIGTERM)},
        WayOut{"TerminateKitty", kKitty, Stage::final_wait, "", SIGTERM, killed_by(SIGTERM)},
        WayOut{"HangUp", kLegacy, Stage::final_wait, "", SIGHUP, killed_by(SIGHUP)},
        WayOut{"HangUpKitty", kKitty, Stage::name_entry, "", SIGHUP, killed_by(SIGHUP)}),
    testing_support::case_name);

// Under a shell with job control: Ctrl+Z stops the program with the terminal as found,
// and `fg` (once the test has looked, and pressed Enter) gives it back its own modes.
class Suspend : public testing::TestWithParam<TerminalKind> {};

TEST_P(Suspend, CtrlZThenFg)
{
    const TerminalKind kind = GetParam();
    e2e::Launch program =
        launch(kind, R"(set -m; "$@"; echo "stopped: $?"; read -r; fg >/dev/null; echo "ended: $?")");
    e2e::Terminal terminal(program);
    ASSERT_TRUE(wait_for_prompt(terminal)) << terminal.dump();

    terminal.send(kind == TerminalKind::kitty ? kitty::press('z', 5) : "\x1a");
    ASSERT_TRUE(terminal.wait_for_text("stopped: 148", kTimeout)) << terminal.dump();
    EXPECT_EQ(differences(fresh_terminal_modes(), modes_of(terminal)), "");
    EXPECT_EQ(keyboard_flag_pushes(terminal.transcript()), keyboard_flag_pops(terminal.transcript()));

    // After `fg` the program takes per-key input again.
    terminal.send("\r");
    ASSERT_TRUE(
        terminal.wait_until([](const e2e::Terminal& t) { return !t.line_modes().canonical; }, kTimeout));
    if (kind == TerminalKind::kitty) {
        ASSERT_TRUE(terminal.wait_until(
            [](const e2e::Terminal& t) { return keyboard_flag_pushes(t.transcript()) == 2; }, kTimeout));
    }
    terminal.send(enter_name(kind));
    ASSERT_TRUE(terminal.wait_for_text("Bonjour, Zoe !", kTimeout)) << terminal.dump();
    terminal.send(kind == TerminalKind::kitty ? kitty::press('x') : "x");
    ASSERT_TRUE(terminal.wait_for_text("ended: 0", kTimeout)) << terminal.dump();
    EXPECT_EQ(differences(fresh_terminal_modes(), modes_of(terminal)), "");
    EXPECT_EQ(keyboard_flag_pushes(terminal.transcript()), keyboard_flag_pops(terminal.transcript()));
}

INSTANTIATE_TEST_SUITE_P(Native, Suspend, testing::Values(TerminalKind::answering, TerminalKind::kitty),
                         testing_support::case_name);

// Under the kitty protocol the signal keys reach the program as key reports; it
// signals the terminal's foreground job with them, as the terminal driver would, so
// that a script that runs the program sees them too. The settings found decide.
struct SignalKey {
    const char* name;
    const char* settings;  // stty arguments applied before the program starts
    std::string key;
    const char* shown;  // what the script shows once the program has ended; empty: it goes on
};

class SignalKeyUnderKitty : public testing::TestWithParam<SignalKey> {
protected:
    static void SetUpTestSuite()
    {
        const rlimit no_core{0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
    }
};

TEST_P(SignalKeyUnderKitty, ReachesTheWholeForegroundJob)
{
    const SignalKey& c = GetParam();
    const std::string script =
        std::string("stty ") + c.settings +
        R"sh(; before=$(stty -g); trap 'echo trapped' INT QUIT; "$@"; rc=$?; )sh" +
        R"sh([ "$(stty -g)" = "$before" ] && same=same || same=changed; echo "rc=$rc $same")sh";
    e2e::Terminal terminal(launch(TerminalKind::kitty, script));
    ASSERT_TRUE(wait_for_prompt(terminal)) << terminal.dump();
    terminal.send(kitty::type("ab") + c.key);
    if (std::string_view(c.shown).empty()) {
        // Not a signal key here: it types its control character, as at a legacy terminal.
        terminal.send(kitty::press(kitty::enter));
        ASSERT_TRUE(terminal.wait_for_text("Bonjour, ab\u2665 !", kTimeout)) << terminal.dump();
        terminal.send(kitty::press('x'));
        ASSERT_TRUE(terminal.wait_for_text("rc=0 same", kTimeout)) << terminal.dump();
        return;
    }
    ASSERT_TRUE(terminal.wait_for_text(c.shown, kTimeout)) << terminal.dump();
    EXPECT_TRUE(terminal.contains("trapped")) << "the script did not get the signal: " << terminal.dump();
}

INSTANTIATE_TEST_SUITE_P(Native, SignalKeyUnderKitty,
                         testing::Values(SignalKey{"Interrupt", "sane", kitty::press('c', 5), "rc=130 same"},
                                         SignalKey{"Quit", "sane", kitty::press('\\', 5), "rc=131 same"},
                                         SignalKey{"InterruptKeyChanged", "intr ^K", kitty::press('k', 5),
                                                   "rc=130 same"},
                                         SignalKey{"InterruptKeyOff", "intr undef", kitty::press('c', 5), ""},
                                         SignalKey{"SignalsOff", "-isig", kitty::press('c', 5), ""}),
                         testing_support::case_name);

// Ctrl+Z stops the whole job: a script that runs the program stops with it, so
// that the shell gets the terminal back, and both go on together after `fg`.
TEST(SignalKeyUnderKitty, SuspendStopsTheWholeJob)
{
    const std::string script = R"sh(set -m; bash -c '"$@"; echo "script: $?"' job "$@"; )sh"
                               R"sh(echo "stopped: $?"; read -r; fg >/dev/null)sh";
    e2e::Terminal terminal(launch(TerminalKind::kitty, script));
    ASSERT_TRUE(wait_for_prompt(terminal)) << terminal.dump();
    terminal.send(kitty::press('z', 5));
    ASSERT_TRUE(terminal.wait_for_text("stopped: 148", kTimeout)) << terminal.dump();
    EXPECT_EQ(differences(fresh_terminal_modes(), modes_of(terminal)), "");

    terminal.send("\r");
    ASSERT_TRUE(
        terminal.wait_until([](const e2e::Terminal& t) { return !t.line_modes().canonical; }, kTimeout));
    terminal.send(kitty::type("Zoe") + kitty::press(kitty::enter));
    ASSERT_TRUE(terminal.wait_for_text("Bonjour, Zoe !", kTimeout)) << terminal.dump();
    terminal.send(kitty::press('x'));
    ASSERT_TRUE(terminal.wait_for_text("script: 0", kTimeout)) << terminal.dump();
    EXPECT_EQ(differences(fresh_terminal_modes(), modes_of(terminal)), "");
}

// The terminal closed under the program: it ends at once, and not with success.
struct LostTerminal {
    const char* name;
    Stage stage;
    bool hangup_ignored;  // so that only the failed read tells
};

class TerminalGone : public testing::TestWithParam<LostTerminal> {};

bool read_until(int master, std::string& output, std::string_view text)
{
    const auto deadline = Clock::now() + kTimeout;
    while (output.find(text) == std::string::npos) {
        if (Clock::now() >= deadline) {
            return false;
        }
        char buffer[1024];
        const ssize_t got = read(master, buffer, sizeof buffer);
        if (got > 0) {
            output.append(buffer, static_cast<std::size_t>(got));
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    return true;
}

TEST_P(TerminalGone, EndsTheProgram)
{
    e2e::PreparedCommand program(launch(TerminalKind::answering));
    int master = -1;
    winsize size{24, 80, 0, 0};
    const pid_t child = forkpty(&master, nullptr, nullptr, &size);
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (GetParam().hangup_ignored) {
            signal(SIGHUP, SIG_IGN);
        }
        program.exec();
    }
    std::string output;
    // Asked and never answered: the program is still waiting for the answers.
    bool ready =
        read_until(master, output, GetParam().stage == Stage::startup_answers ? "\x1b[c" : "nom ? :");
    if (ready && GetParam().stage == Stage::final_wait) {
        ready = write(master, "Zoe\r", 4) == 4 && read_until(master, output, "Bonjour, Zoe !");
    }
    close(master);

    int status = 0;
    pid_t reaped = 0;
    const auto deadline = Clock::now() + kTimeout;
    while ((reaped = waitpid(child, &status, WNOHANG)) == 0 && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (reaped == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    ASSERT_TRUE(ready) << output;
    ASSERT_EQ(reaped, child) << "still running with its terminal gone";
    // Whichever comes first ends it: the hang-up signal, or the read that fails.
    if (WIFSIGNALED(status)) {
        EXPECT_FALSE(GetParam().hangup_ignored);
        EXPECT_EQ(WTERMSIG(status), SIGHUP);
    } else {
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 5);
    }
}

INSTANTIATE_TEST_SUITE_P(Native, TerminalGone,
                         testing::Values(LostTerminal{"InTheStartupWaitHangupIgnored", Stage::startup_answers,
                                                      true},
                                         LostTerminal{"InTheNameEntry", Stage::name_entry, false},
                                         LostTerminal{"InTheWait", Stage::final_wait, false},
                                         LostTerminal{"InTheNameEntryHangupIgnored", Stage::name_entry, true},
                                         LostTerminal{"InTheWaitHangupIgnored", Stage::final_wait, true}),
                         testing_support::case_name);

}  // namespace
