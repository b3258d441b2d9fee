/*
 * Keeps the one program a test run is about and works out how to start it. take_program_arguments
 * fills a single shared ProgramUnderTest from the command line, and program_under_test checks it
 * and hands it out, so the arguments must be read before the tests run. at() then copies it for a
 * kind of terminal, and launch() turns that into a command, an environment and, for some kinds, a
 * filter on the terminal's answers.
 */
#include "program_under_test.hpp"

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>

namespace e2e {
namespace {

ProgramUnderTest& named_program()
{
    static ProgramUnderTest program;
    return program;
}

bool on_path(const std::string& program)
{
    // As in a shell, a name with a slash is a path and PATH is not searched for it.
    if (program.find('/') != std::string::npos) {
        return std::filesystem::exists(program);
    }
    const char* path = std::getenv("PATH");
    std::istringstream directories(path != nullptr ? path : "");
    for (std::string directory; std::getline(directories, directory, ':');) {
        if (!directory.empty() && std::filesystem::exists(std::filesystem::path(directory) / program)) {
            return true;
        }
    }
    return false;
}

// A kitty terminal answers the keyboard flags query before the device attributes.
std::string with_keyboard_flags_answer(std::string answers)
{
    // The extra answer goes in just before the first match, so "\x1b[?62c" becomes
    // "\x1b[?0u\x1b[?62c". Answers without this start pass unchanged.
    constexpr std::string_view kDeviceAttributesAnswer = "\x1b[?";
    if (const auto at = answers.find(kDeviceAttributesAnswer); at != std::string::npos) {
        answers.insert(at, "\x1b[?0u");
    }
    return answers;
}

}  // namespace

void PrintTo(TerminalKind kind, std::ostream* out)
{
    switch (kind) {
    case TerminalKind::answering: *out << "Answering"; break;
    case TerminalKind::kitty: *out << "Kitty"; break;
    case TerminalKind::silent: *out << "Silent"; break;
    case TerminalKind::dumb: *out << "Dumb"; break;
    case TerminalKind::no_term: *out << "NoTerm"; break;
    }
}

ProgramUnderTest ProgramUnderTest::at(TerminalKind kind) const
{
    ProgramUnderTest program = *this;
    program.terminal = kind;
    return program;
}

std::vector<std::string> ProgramUnderTest::command() const
{
    if (windows_build()) {
        return {wine, path};
    }
    return {path};
}

Launch ProgramUnderTest::launch(std::string_view wrapper) const
{
    Launch launch;
    if (wrapper.empty()) {
        launch.command = command();
    } else {
        // bash -c takes the word after the script as $0, so "greeting" fills that place and the
        // program's own words become "$@".
        launch.command = {"/bin/bash", "-c", std::string(wrapper), "greeting"};
        for (const std::string& word : command()) {
            launch.command.push_back(word);
        }
    }
    launch.environment = {{"LANG", "C.UTF-8"}};
    // These variables take precedence over LANG and could undo the UTF-8 locale.
    launch.unset = {"LC_ALL", "LC_CTYPE", "LC_MESSAGES"};
    switch (terminal) {
    case TerminalKind::answering: launch.environment["TERM"] = "xterm-256color"; break;
    case TerminalKind::kitty:
        launch.environment["TERM"] = "xterm-256color";
        launch.rewrite_answers = with_keyboard_flags_answer;
        break;
    case TerminalKind::silent:
        launch.environment["TERM"] = "xterm-256color";
        launch.rewrite_answers = [](const std::string&) { return std::string(); };
        break;
    case TerminalKind::dumb: launch.environment["TERM"] = "dumb"; break;
    case TerminalKind::no_term: launch.unset.emplace_back("TERM"); break;
    }
    // Applied last, so a variable from --env replaces a LANG or TERM set above.
    for (const auto& [name, value] : environment) {
        launch.environment[name] = value;
    }
    return launch;
}

std::string take_program_arguments(int argc, char** argv)
{
    ProgramUnderTest& named = named_program();
    for (int index = 1; index < argc; ++index) {
        const std::string option = argv[index];
        if (index + 1 == argc) {
            return "no value after " + option;
        }
        const std::string value = argv[++index];
        const auto equals = value.find('=');
        if (option == "--program") {
            named.path = value;
        } else if (option == "--wine") {
            named.wine = value;
        } else if (option == "--env" && equals != std::string::npos && equals > 0) {
            // Splits at the first equals sign, so A=b=c sets A to b=c, while =c has no name and is
            // refused.
            named.environment[value.substr(0, equals)] = value.substr(equals + 1);
        } else {
            return "cannot use " + option + " " + value;
        }
    }
    return "";
}

const ProgramUnderTest& program_under_test()
{
    const ProgramUnderTest& named = named_program();
    // Whether this is a Windows build depends on --wine, which may come after --program, so the
    // checks wait until the options have all been read.
    if (named.path.empty()) {
        throw std::runtime_error("no program to test: give " + std::string(kProgramArguments));
    }
    if (!std::filesystem::exists(named.path)) {
        throw std::runtime_error("the program to test, " + named.path +
                                 ", does not exist: build it first (make windows, make native)");
    }
    if (named.windows_build() && !on_path(named.wine)) {
        throw std::runtime_error("cannot run the program: " + named.wine + " is not installed");
    }
    return named;
}

}  // namespace e2e
