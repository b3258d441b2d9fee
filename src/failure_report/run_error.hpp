// The I/O error test that follows every console operation, and the run-time error
// report that ends the program when it fires.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "failure_report/return_address.hpp"

namespace failure_report {

// The routines running, for the failure report: their return addresses, innermost
// last. The program owns one for the run and makes it current.
class CallStack {
public:
    std::vector<const void*> return_addresses;
};

// Makes `calls` the one that caller frames go on and the report shows, for as long as
// this lives; the one current before comes back after.
class CurrentCallStack {
public:
    explicit CurrentCallStack(CallStack& calls) noexcept;
    ~CurrentCallStack();
    CurrentCallStack(const CurrentCallStack&) = delete;
    CurrentCallStack& operator=(const CurrentCallStack&) = delete;

private:
    CallStack* previous_;
};

// Marks a running routine for the failure report: one object, made on entry with the
// routine's own return address, lives as long as the routine runs, on the call stack
// current when it was made (on none, when none is current).
class CallerFrame {
public:
    explicit CallerFrame(const void* return_address) noexcept;
    ~CallerFrame();
    CallerFrame(const CallerFrame&) = delete;
    CallerFrame& operator=(const CallerFrame&) = delete;

private:
    CallStack* calls_;
};

// Ends the program with the run-time error report when an I/O error is pending.
// Kept out of line so that its return address is the code right after the test.
GREETING_NOINLINE void io_check();

// The report's exact text for error `code` at `address`, with one line for each
// of `frames` (innermost first, at most nine shown).
std::string format_run_error(std::uint16_t code, const void* address, const std::vector<const void*>& frames);

// Writes the report, with the current call stack, to the standard output handle,
// closes the current console (held output pushed, the console put back) and ends the
// process with `code` as exit status.
[[noreturn]] void run_error(std::uint16_t code, const void* address) noexcept;

}  // namespace failure_report
