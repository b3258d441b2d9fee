// The I/O error test that follows every console operation, and the run-time error
// report that ends the program when it fires.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "failure_report/return_address.hpp"

namespace failure_report {

// Marks a running routine for the failure report: one object, made on entry with the
// routine's own return address, lives as long as the routine runs.
class CallerFrame {
public:
    explicit CallerFrame(const void* return_address) noexcept;
    ~CallerFrame();
    CallerFrame(const CallerFrame&) = delete;
    CallerFrame& operator=(const CallerFrame&) = delete;
};

// Ends the program with the run-time error report when an I/O error is pending.
// Kept out of line so that its return address is the code right after the test.
GREETING_NOINLINE void io_check();

// The report's exact text for error `code` at `address`, with one line for each
// of `frames` (innermost first, at most nine shown).
std::string format_run_error(std::uint16_t code, const void* address, const std::vector<const void*>& frames);

// Writes the report to the standard output handle, pushes held output, puts the
// console back and ends the process with `code` as exit status.
[[noreturn]] void run_error(std::uint16_t code, const void* address) noexcept;

}  // namespace failure_report
