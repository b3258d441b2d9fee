#include "scenario_runner.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>

namespace e2e {
namespace {

struct ProgramArguments {
    std::string program;
    std::string launcher;
    std::map<std::string, std::string> environment;
};

ProgramArguments& program_arguments()
{
    static ProgramArguments arguments;
    return arguments;
}

std::string environment_value(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

bool on_path(const std::string& program)
{
    if (program.find('/') != std::string::npos) {
        return std::filesystem::exists(program);
    }
    std::istringstream directories(environment_value("PATH"));
    for (std::string directory; std::getline(directories, directory, ':');) {
        if (!directory.empty() &&
            std::filesystem::exists(std::filesystem::path(directory) / program)) {
            return true;
        }
    }
    return false;
}

std::string describe(const ScreenShows& expected)
{
    std::string text = "row " + std::to_string(expected.row) + " showing \"" + expected.text + "\"";
    if (expected.cursor) {
        text += " with the cursor at row " + std::to_string(expected.cursor->row) + ", column " +
                std::to_string(expected.cursor->column);
    }
    return text;
}

bool shows(const Terminal& terminal, const ScreenShows& expected)
{
    return terminal.row(expected.row) == expected.text &&
           (!expected.cursor || terminal.cursor() == *expected.cursor);
}

}  // namespace

std::string take_program_arguments(int argc, char** argv)
{
    ProgramArguments& named = program_arguments();
    for (int index = 1; index < argc; ++index) {
        const std::string option = argv[index];
        if (index + 1 == argc) {
            return "no value after " + option;
        }
        const std::string value = argv[++index];
        const auto equals = value.find('=');
        if (option == "--program") {
            named.program = value;
        } else if (option == "--launcher") {
            named.launcher = value;
        } else if (option == "--env" && equals != std::string::npos && equals > 0) {
            named.environment[value.substr(0, equals)] = value.substr(equals + 1);
        } else {
            return "cannot use " + option + " " + value;
        }
    }
    return "";
}

Launch program_under_test()
{
    const ProgramArguments& named = program_arguments();
    Launch launch;
    if (named.program.empty()) {
        ADD_FAILURE() << "no program to test: give --program PATH";
        return launch;
    }
    if (!std::filesystem::exists(named.program)) {
        ADD_FAILURE() << "the program to test, " << named.program
                      << ", does not exist: build it first (make windows, make native)";
        return launch;
    }
    if (!named.launcher.empty()) {
        if (!on_path(named.launcher)) {
            ADD_FAILURE() << "cannot run the program: " << named.launcher << " is not installed";
            return launch;
        }
        launch.command.push_back(named.launcher);
    }
    launch.command.push_back(named.program);
    launch.rows = kRows;
    launch.columns = kColumns;
    launch.environment = {{"LANG", "C.UTF-8"}, {"TERM", "xterm-256color"}};
    launch.unset = {"LC_ALL", "LC_CTYPE", "LC_MESSAGES"};
    for (const auto& [name, value] : named.environment) {
        launch.environment[name] = value;
    }
    return launch;
}

void run_scenario(const Scenario& scenario, const Launch& program)
{
    ASSERT_FALSE(program.command.empty());
    Terminal terminal(program);

    const ScreenShows prompt{kNameRow - 1, std::string(kPrompt), CursorPosition{kNameRow, 0}};
    ASSERT_TRUE(
        terminal.wait_until([&](const Terminal& t) { return shows(t, prompt); }, kStartTimeout))
        << "waiting for " << describe(prompt) << "\n"
        << terminal.dump();
    // Keys typed while the system still echoes them would land on the screen behind
    // the program's back (Wine's console takes the terminal over at its first read).
    ASSERT_TRUE(
        terminal.wait_until([](const Terminal& t) { return !t.line_modes().echo; }, kStepTimeout))
        << "the terminal still echoes what is typed\n"
        << terminal.dump();

    for (std::size_t index = 0; index < scenario.steps.size(); ++index) {
        const Step& step = scenario.steps[index];
        const bool last = index + 1 == scenario.steps.size();
        if (last) {
            ASSERT_TRUE(terminal.running()) << "the program ended before its final key\n"
                                            << terminal.dump();
        }
        terminal.send(step.keys);
        if (step.until) {
            ASSERT_TRUE(terminal.wait_until(
                [&](const Terminal& t) { return shows(t, *step.until); }, kStepTimeout))
                << "step " << index + 1 << ": waiting for " << describe(*step.until) << "\n"
                << terminal.dump();
        }
    }

    const std::optional<ExitStatus> status = terminal.wait_for_exit(kExitTimeout);
    ASSERT_TRUE(status.has_value()) << "the program did not end after its final key\n"
                                    << terminal.dump();
    EXPECT_EQ(*status, (ExitStatus{true, scenario.exit_status})) << status->describe();

    std::vector<std::string> expected = scenario.final_rows;
    expected.resize(static_cast<std::size_t>(terminal.row_count()));
    EXPECT_EQ(terminal.rows(), expected) << terminal.dump();
}

}  // namespace e2e
