// Input events as a Windows console delivers them, for scripting keys in tests.
#pragma once

#include <string_view>
#include <vector>

#include "conlib/keys.hpp"

namespace testing_support {

using Events = std::vector<conlib::InputEvent>;

conlib::InputEvent down(std::uint16_t virtual_key, std::uint8_t character = 0, std::uint32_t control_keys = 0,
                        std::uint16_t scan_code = 0);
conlib::InputEvent up(std::uint16_t virtual_key, std::uint8_t character = 0, std::uint32_t control_keys = 0,
                      std::uint16_t scan_code = 0);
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
// The same, with the character that the console puts on the Alt release given (a
// real console puts the code's character in its own code page there, or none).
Events alt_keypad(std::string_view digits, std::uint8_t release_character);
// Alt held around `keys` (each gets the left-Alt bit), then released carrying
// `release_character`.
Events with_alt(Events keys, std::uint8_t release_character = 0);
// A key press carrying a repeat count, as a console gives a held key whose repeats
// were merged into one record.
conlib::InputEvent repeated(const conlib::InputEvent& press, std::uint16_t repeat_count);

// A key pressed alone and released: Shift, Ctrl, Alt or a lock key, with the scan code
// and the state bits a console gives them.
Events lone(std::uint16_t virtual_key);

Events operator+(Events a, const Events& b);
// All but the last event: a key sequence cut short, such as Alt + keypad digits whose
// Alt is still held.
Events without_last(Events events);

}  // namespace testing_support
