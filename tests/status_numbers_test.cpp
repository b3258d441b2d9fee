// The operating system's numbers in the program's terms: an error number never reads
// as success, and neither does the exit status a failure ends with.
#include "platform/status_numbers.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using platform::as_io_error;
using platform::exit_status_for_8_bits;

constexpr conlib::IoError kLargest = 0xFFFF;

// Unsigned numbers too, as GetLastError() gives them (a DWORD): never cut to 16 bits.
static_assert(as_io_error(28u) == 28);
static_assert(as_io_error(0x1001Cu) == kLargest);
static_assert(as_io_error(0xFFFFFFFFu) == kLargest);

TEST(StatusNumbers, AnErrorNumberThatDoesNotFitStillReadsAsAFailure)
{
    struct Case {
        long long error;
        conlib::IoError expected;
    };
    // 0 and below: a call that failed without a number of its own.
    for (const Case c : {Case{1, 1}, Case{5, 5}, Case{232, 232}, Case{0xFFFE, 0xFFFE}, Case{0xFFFF, kLargest},
                         Case{0x10005, kLargest}, Case{0, kLargest}, Case{-1, kLargest}}) {
        EXPECT_EQ(as_io_error(c.error), c.expected) << "error " << c.error;
    }
}

TEST(StatusNumbers, AFailureNeverEndsAsSuccessIn8Bits)
{
    struct Case {
        std::uint16_t status;
        std::uint16_t passed_on;
    };
    for (const Case c : {Case{0, 0}, Case{5, 5}, Case{28, 28}, Case{255, 255}, Case{256, 255}, Case{512, 255},
                         Case{0xFF00, 255}, Case{1000, 1000}, Case{257, 257}}) {
        EXPECT_EQ(exit_status_for_8_bits(c.status), c.passed_on) << "status " << c.status;
        // What arrives of it where only 8 bits do: 0 only for success.
        EXPECT_EQ((exit_status_for_8_bits(c.status) & 0xFF) == 0, c.status == 0) << "status " << c.status;
    }
}

}  // namespace
