/*
 * Records the return addresses of running routines on the current call stack, through scoped
 * objects that push on entry and pop on exit, and turns a pending I/O error into a report that
 * ends the process. io_check takes the error number, which clears it, and passes its own return
 * address to run_error as the place of the failure.
 */
#include "failure_report/run_error.hpp"

#include <cstdint>
#include <cstdio>
#include <utility>

#include "operations/console.hpp"
#include "operations/console_operations.hpp"
#include "platform/platform.hpp"

namespace failure_report {
namespace {

constexpr std::size_t kMostFramesShown = 9;

CallStack* g_current = nullptr;

std::string hex_address(const void* address)
{
    // Sixteen hexadecimal digits and the terminating null.
    char digits[17];
    std::snprintf(digits, sizeof digits, "%016llX",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(address)));
    return digits;
}

}  // namespace

CurrentCallStack::CurrentCallStack(CallStack& calls) noexcept : previous_(std::exchange(g_current, &calls)) {}

CurrentCallStack::~CurrentCallStack() { g_current = previous_; }

// Out of memory for one more frame, the report shows one frame fewer.
CallerFrame::CallerFrame(const void* return_address) noexcept : calls_(g_current)
{
    if (calls_ != nullptr) {
        try {
            calls_->return_addresses.push_back(return_address);
        } catch (...) {
            // Without a push there must be no pop: the destructor would otherwise remove the frame
            // of an outer routine.
            calls_ = nullptr;
        }
    }
}

CallerFrame::~CallerFrame()
{
    if (calls_ != nullptr) {
        calls_->return_addresses.pop_back();
    }
}

void io_check()
{
    if (const std::uint16_t code = console_io_result(); code != 0) {
        run_error(code, GREETING_RETURN_ADDRESS());
    }
}

std::string format_run_error(std::uint16_t code, const void* address, const std::vector<const void*>& frames)
{
    std::string report = "Runtime error " + std::to_string(code) + " at $" + hex_address(address) + "\r\n";
    report += "  $" + hex_address(address) + "\r\n";
    std::size_t shown = 0;
    // Frames are pushed outermost first, so walking backwards puts the innermost on top. With 12
    // frames the last 9 pushed are shown, below the line for the failing address itself.
    for (auto frame = frames.rbegin(); frame != frames.rend() && shown < kMostFramesShown; ++frame, ++shown) {
        report += "  $" + hex_address(*frame) + "\r\n";
    }
    report += "\r\n";
    return report;
}

void run_error(std::uint16_t code, const void* address) noexcept
{
    try {
        const std::vector<const void*> no_frames;
        const std::string report =
            format_run_error(code, address, g_current != nullptr ? g_current->return_addresses : no_frames);
        // A failure while reporting is not reported again: the exit status stays.
        (void)platform::write_standard_output(
            std::span(reinterpret_cast<const std::uint8_t*>(report.data()), report.size()));
    } catch (...) {
        // Out of memory while formatting: end with the status all the same.
    }
    // Ending the process here runs no destructors of the callers, so the console has to be closed
    // explicitly first.
    operations::close_current_console();
    platform::end_process(code);
}

}  // namespace failure_report
