// What a complete escape sequence means: a key, one of the terminal's answers, or
// nothing (a sequence that names no key is dropped whole).
#pragma once

#include <optional>
#include <string_view>

#include "platform/unix/input/decoded.hpp"

namespace platform::posix::input {

// CSI `parameters` `final_byte`, with no intermediate bytes.
std::optional<Decoded> control_sequence_meaning(std::string_view parameters, char final_byte,
                                                bool cursor_report_expected);

// SS3 and the one byte that follows it.
std::optional<Decoded> single_shift_meaning(char final_byte);

// The Linux console's CSI [ and the letter that follows it.
std::optional<Decoded> linux_console_meaning(char letter);

}  // namespace platform::posix::input
