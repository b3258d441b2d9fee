// The program with one standard stream on a terminal and the other redirected, run
// in a pseudo-terminal through a shell that does the redirection. Usage:
//   mixed_streams_tests --program PATH [--wine WINE] [--env NAME=VALUE]...
// (program_under_test.hpp)
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

#include "program_under_test.hpp"
#include "terminal.hpp"

namespace {

using namespace std::chrono_literals;

// Hang guards only; Wine's first start on a loaded machine takes seconds.
constexpr auto kStartBound = 90s;
constexpr auto kStepBound = 30s;

// `script` runs under bash with the program's command line as "$@".
e2e::Launch through_shell(const std::string& script) { return e2e::program_under_test().launch(script); }

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const std::string kNotice = "Produit par :\r\nLe compilateur Tessaroline\r\n\r\nQuel est votre nom ? :\r\n";

// Input from a pipe, output on the terminal: drawn as on a console, so that bytes of
// the name that a terminal would obey are shown as characters instead.
TEST(MixedStreams, NameFromAPipeIsShownSafelyOnTheTerminal)
{
    e2e::Terminal terminal(through_shell("printf 'Ada\\033[31m\\007!\\r\\n' | exec \"$@\""));
    const auto status = terminal.wait_for_exit(kStartBound);
    ASSERT_TRUE(status.has_value()) << "did not end at the end of its input\n" << terminal.dump();
    EXPECT_EQ(*status, e2e::ExitStatus{}) << terminal.dump();
    EXPECT_TRUE(terminal.contains("Quel est votre nom ? :")) << terminal.dump();
    // The escape shows as its glyph; the bell does nothing.
    EXPECT_TRUE(terminal.contains("Bonjour, Ada\u2190[31m! !")) << terminal.dump();
    EXPECT_EQ(terminal.transcript().find("\x1b[31m"), std::string::npos);
    EXPECT_EQ(terminal.bells(), 0);
}

// Input typed at the terminal, output into a file: the file gets the plain dialogue,
// and the terminal nothing of it but the typing. The shell reads what the program
// left of its input: the key typed after the greeting is the program's only if it
// waited for one.
TEST(MixedStreams, OutputToAFileWhileTheNameIsTyped)
{
    const std::string path = testing::TempDir() + "mixed-output-" + std::to_string(::getpid());
    e2e::Terminal terminal(through_shell(
        "\"$@\" > '" + path +
        R"('; echo "ended: $?"; stty -a | head -4; IFS= read -r line; echo "left over: [$line]")"));
    const std::string greeting = kNotice + "Bonjour, Ada !\r\n";
    const auto file_holds = [&](std::size_t size) {
        return [&, size](const e2e::Terminal&) { return read_file(path).size() >= size; };
    };
    ASSERT_TRUE(terminal.wait_until(file_holds(kNotice.size()), kStartBound)) << terminal.dump();
    EXPECT_EQ(read_file(path), kNotice);
    // Typed before the program has the terminal in per-key mode, the keys would be the
    // line discipline's (Wine's console takes the terminal at its first look for input).
    ASSERT_TRUE(terminal.wait_for_per_key_mode(kStepBound)) << "the terminal still echoes what is typed\n"
                                                            << terminal.dump();
    terminal.send("Ada\r");
    ASSERT_TRUE(terminal.wait_until(file_holds(greeting.size()), kStepBound)) << terminal.dump();
    EXPECT_EQ(read_file(path), greeting);
    terminal.send("k");
    ASSERT_TRUE(terminal.wait_for_text("ended: ", kStepBound)) << terminal.dump();
    EXPECT_TRUE(terminal.contains("ended: 0")) << terminal.dump();
    // Wine's console process may still be reading the terminal for a moment after the
    // program has ended, and take a line end meant for the shell: send it until one
    // reaches the shell.
    bool shell_read = false;
    for (int tries = 0; tries < 20 && !shell_read; ++tries) {
        terminal.send("\n");
        shell_read = terminal.wait_for_text("left over: [", std::chrono::milliseconds(500));
    }
    ASSERT_TRUE(shell_read) << terminal.dump();
    EXPECT_TRUE(terminal.contains("left over: []")) << "ended before a key was pressed\n" << terminal.dump();
    EXPECT_EQ(read_file(path), greeting);
    EXPECT_TRUE(terminal.contains("Ada")) << terminal.dump();
    EXPECT_FALSE(terminal.contains("Bonjour")) << terminal.dump();
    std::remove(path.c_str());
}

// The standard stream that is the terminal may be open one way only: the terminal
// is still asked, drawn on and read from, both ways.
TEST(MixedStreams, ATerminalStreamOpenOneWayStillServes)
{
    e2e::Terminal drawn_on(through_shell("printf 'Ada\\r\\n' | exec \"$@\" > /dev/tty"));
    const auto drawn_status = drawn_on.wait_for_exit(kStartBound);
    ASSERT_TRUE(drawn_status.has_value()) << drawn_on.dump();
    EXPECT_EQ(*drawn_status, e2e::ExitStatus{}) << drawn_on.dump();
    EXPECT_TRUE(drawn_on.contains("Bonjour, Ada !")) << drawn_on.dump();

    const std::string path = testing::TempDir() + "one-way-" + std::to_string(::getpid());
    e2e::Terminal typed_at(through_shell("exec \"$@\" < /dev/tty > '" + path + "'"));
    ASSERT_TRUE(typed_at.wait_until(
        [&](const e2e::Terminal&) { return read_file(path).size() >= kNotice.size(); }, kStartBound))
        << typed_at.dump();
    // As above: typed before the terminal is in per-key mode, the driver would echo the
    // keys and send CR as LF.
    ASSERT_TRUE(typed_at.wait_for_per_key_mode(kStepBound)) << "the terminal still echoes what is typed\n"
                                                            << typed_at.dump();
    typed_at.send("Ada\r");
    ASSERT_TRUE(typed_at.wait_until(
        [&](const e2e::Terminal&) { return read_file(path).find("Bonjour") != std::string::npos; },
        kStepBound))
        << typed_at.dump();
    typed_at.send("k");
    const auto typed_status = typed_at.wait_for_exit(kStepBound);
    ASSERT_TRUE(typed_status.has_value()) << typed_at.dump();
    EXPECT_EQ(*typed_status, e2e::ExitStatus{});
    EXPECT_EQ(read_file(path), kNotice + "Bonjour, Ada !\r\n");
    std::remove(path.c_str());
}

}  // namespace
