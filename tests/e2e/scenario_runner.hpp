// Runs a scenario of the table against one build of the program, with GoogleTest
// assertions, so that each build's end-to-end test is a few lines.
#pragma once

#include <chrono>

#include "scenarios.hpp"

namespace e2e {

// Bounds that only guard against a hang; Wine's first start in a fresh prefix on a
// loaded machine takes seconds.
inline constexpr std::chrono::seconds kStartTimeout{90};
inline constexpr std::chrono::seconds kStepTimeout{30};
inline constexpr std::chrono::seconds kExitTimeout{30};

// Against the program the command line named (program_under_test.hpp), at the
// scenario's kind of terminal.
void run_scenario(const Scenario& scenario);

}  // namespace e2e
