// Every way the program can end leaves the terminal's modes and the keyboard
// protocol's flags as it found them.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <string>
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
    std::string_view wrapper = {};  // a script that runs the program, as native::launch takes it
};

// Standard input open for reading only: what the program writes to the terminal goes
// through standard output.
constexpr std::string_view kInputReadOnly = R"(exec "$@" 0</dev/tty)";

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
    e2e::Terminal terminal(launch(way.kind, way.wrapper));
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
        WayOut{"HangUpKitty", kKitty, Stage::name_entry, "", SIGHUP, killed_by(SIGHUP)},
        WayOut{"NormalEndInputReadOnlyKitty", kKitty, Stage::final_wait, kitty::press('x'), 0, kNormalEnd,
               kInputReadOnly},
        WayOut{"TerminateInputReadOnlyKitty", kKitty, Stage::name_entry, "", SIGTERM, killed_by(SIGTERM),
               kInputReadOnly}),
    testing_support::case_name);

// Under a shell with job control: Ctrl+Z stops the program with the terminal as found,
// and `fg` (once the test has looked, and pressed Enter) gives it back its own modes.
// The stop signals that the terminal driver sends a background job stop it the same
// way when they come from `kill`.
struct StopCase {
    const char* name;
    TerminalKind kind;
    int signal_number;  // sent to the program's job with kill; 0: Ctrl+Z is typed
};

// A shell that outlives the interrupt, which reaches it too, then reads the line the
// program left on the terminal, written so that every byte shows.
constexpr std::string_view kThenReadTheRest =
    R"(trap 'echo trapped' INT; "$@"; echo "ended: $?"; IFS= read -r line; printf 'left over: [%q]\n' "$line")";

// As at the terminal driver, Ctrl+C drops what came before it and nothing after it: the
// keys typed behind it in the same write are the shell's. (They reach the terminal
// while it is in per-key mode, so the line ends with a line feed: a CR there stays CR.)
TEST(SignalKey, LeavesWhatCameAfterItForTheShell)
{
    e2e::Terminal terminal(launch(TerminalKind::answering, kThenReadTheRest));
    ASSERT_TRUE(wait_for_prompt(terminal)) << terminal.dump();
    terminal.send("J");
    ASSERT_TRUE(terminal.wait_for_row(4, "J", kTimeout)) << terminal.dump();
    terminal.send("\x03typed-after\n");
    ASSERT_TRUE(terminal.wait_for_text("left over: [", kTimeout)) << terminal.dump();
    EXPECT_TRUE(terminal.contains("ended: 130")) << terminal.dump();
    EXPECT_TRUE(terminal.contains("left over: [typed-after]")) << terminal.dump();
}

// Every character that stty names for the interrupt is the interrupt, Ctrl or not: a
// letter, DEL (the Backspace key), CR (Enter), ESC, as at the terminal driver.
struct InterruptCharacter {
    const char* name;
    std::string stty;  // stty's word for it
    std::string key;   // what the terminal sends
};

class InterruptCharacters : public testing::TestWithParam<InterruptCharacter> {};

TEST_P(InterruptCharacters, EndTheProgramByTheInterrupt)
{
    const InterruptCharacter& c = GetParam();
    e2e::Terminal terminal(launch(
        TerminalKind::answering,
        "stty intr '" + c.stty + "'; trap 'echo trapped' INT; \"$@\"; echo \"ended: $?\"; stty intr '^C'"));
    ASSERT_TRUE(wait_for_prompt(terminal)) << terminal.dump();
    terminal.send(c.key);
    ASSERT_TRUE(terminal.wait_for_text("ended: 130", kTimeout)) << terminal.dump();
}

INSTANTIATE_TEST_SUITE_P(Stty, InterruptCharacters,
                         testing::Values(InterruptCharacter{"letter", "a", "a"},
                                         InterruptCharacter{"delete", "^?", "\x7f"},
                                         InterruptCharacter{"carriage_return", "^M", "\r"},
                                         InterruptCharacter{"escape", "^[", "\x1b"}),
                         testing_support::case_name);

// Given a terminal that is not its controlling one (from a shell at another terminal:
// `greeting < /dev/pts/N > /dev/pts/N`), the program stops on Ctrl+Z with that
// terminal given back, and takes its per-key mode again on `fg`.
TEST(SuspendAtAnotherTerminal, ThenFg)
{
    int given = -1;
    int given_side = -1;
    ASSERT_EQ(openpty(&given, &given_side, nullptr, nullptr, nullptr), 0);
    const std::string name = ttyname(given_side);
    close(given_side);
    const auto per_key = [given] {
        termios modes{};
        return tcgetattr(given, &modes) == 0 && (modes.c_lflag & ICANON) == 0;
    };
    e2e::Launch shell = launch(TerminalKind::answering,
                               R"(set -m; "$@" < ")" + name + R"(" > ")" + name +
                                   R"("; echo "stopped: $?"; read -r; fg >/dev/null; echo "ended: $?")");
    e2e::Terminal terminal(shell);
    const auto until = [](const std::function<bool()>& condition) {
        for (const auto deadline = Clock::now() + kTimeout; Clock::now() < deadline;) {
            if (condition()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    };
    ASSERT_TRUE(until(per_key)) << "the program never took the terminal it was given";
    ASSERT_EQ(write(given, "\x1a", 1), 1);
    ASSERT_TRUE(terminal.wait_for_text("stopped: 148", kTimeout)) << terminal.dump();
    EXPECT_FALSE(per_key()) << "the terminal was not given back on Ctrl+Z";
    terminal.send("\r");  // the shell's fg
    ASSERT_TRUE(until(per_key)) << "no per-key mode after fg";
    ASSERT_EQ(write(given, "Zoe\rx", 5), 5);
    ASSERT_TRUE(terminal.wait_for_text("ended: 0", kTimeout)) << terminal.dump();
    close(given);
}

class Suspend : public testing::TestWithParam<StopCase> {};

TEST_P(Suspend, ThenFg)
{
    const StopCase& c = GetParam();
    e2e::Launch program =
        launch(c.kind, R"(set -m; "$@"; echo "stopped: $?"; read -r; fg >/dev/null; echo "ended: $?")");
    e2e::Terminal terminal(program);
    ASSERT_TRUE(wait_for_prompt(terminal)) << terminal.dump();

    if (c.signal_number == 0) {
        terminal.send(c.kind == TerminalKind::kitty ? kitty::press('z', 5) : "\x1a");
    } else {
        kill(-tcgetpgrp(terminal.master_fd()), c.signal_number);
    }
    const int stop_signal = c.signal_number == 0 ? SIGTSTP : c.signal_number;
    ASSERT_TRUE(terminal.wait_for_text("stopped: " + std::to_string(128 + stop_signal), kTimeout))
        << terminal.dump();
    EXPECT_EQ(differences(fresh_terminal_modes(), modes_of(terminal)), "");
    EXPECT_EQ(keyboard_flag_pushes(terminal.transcript()), keyboard_flag_pops(terminal.transcript()));

    // After `fg` the program takes per-key input again.
    terminal.send("\r");
    ASSERT_TRUE(terminal.wait_for_per_key_mode(kTimeout));
    if (c.kind == TerminalKind::kitty) {
        ASSERT_TRUE(terminal.wait_until(
            [](const e2e::Terminal& t) { return keyboard_flag_pushes(t.transcript()) == 2; }, kTimeout));
    }
    terminal.send(enter_name(c.kind));
    ASSERT_TRUE(terminal.wait_for_text("Bonjour, Zoe !", kTimeout)) << terminal.dump();
    terminal.send(c.kind == TerminalKind::kitty ? kitty::press('x') : "x");
    ASSERT_TRUE(terminal.wait_for_text("ended: 0", kTimeout)) << terminal.dump();
    EXPECT_EQ(differences(fresh_terminal_modes(), modes_of(terminal)), "");
    EXPECT_EQ(keyboard_flag_pushes(terminal.transcript()), keyboard_flag_pops(terminal.transcript()));
}

INSTANTIATE_TEST_SUITE_P(Native, Suspend,
                         testing::Values(StopCase{"CtrlZ", kLegacy, 0}, StopCase{"CtrlZKitty", kKitty, 0},
                                         StopCase{"TerminalInput", kLegacy, SIGTTIN},
                                         StopCase{"TerminalInputKitty", kKitty, SIGTTIN},
                                         StopCase{"TerminalOutput", kLegacy, SIGTTOU},
                                         StopCase{"TerminalOutputKitty", kKitty, SIGTTOU}),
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
    ASSERT_TRUE(terminal.wait_for_per_key_mode(kTimeout));
    terminal.send(kitty::type("Zoe") + kitty::press(kitty::enter));
    ASSERT_TRUE(terminal.wait_for_text("Bonjour, Zoe !", kTimeout)) << terminal.dump();
    terminal.send(kitty::press('x'));
    ASSERT_TRUE(terminal.wait_for_text("script: 0", kTimeout)) << terminal.dump();
    EXPECT_EQ(differences(fresh_terminal_modes(), modes_of(terminal)), "");
}

// The terminal closed under the program. Whichever comes first ends it: the hang-up
// signal, or the read that fails. A read that fails in the start-up wait or the name
// entry fails the dialogue, with the report on standard output and status 5 (EIO);
// one in the final wait ends the wait, as at a stream that fails.
struct LostTerminal {
    const char* name;
    Stage stage;
    bool hangup_ignored;  // so that only the failed read tells
    bool output_to_file;  // where the report can be read
};

class TerminalGone : public testing::TestWithParam<LostTerminal> {};

std::string contents_of(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Reads what the program writes to the terminal until `done` holds.
bool read_until(int master, std::string& output, const std::function<bool()>& done)
{
    const auto deadline = Clock::now() + kTimeout;
    while (!done()) {
        if (Clock::now() >= deadline) {
            return false;
        }
        pollfd ready{master, POLLIN, 0};
        char buffer[1024];
        if (poll(&ready, 1, 10) == 1) {
            const ssize_t got = read(master, buffer, sizeof buffer);
            if (got > 0) {
                output.append(buffer, static_cast<std::size_t>(got));
            }
        }
    }
    return true;
}

TEST_P(TerminalGone, EndsTheProgram)
{
    const LostTerminal& c = GetParam();
    const std::string output_file = testing::TempDir() + "greeting-lost-terminal-" + c.name;
    std::remove(output_file.c_str());
    const std::string wrapper = c.output_to_file ? R"(exec "$@" >")" + output_file + "\"" : "";
    e2e::PreparedCommand program(launch(TerminalKind::answering, wrapper));
    int master = -1;
    winsize size{24, 80, 0, 0};
    const pid_t child = forkpty(&master, nullptr, nullptr, &size);
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (c.hangup_ignored) {
            signal(SIGHUP, SIG_IGN);
        }
        program.exec();
    }
    std::string output;
    const auto shown = [&](std::string_view text) {
        return [&, text] {
            return (c.output_to_file ? contents_of(output_file) : output).find(text) != std::string::npos;
        };
    };
    // Asked and never answered: the program is still waiting for the answers.
    bool ready = c.stage == Stage::startup_answers
                     ? read_until(master, output, [&] { return output.find("\x1b[c") != std::string::npos; })
                     : read_until(master, output, shown("nom ? :"));
    if (ready && c.stage == Stage::final_wait) {
        ready = write(master, "Zoe\r", 4) == 4 && read_until(master, output, shown("Bonjour, Zoe !"));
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
    if (WIFSIGNALED(status)) {
        EXPECT_FALSE(c.hangup_ignored);
        EXPECT_EQ(WTERMSIG(status), SIGHUP);
        return;
    }
    ASSERT_TRUE(WIFEXITED(status));
    const bool dialogue_failed = c.stage != Stage::final_wait;
    EXPECT_EQ(WEXITSTATUS(status), dialogue_failed ? 5 : 0);
    if (c.output_to_file) {
        const std::string written = contents_of(output_file);
        const std::regex report(
            "Runtime error 5 at \\$([0-9A-F]{16})\r\n  \\$\\1\r\n  \\$[0-9A-F]{16}\r\n\r\n$");
        EXPECT_EQ(std::regex_search(written, report), dialogue_failed) << written;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Native, TerminalGone,
    testing::Values(LostTerminal{"InTheStartupWaitHangupIgnored", Stage::startup_answers, true, false},
                    LostTerminal{"InTheNameEntry", Stage::name_entry, false, false},
                    LostTerminal{"InTheWait", Stage::final_wait, false, false},
                    LostTerminal{"InTheNameEntryHangupIgnored", Stage::name_entry, true, false},
                    LostTerminal{"InTheWaitHangupIgnored", Stage::final_wait, true, false},
                    LostTerminal{"InTheStartupWaitOutputToFile", Stage::startup_answers, true, true},
                    LostTerminal{"InTheNameEntryOutputToFile", Stage::name_entry, true, true},
                    LostTerminal{"InTheWaitOutputToFile", Stage::final_wait, true, true}),
    testing_support::case_name);

}  // namespace
