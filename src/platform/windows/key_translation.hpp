// The Windows console's key records in the console library's terms: the UTF-16 unit
// of each record becomes one byte of the ANSI code page. Plain C++, so that the rules
// are the same (and tested) on every build; the Windows console passes its records'
// fields and the code page's own conversion in.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <utility>

#include "conlib/keys.hpp"

namespace platform::windows {

// The fields of one KEY_EVENT_RECORD, as the console gives them.
struct ConsoleKeyRecord {
    bool key_down = true;
    std::uint16_t repeat_count = 1;
    std::uint16_t virtual_key = 0;
    std::uint16_t scan_code = 0;
    char16_t unit = 0;                    // the UTF-16 unit typed; 0 for none
    std::uint32_t control_key_state = 0;  // with the console's bits beyond the library's
};

// The ANSI-code-page byte for a UTF-16 unit that is neither 0 nor a surrogate: '?'
// where the code page has no single byte for it.
using AnsiByteOf = std::function<std::uint8_t(char16_t unit)>;

class KeyTranslator {
public:
    explicit KeyTranslator(AnsiByteOf ansi_byte) : ansi_byte_(std::move(ansi_byte)) {}

    conlib::KeyEvent translate(const ConsoleKeyRecord& record);

private:
    // The byte for `unit`, and which half of a surrogate pair it leaves behind.
    std::uint8_t character(char16_t unit, bool& after_high_surrogate) const;

    AnsiByteOf ansi_byte_;
    // A character beyond U+FFFF comes as two records, one per surrogate; the pair
    // gives one '?', so the second half gives no character. Presses and releases
    // are followed apart, as they arrive interleaved.
    std::array<bool, 2> after_high_surrogate_{};
};

}  // namespace platform::windows
