// Runs one program in an 80x24 pseudo-terminal until it ends, then prints the screen
// it left and ends with its exit status: for test programs that need a terminal (or,
// under Wine, a console) and report by their status.
//
//   run_in_terminal [--timeout SECONDS] [--env NAME=VALUE]... -- PROGRAM [ARGUMENT]...
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

#include "terminal.hpp"

namespace {

constexpr int kTimedOut = 124;
constexpr int kUsage = 2;

int usage()
{
    std::fputs(
        "usage: run_in_terminal [--timeout SECONDS] [--env NAME=VALUE]... -- PROGRAM "
        "[ARGUMENT]...\n",
        stderr);
    return kUsage;
}

}  // namespace

int main(int argc, char** argv)
{
    e2e::Launch launch;
    std::chrono::seconds timeout{120};
    int index = 1;
    for (; index < argc; ++index) {
        const std::string_view option = argv[index];
        if (option == "--") {
            ++index;
            break;
        }
        if (index + 1 >= argc) {
            return usage();
        }
        const std::string value = argv[++index];
        if (option == "--timeout") {
            timeout = std::chrono::seconds(std::atoi(value.c_str()));
        } else if (option == "--env" && value.find('=') != std::string::npos) {
            const auto equals = value.find('=');
            launch.environment[value.substr(0, equals)] = value.substr(equals + 1);
        } else {
            return usage();
        }
    }
    for (; index < argc; ++index) {
        launch.command.emplace_back(argv[index]);
    }
    if (launch.command.empty()) {
        return usage();
    }

    try {
        e2e::Terminal terminal(launch);
        const auto status = terminal.wait_for_exit(timeout);
        std::fputs(terminal.dump().c_str(), stdout);
        if (!status) {
            std::printf("run_in_terminal: still running after %lld s; killed\n",
                        static_cast<long long>(timeout.count()));
            return kTimedOut;
        }
        std::printf("run_in_terminal: %s\n", status->describe().c_str());
        return status->exited ? status->code : 128 + status->code;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "run_in_terminal: %s\n", error.what());
        return kUsage;
    }
}
