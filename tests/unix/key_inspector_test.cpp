// The key inspector (tools/keys) at a legacy terminal and at one that speaks the kitty
// keyboard protocol: each key shows as the program decodes it, its end key ends it
// with status 0, and the terminal is left as it was found.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "native_terminal.hpp"
#include "printers.hpp"

namespace {

using namespace native;
using testing_support::PrintTo;

struct InspectorCase {
    const char* name;
    TerminalKind kind;
    std::string keys;  // typed before the end key
    std::string shown;
};

const InspectorCase kInspectorCases[] = {
    {"legacy_letter", TerminalKind::answering, "a", "down  vk 0x41 A  scan 0x1E  char 0x61 'a'  mods none"},
    {"legacy_left", TerminalKind::answering, "\x1b[D", "down  vk 0x25 Left"},
    {"kitty_release", TerminalKind::kitty, kitty::release('a'), "up    vk 0x41 A"},
    {"kitty_lone_ctrl", TerminalKind::kitty, kitty::press(kitty::left_control, 5), "LeftCtrl"},
};

class KeyInspector : public testing::TestWithParam<InspectorCase> {};

TEST_P(KeyInspector, ShowsEachKeyAndEndsOnItsKey)
{
    const InspectorCase& test = GetParam();
    e2e::Terminal terminal(launch(test.kind));
    ASSERT_TRUE(terminal.wait_for_text("q ends.", kTimeout)) << terminal.dump();
    terminal.send(test.keys);
    ASSERT_TRUE(terminal.wait_for_text(test.shown, kTimeout)) << terminal.dump();
    terminal.send(test.kind == TerminalKind::kitty ? kitty::press('q') : std::string("q"));
    const auto status = terminal.wait_for_exit(kTimeout);
    ASSERT_TRUE(status) << terminal.dump();
    EXPECT_EQ(*status, e2e::ExitStatus{}) << status->describe();
    EXPECT_EQ(differences(fresh_terminal_modes(), modes_of(terminal)), "");
    EXPECT_EQ(keyboard_flag_pushes(terminal.transcript()), keyboard_flag_pops(terminal.transcript()));
}

INSTANTIATE_TEST_SUITE_P(Tool, KeyInspector, testing::ValuesIn(kInspectorCases), testing_support::case_name);

// With no terminal anywhere (standard input from /dev/null, standard output a pipe or
// a file, and a session of its own, without a controlling terminal), the inspector
// says on standard error that it needs one and fails, instead of waiting on a pipe.
TEST(KeyInspectorWithoutATerminal, SaysSoAndFails)
{
    const std::string output_file = testing::TempDir() + "key-inspector-output-" + std::to_string(getpid());
    for (const bool output_to_file : {false, true}) {
        const std::string program = e2e::program_under_test().path;
        const std::string output = output_to_file ? "> \"" + output_file + "\"" : "| cat";
        const std::string command = "setsid -w bash -c 'set -o pipefail; timeout 10 \"$0\" < /dev/null " +
                                    output + "; echo \"status $?\"' '" + program + "' 2>&1";
        FILE* run = popen(command.c_str(), "r");
        ASSERT_NE(run, nullptr);
        std::string said;
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, run) != nullptr) {
            said += buffer;
        }
        pclose(run);
        EXPECT_EQ(said,
                  "keys: needs a terminal: standard input or output, or one of the process's own\nstatus 1\n")
            << (output_to_file ? "output to a file" : "output to a pipe");
    }
    std::remove(output_file.c_str());
}

}  // namespace
