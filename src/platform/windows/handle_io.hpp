// What every read and write of a file handle on this platform shares.
#pragma once

#include <algorithm>
#include <cstddef>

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

}  // namespace platform::windows
