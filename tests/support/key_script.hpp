// Input events as a Windows console delivers them, for scripting keys in tests.
#pragma once

#include <string_view>
#include <vector>

#include "conlib/device.hpp"

namespace testing_support {

using Events = std::vector<conlib::InputEvent>;

conlib::InputEvent down(std::uint16_t virtual_key, std::uint8_t character = 0,
                        std::uint32_t control_keys = 0, std::uint16_t scan_code = 0);
conlib::InputEvent up(std::uint16_t virtual_key, std::uint8_t character = 0,
                      std::uint32_t control_keys = 0, std::uint16_t scan_code = 0);
conlib::InputEvent non_key_event();

// A press and its release.
Events tap(std::uint16_t virtual_key, std::uint8_t character = 0, std::uint32_t control_keys = 0,
           std::uint16_t scan_code = 0);

// Each byte typed as a press and a release carrying that character.
Events typed(std::string_view text);

// Named keys, pressed and released.
Events enter();
Events backspace();
Events escape();
Events left(std::uint32_t control_keys = 0);
Events right(std::uint32_t control_keys = 0);
Events home(std::uint32_t control_keys = 0);
Events end(std::uint32_t control_keys = 0);
Events ctrl(char letter);  // Ctrl + a letter, with its control byte

// Alt held, `digits` typed on the numeric keypad, Alt released. Like the real console,
// the Alt release carries the character that the code stands for.
Events alt_keypad(std::string_view digits);

// A key held alone: Shift, Ctrl, Alt, or a lock key, pressed and released.
Events lone(std::uint16_t virtual_key);

Events operator+(Events a, const Events& b);

}  // namespace testing_support
