#include <algorithm>

#include "platform/platform.hpp"
#include "platform/windows/win32.hpp"

namespace platform {

bool write_standard_output(std::span<const std::uint8_t> bytes) noexcept
{
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    if (output == nullptr || output == INVALID_HANDLE_VALUE) {
        return false;
    }
    constexpr std::size_t kLargestWrite = 1u << 30;
    while (!bytes.empty()) {
        const auto chunk = static_cast<DWORD>(std::min(bytes.size(), kLargestWrite));
        DWORD written = 0;
        if (WriteFile(output, bytes.data(), chunk, &written, nullptr) == FALSE || written == 0) {
            return false;
        }
        bytes = bytes.subspan(written);
    }
    return true;
}

void end_process(std::uint16_t status) noexcept
{
    // A Windows exit status holds 32 bits, so the number is passed on whole.
    ExitProcess(status);
}

}  // namespace platform
