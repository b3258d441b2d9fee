// A console's run of a case judged by the reference, and a case that differs made as
// short as it can be while it still differs.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "consoles.hpp"

namespace differential {

struct Verdict {
    bool differs = false;
    std::string difference;  // the first one, in words; empty when none
    std::string log;         // the runner's log
};

// Fits `c` to the console, runs it, and compares the outcome with the reference's.
// Throws RunFailed when the run could not be made.
Verdict judge(const Console& console, const Case& c, const Tools& tools);

// The first difference between two outcomes, in words; empty when they agree.
std::string first_difference(const Outcome& expected, const Outcome& actual);

// The shortest case found that still differs: keys dropped, then gaps shortened,
// then the window shrunk. Stops after `budget`.
Case shrink(const Console& console, const Case& c, const Tools& tools, std::chrono::seconds budget);

}  // namespace differential
