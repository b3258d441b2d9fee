// The operating system's numbers in the program's terms: its error numbers as the
// library's, and the exit status a failure ends with. The same rules on every platform;
// each platform only reads its own numbers (errno, GetLastError) and passes them here.
#pragma once

#include <concepts>
#include <cstdint>
#include <limits>
#include <utility>

#include "conlib/device.hpp"

namespace platform {

// An error number as the library keeps it. One that does not fit (or is no error
// number at all) still reads as a failure, never as success.
template <std::integral ErrorNumber>
constexpr conlib::IoError as_io_error(ErrorNumber error) noexcept
{
    constexpr auto largest = std::numeric_limits<conlib::IoError>::max();
    return std::cmp_greater(error, 0) && std::cmp_less_equal(error, largest)
               ? static_cast<conlib::IoError>(error)
               : largest;
}

// The status to end with where an exit status keeps only its low 8 bits: a status
// whose low 8 bits are 0 would arrive as 0, success, so it ends as 255; any other
// is passed on unchanged (the system keeps what it keeps of it).
constexpr std::uint16_t exit_status_for_8_bits(std::uint16_t status) noexcept
{
    return status != 0 && (status & 0xFF) == 0 ? std::uint16_t{255} : status;
}

}  // namespace platform
