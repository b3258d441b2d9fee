// The numeric keypad's positions, by the scan codes of a PC keyboard: the digit keys
// and the grey navigation keys that share their positions, which with Alt held type
// the same digits.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace conlib {

// The scan code of the keypad position of each digit, 0 to 9.
inline constexpr std::array<std::uint16_t, 10> keypad_scan_codes = {0x52, 0x4F, 0x50, 0x51, 0x4B,
                                                                    0x4C, 0x4D, 0x47, 0x48, 0x49};

// The digit that a keypad position stands for; none for any other key.
constexpr std::optional<std::uint8_t> keypad_digit(std::uint16_t scan_code)
{
    for (std::size_t digit = 0; digit < keypad_scan_codes.size(); ++digit) {
        if (keypad_scan_codes[digit] == scan_code) {
            return static_cast<std::uint8_t>(digit);
        }
    }
    return std::nullopt;
}

}  // namespace conlib
