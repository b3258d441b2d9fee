// What every read and write of a file handle on this platform shares.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/windows/win32.hpp"

namespace platform::windows {

// A standard handle that the process was given: GetStdHandle answers null for none.
inline bool is_usable(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }

// How much of `size` bytes one ReadFile or WriteFile call is given: its count is a
// DWORD, so a larger run goes a gibibyte at a time.
inline DWORD piece_size(std::size_t size)
{
    return static_cast<DWORD>(std::min<std::size_t>(size, 1U << 30));
}

// One WriteFile call, the one behind every write of this platform: `written` of
// `bytes` (at least one) go out. False when it failed, with `error` its number:
// ERROR_WRITE_FAULT for a call that wrote nothing and gave no reason, which is
// never made again.
inline bool write_some(HANDLE handle, std::span<const std::uint8_t> bytes, DWORD& written,
                       DWORD& error) noexcept
{
    written = 0;
    if (WriteFile(handle, bytes.data(), piece_size(bytes.size()), &written, nullptr) == FALSE) {
        error = GetLastError();
        return false;
    }
    if (written == 0) {
        error = ERROR_WRITE_FAULT;
        return false;
    }
    return true;
}

// All of `bytes`, each piece as write_some writes it; false when a call failed.
inline bool write_all(HANDLE handle, std::span<const std::uint8_t> bytes) noexcept
{
    while (!bytes.empty()) {
        DWORD written = 0;
        DWORD error = 0;
        if (!write_some(handle, bytes, written, error)) {
            return false;
        }
        bytes = bytes.subspan(written);
    }
    return true;
}

}  // namespace platform::windows
