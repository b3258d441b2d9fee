#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/platform.hpp"

namespace platform {

bool write_standard_output(std::span<const std::uint8_t> bytes) noexcept
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return true;
}

void end_process(std::uint16_t status) noexcept
{
    const int low_byte = status & 0xFF;
    std::exit(status != 0 && low_byte == 0 ? 255 : low_byte);
}

}  // namespace platform
