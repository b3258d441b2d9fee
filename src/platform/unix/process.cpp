#include <unistd.h>

#include <cstdlib>

#include "platform/platform.hpp"
#include "platform/status_numbers.hpp"
#include "platform/unix/descriptors/write_all.hpp"

namespace platform {

bool write_standard_output(std::span<const std::uint8_t> bytes) noexcept
{
    return posix::descriptors::write_all(STDOUT_FILENO, std::as_bytes(bytes)) == 0;
}

void end_process(std::uint16_t status) noexcept
{
    // A Unix exit status keeps only the low 8 bits.
    std::exit(exit_status_for_8_bits(status) & 0xFF);
}

}  // namespace platform
