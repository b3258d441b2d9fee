// How the terminal types bytes from 0x80 up, in the character set of the user's locale.
#pragma once

#include <string_view>

#include "platform/unix/input/key_decoder.hpp"

namespace platform::posix::input {

// How typed bytes are decoded under `charset_name` (a name as nl_langinfo(CODESET) gives
// it): UTF-8, or a single-byte table.
InputCharset input_charset(std::string_view charset_name);

}  // namespace platform::posix::input
