// The scenario table against the build named on the command line:
//   --program PATH [--launcher PROGRAM] [--env NAME=VALUE]...  (scenario_runner.hpp)
#include <gtest/gtest.h>

#include <cstdio>

#include "scenario_runner.hpp"
#include "scenarios.hpp"

namespace {

class Dialogue : public testing::TestWithParam<e2e::Scenario> {};

TEST_P(Dialogue, AtTheTerminal)
{
    const e2e::Launch program = e2e::program_under_test();
    if (!HasFailure()) {
        e2e::run_scenario(GetParam(), program);
    }
}

INSTANTIATE_TEST_SUITE_P(Greeting, Dialogue, testing::ValuesIn(e2e::greeting_scenarios()),
                         [](const testing::TestParamInfo<e2e::Scenario>& scenario) {
                             return scenario.param.name;
                         });

}  // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (const std::string error = e2e::take_program_arguments(argc, argv); !error.empty()) {
        std::fprintf(stderr, "greeting_e2e: %s\n", error.c_str());
        return 2;
    }
    return RUN_ALL_TESTS();
}
