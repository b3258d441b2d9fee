// The scenario table against the build the command line names:
//   --program PATH [--wine WINE] [--env NAME=VALUE]...  (program_under_test.hpp)
#include <gtest/gtest.h>

#include "printers.hpp"
#include "scenario_runner.hpp"
#include "scenarios.hpp"

namespace {

class Dialogue : public testing::TestWithParam<e2e::Scenario> {};

TEST_P(Dialogue, AtTheTerminal) { e2e::run_scenario(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Greeting, Dialogue, testing::ValuesIn(e2e::greeting_scenarios()),
                         testing_support::case_name);

}  // namespace
