// The program that a pseudo-terminal or stream suite tests, and how to start it. Every
// such suite reads it from its command line in the same words, which its CMake
// registration gives (tests/CMakeLists.txt, tests/windows/CMakeLists.txt):
//
//   --program PATH [--wine WINE] [--env NAME=VALUE]...
//
// --wine says that PATH is the Windows build, which WINE runs. The variables are set
// for the program on top of those every run gets: a UTF-8 locale, and the TERM of the
// terminal it is given.
#pragma once

#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "terminal.hpp"

namespace e2e {

// The terminal a run plays: what TERM says, and how it answers the program's queries.
enum class TerminalKind {
    answering,  // xterm-256color, answering the cursor position and device attributes queries
    kitty,      // the same, and it speaks the kitty keyboard protocol
    silent,     // xterm-256color, but it answers nothing
    dumb,       // TERM=dumb: a terminal that takes no escape sequences
    no_term,    // TERM unset
};
void PrintTo(TerminalKind kind, std::ostream* out);

struct ProgramUnderTest {
    std::string path;
    std::string wine;  // empty for a native program
    std::map<std::string, std::string> environment;
    TerminalKind terminal = TerminalKind::answering;

    [[nodiscard]] bool windows_build() const { return !wine.empty(); }
    // The same program at another kind of terminal.
    [[nodiscard]] ProgramUnderTest at(TerminalKind kind) const;
    [[nodiscard]] std::vector<std::string> command() const;
    // How to start it, in a pseudo-terminal of its kind. With a `wrapper`, that bash
    // script starts instead, with the program's command line as "$@".
    [[nodiscard]] Launch launch(std::string_view wrapper = {}) const;
};

inline constexpr std::string_view kProgramArguments = "--program PATH [--wine WINE] [--env NAME=VALUE]...";

// Reads the program from argv[1] on (what GoogleTest has left of the command line);
// gives what it could not understand, or nothing.
std::string take_program_arguments(int argc, char** argv);

// The program the command line named; throws std::runtime_error saying why it cannot
// run, so that each test that needs it fails with that message.
const ProgramUnderTest& program_under_test();

}  // namespace e2e
