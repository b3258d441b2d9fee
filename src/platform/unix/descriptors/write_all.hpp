// Writing to a descriptor: the one write loop of this platform, behind every write
// (the terminal's output, the standard streams, the failure report on standard
// output, and what the signal handlers put back).
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <span>

namespace platform::posix::descriptors {

// Writes some of `bytes` (at least one) to `descriptor`, `written` of them. A write
// that a signal interrupted is made again; one that fails otherwise only when
// `write_again(error)` answers true (once it has waited, say). Returns 0, or the
// error number of the write that failed: EIO for one that wrote nothing and gave no
// reason, which is never made again. Async-signal-safe and noexcept where
// `write_again` is.
template <typename WriteAgain>
int write_some(int descriptor, std::span<const std::byte> bytes, std::size_t& written,
               WriteAgain&& write_again) noexcept(noexcept(write_again(0)))
{
    written = 0;
    for (;;) {
        const ssize_t count = ::write(descriptor, bytes.data(), bytes.size());
        if (count > 0) {
            written = static_cast<std::size_t>(count);
            return 0;
        }
        if (count == 0) {
            return EIO;  // no progress and no reason: never loop on it
        }
        const int error = errno;
        if (error != EINTR && !write_again(error)) {
            return error;
        }
    }
}

// Writes all of `bytes`, each write as write_some makes it. Returns 0 when
// everything is written, else the error number of the write that failed.
template <typename WriteAgain>
int write_all(int descriptor, std::span<const std::byte> bytes,
              WriteAgain&& write_again) noexcept(noexcept(write_again(0)))
{
    while (!bytes.empty()) {
        std::size_t written = 0;
        if (const int error = write_some(descriptor, bytes, written, write_again); error != 0) {
            return error;
        }
        bytes = bytes.subspan(written);
    }
    return 0;
}

// The same, where only an interrupted write is made again.
inline int write_all(int descriptor, std::span<const std::byte> bytes) noexcept
{
    return write_all(descriptor, bytes, [](int) noexcept { return false; });
}

}  // namespace platform::posix::descriptors
