// Runs one program in an 80x24 pseudo-terminal until it ends, then prints the screen
// it left and ends with its exit status: for test programs that need a terminal (or,
// under Wine, a console) and report by their status.
//
//   run_in_terminal --program PATH [--wine WINE] [--env NAME=VALUE]...
//
// (program_under_test.hpp)
#include <chrono>
#include <cstdio>
#include <exception>
#include <string>

#include "program_under_test.hpp"
#include "terminal.hpp"

namespace {

constexpr int kTimedOut = 124;
constexpr int kUsage = 2;
constexpr std::chrono::seconds kTimeout{120};

}  // namespace

int main(int argc, char** argv)
{
    if (const std::string error = e2e::take_program_arguments(argc, argv); !error.empty()) {
        std::fprintf(stderr, "run_in_terminal: %s\nusage: run_in_terminal %s\n", error.c_str(),
                     e2e::kProgramArguments.data());
        return kUsage;
    }
    try {
        e2e::Terminal terminal(e2e::program_under_test().launch());
        const auto status = terminal.wait_for_exit(kTimeout);
        std::fputs(terminal.dump().c_str(), stdout);
        if (!status) {
            std::printf("run_in_terminal: still running after %lld s; killed\n",
                        static_cast<long long>(kTimeout.count()));
            return kTimedOut;
        }
        std::printf("run_in_terminal: %s\n", status->describe().c_str());
        return status->exited ? status->code : 128 + status->code;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "run_in_terminal: %s\n", error.what());
        return kUsage;
    }
}
