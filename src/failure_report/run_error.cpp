/*
 * Keeps a stack of the return addresses of running routines and, when an I/O error is pending,
 * prints it and ends the process. CallerFrame pushes on construction and pops on destruction, so
 * frames must end in the reverse order of their creation. io_check takes the pending code, which
 * also clears it, and passes it to run_error with its own return address.
 */
#include "failure_report/run_error.hpp"

#include <cstdint>
#include <cstdio>

#include "operations/console_operations.hpp"
#include "platform/platform.hpp"

namespace failure_report {
namespace {

constexpr std::size_t kMostFramesShown = 9;

std::vector<const void*>& active_frames()
{
    static std::vector<const void*> frames;
    return frames;
}

std::string hex_address(const void* address)
{
    // Sixteen digits and the terminating zero: 0x401000 gives 0000000000401000.
    char digits[17];
    std::snprintf(digits, sizeof digits, "%016llX",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(address)));
    return digits;
}

}  // namespace

CallerFrame::CallerFrame(const void* return_address) noexcept { active_frames().push_back(return_address); }

CallerFrame::~CallerFrame() { active_frames().pop_back(); }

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
    for (auto frame = frames.rbegin(); frame != frames.rend() && shown < kMostFramesShown; ++frame, ++shown) {
        report += "  $" + hex_address(*frame) + "\r\n";
    }
    report += "\r\n";
    return report;
}

void run_error(std::uint16_t code, const void* address) noexcept
{
    try {
        const std::string report = format_run_error(code, address, active_frames());
        // A failure while reporting is not reported again: the exit status stays.
        (void)platform::write_standard_output(
            std::span(reinterpret_cast<const std::uint8_t*>(report.data()), report.size()));
    } catch (...) {
        // Out of memory while formatting: end with the status all the same.
    }
    // Closed by hand, because end_process does not return and so the ConsoleOpen in main is not
    // destroyed.
    console_close();
    platform::end_process(code);
}

}  // namespace failure_report
