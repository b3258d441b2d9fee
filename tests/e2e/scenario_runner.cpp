/*
 * Plays one scenario as a user would: starts the program in a terminal, waits for the prompt,
 * sends each step's keys, then compares the exit status and the whole screen. A failed ASSERT
 * returns from run_scenario at once, so later keys are not sent to a screen in the wrong state.
 */
#include "scenario_runner.hpp"

#include <gtest/gtest.h>

#include <string>

#include "program_under_test.hpp"

namespace e2e {
namespace {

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
    // An expectation without a cursor matches wherever the cursor is.
    return terminal.row(expected.row) == expected.text &&
           (!expected.cursor || terminal.cursor() == *expected.cursor);
}

}  // namespace

void run_scenario(const Scenario& scenario)
{
    Terminal terminal(program_under_test().at(scenario.terminal).launch());

    const ScreenShows prompt{kNameRow - 1, std::string(kPrompt), CursorPosition{kNameRow, 0}};
    ASSERT_TRUE(terminal.wait_until([&](const Terminal& t) { return shows(t, prompt); }, kStartTimeout))
        << "waiting for " << describe(prompt) << "\n"
        << terminal.dump();
    // Keys typed while the system still echoes them would land on the screen behind
    // the program's back (Wine's console takes the terminal over at its first read).
    ASSERT_TRUE(terminal.wait_for_per_key_mode(kStepTimeout)) << "the terminal still echoes what is typed\n"
                                                              << terminal.dump();

    for (std::size_t index = 0; index < scenario.steps.size(); ++index) {
        const Step& step = scenario.steps[index];
        const bool last = index + 1 == scenario.steps.size();
        if (last) {
            // The program must still be waiting here; otherwise an early end with the right status
            // and screen could pass unnoticed.
            ASSERT_TRUE(terminal.running()) << "the program ended before its final key\n" << terminal.dump();
        }
        terminal.send(step.keys);
        // A step without an expected screen, such as a final key, is sent and not waited for.
        if (step.until) {
            ASSERT_TRUE(
                terminal.wait_until([&](const Terminal& t) { return shows(t, *step.until); }, kStepTimeout))
                << "step " << index + 1 << ": waiting for " << describe(*step.until) << "\n"
                << terminal.dump();
        }
    }

    const std::optional<ExitStatus> status = terminal.wait_for_exit(kExitTimeout);
    ASSERT_TRUE(status.has_value()) << "the program did not end after its final key\n" << terminal.dump();
    EXPECT_EQ(*status, (ExitStatus{true, scenario.exit_status})) << status->describe();

    std::vector<std::string> expected = scenario.final_rows;
    // Pads the expected rows with empty ones to the terminal's height, so stray text below the
    // greeting fails the comparison.
    expected.resize(static_cast<std::size_t>(terminal.row_count()));
    EXPECT_EQ(terminal.rows(), expected) << terminal.dump();
}

}  // namespace e2e
