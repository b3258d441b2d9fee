// The console's key records for the key translation (platform/windows/key_translation.hpp):
// their fields in plain types, and the ANSI code page's byte for a UTF-16 unit.
#pragma once

#include <cstdint>

#include "platform/windows/key_translation.hpp"
#include "platform/windows/win32.hpp"

namespace platform::windows {

ConsoleKeyRecord fields_of(const KEY_EVENT_RECORD& record);

// The ANSI-code-page byte for a UTF-16 unit that is neither 0 nor a surrogate: '?'
// where the code page has no single byte for it (no best fit: a look-alike letter
// would change the name).
std::uint8_t ansi_byte(char16_t unit);

}  // namespace platform::windows
