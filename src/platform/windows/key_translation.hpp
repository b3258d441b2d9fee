// The console's key records in the console library's terms: the UTF-16 character
// of each record becomes one byte of the ANSI code page.
#pragma once

#include <array>
#include <cstdint>

#include "conlib/device.hpp"
#include "platform/windows/win32.hpp"

namespace platform::windows {

// The ANSI-code-page byte for one UTF-16 unit: 0 for none, '?' where the code page has
// no single byte for it (no best fit: a look-alike letter would change the name).
std::uint8_t ansi_byte(wchar_t unit);

class KeyTranslator {
public:
    conlib::KeyEvent translate(const KEY_EVENT_RECORD& record);

private:
    // A character beyond U+FFFF comes as two records, one per surrogate; the pair
    // gives one '?', so the second half gives no character. Presses and releases
    // are followed apart, as they arrive interleaved.
    std::array<bool, 2> after_high_surrogate_{};
};

}  // namespace platform::windows
