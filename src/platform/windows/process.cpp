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

namespace {

// Under Wine the process is also a Unix process, whose exit status keeps only the
// low 8 bits of the number.
bool exit_status_holds_8_bits()
{
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace

void end_process(std::uint16_t status) noexcept
{
    // A Windows exit status holds 32 bits, so the number is passed on whole, unless
    // only its low 8 bits would arrive and a failure would then read as success.
    if (status != 0 && (status & 0xFF) == 0 && exit_status_holds_8_bits()) {
        status = 255;
    }
    ExitProcess(status);
}

}  // namespace platform
