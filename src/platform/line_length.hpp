// What a standard stream's read keeps of the bytes it took, the same on every
// platform: the line they start, so that the rest is put back for the next reader.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>

namespace platform {

// How many of `bytes` make the line they start: up to the first line feed, with it.
inline std::size_t line_length(std::span<const std::uint8_t> bytes)
{
    const auto line_feed = std::find(bytes.begin(), bytes.end(), '\n');
    return static_cast<std::size_t>(std::distance(bytes.begin(), line_feed)) +
           (line_feed != bytes.end() ? 1 : 0);
}

}  // namespace platform
