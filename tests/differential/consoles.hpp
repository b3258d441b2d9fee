// The consoles a case runs on, each as a runner: what of a case the console can play
// (its keys and screen), and the run itself, which gives what the window showed at the
// end. Each runner lives in a file of its own; the driver picks them by name.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "case.hpp"

namespace differential {

// Where the programs and tools a runner needs are; from the driver's command line.
struct Tools {
    std::string native_program;   // greeting
    std::string windows_program;  // greeting.exe
    std::string windows_tools;    // the folder of the cross-built test programs
    std::string wine;             // the wine command
    std::string scratch;          // a folder of this run's own, for prefixes and files
    std::string wine_prefix;      // a Wine prefix at rest; empty: one made in `scratch`
};

// The Wine prefix that each Wine run links its own from (console_window::link_prefix),
// run in by none: the one given, or one made in the scratch folder at the first call.
std::filesystem::path wine_prefix_at_rest(const Tools& tools);

// A run that could not be made (the console did not start, a tool failed), as
// opposed to a run that ended differently from the reference.
class RunFailed : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A console's own limit, which its `fit` applies to a case: what it cannot do, and the
// words of README.md that say so (checked to be there).
struct Limit {
    std::string what;
    std::string readme_words;
};

struct Console {
    std::string name;
    std::vector<Limit> limits;
    // The case as this console can play it: the keys it cannot send left out, the
    // screen it cannot have made smaller. The reference judges the fitted case.
    std::function<Case(const Case&)> fit;
    // Runs the fitted case; throws RunFailed when the run cannot be made. `log` gets
    // what helps to read a difference (the bytes sent and received, say).
    std::function<Outcome(const Case&, const Tools&, std::string& log)> run;
    // Per-console set-up and take-down around a batch of runs (a Wine prefix, say).
    std::function<void(const Tools&)> prepare = [](const Tools&) {};
    // Set where the console is plain streams: the bytes of standard input a case
    // gives. The run then gives standard output, not a window.
    std::function<std::string(const Case&)> stream_input;
};

// Each console's runner, made in its own file.
Console memory_console();
Console kitty_terminal();
Console legacy_terminal();
Console wine_terminal_console();
Console pseudo_console();
Console console_window();
Console plain_streams();
Console wine_streams();

}  // namespace differential
