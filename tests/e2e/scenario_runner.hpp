// Runs a scenario of the table against one build of the program, with GoogleTest
// assertions, so that each build's end-to-end test is a few lines.
#pragma once

#include <chrono>
#include <string>

#include "scenarios.hpp"
#include "terminal.hpp"

namespace e2e {

// Bounds that only guard against a hang; Wine's first start in a fresh prefix on a
// loaded machine takes seconds.
inline constexpr std::chrono::seconds kStartTimeout{90};
inline constexpr std::chrono::seconds kStepTimeout{30};
inline constexpr std::chrono::seconds kExitTimeout{30};

// Names the program under test from what is left of the command line once GoogleTest
// has taken its own flags:
//   --program PATH [--launcher PROGRAM] [--env NAME=VALUE]...
// The launcher (such as wine) runs the program; the variables are set for it, on top
// of a UTF-8 locale. Gives a message when the arguments are not understood.
std::string take_program_arguments(int argc, char** argv);

// The program named, or a test failure saying why it cannot run.
Launch program_under_test();

void run_scenario(const Scenario& scenario, const Launch& program);

}  // namespace e2e
