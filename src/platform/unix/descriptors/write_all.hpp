// Writing all of a run of bytes to a descriptor: the one loop behind every write of
// this platform that must get everything out (the terminal's output, the failure
// report on standard output, and what the signal handlers put back).
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <span>

namespace platform {

// Writes all of `bytes` to `descriptor`. A write that a signal interrupted is made
// again; one that fails otherwise only when `write_again(error)` answers true (once
// it has waited, say). Returns 0 when everything is written, else the error number
// of the write that failed: EIO for one that wrote nothing and gave no reason, which
// is never made again. Async-signal-safe and noexcept where `write_again` is.
template <typename WriteAgain>
int write_all(int descriptor, std::span<const std::byte> bytes,
              WriteAgain&& write_again) noexcept(noexcept(write_again(0)))
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written > 0) {
            bytes = bytes.subspan(static_cast<std::size_t>(written));
            continue;
        }
        if (written == 0) {
            return EIO;  // no progress and no reason: never loop on it
        }
        const int error = errno;
        if (error != EINTR && !write_again(error)) {
            return error;
        }
    }
    return 0;
}

// The same, where only an interrupted write is made again.
inline int write_all(int descriptor, std::span<const std::byte> bytes) noexcept
{
    return write_all(descriptor, bytes, [](int) noexcept { return false; });
}

}  // namespace platform
