#include "platform/platform.hpp"
#include "platform/status_numbers.hpp"
#include "platform/windows/handle_io.hpp"
#include "platform/windows/win32.hpp"

namespace platform {

bool write_standard_output(std::span<const std::uint8_t> bytes) noexcept
{
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    if (!windows::is_usable(output)) {
        return false;
    }
    return windows::write_all(output, bytes);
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
    // only its low 8 bits would arrive.
    ExitProcess(exit_status_holds_8_bits() ? exit_status_for_8_bits(status) : status);
}

}  // namespace platform
