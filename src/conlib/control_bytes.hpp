// The control bytes that output, the line entry and the read rule give a meaning to.
#pragma once

#include <cstdint>

namespace conlib::control_byte {

inline constexpr std::uint8_t bell = 7;
inline constexpr std::uint8_t backspace = 8;
inline constexpr std::uint8_t tab = 9;
inline constexpr std::uint8_t line_feed = 10;
inline constexpr std::uint8_t carriage_return = 13;
inline constexpr std::uint8_t ctrl_s = 19;
inline constexpr std::uint8_t ctrl_y = 25;
inline constexpr std::uint8_t ctrl_z = 26;  // also the end-of-file mark of a text line
inline constexpr std::uint8_t escape = 27;

}  // namespace conlib::control_byte
