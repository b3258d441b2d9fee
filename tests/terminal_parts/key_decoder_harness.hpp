// Feeding bytes to the key decoder and reading what it gives, for its tests: key
// records written out as the library reads them, a kitty report encoder on the
// decoder's own table of numbers, and a table of cases each fed whole and one byte at
// a time.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <initializer_list>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "conlib/keypad.hpp"
#include "platform/unix/input/key_codes.hpp"
#include "platform/unix/input/key_decoder.hpp"
#include "platform/unix/input/key_sequences.hpp"
#include "printers.hpp"

namespace conlib {
inline void PrintTo(const KeyEvent& key, std::ostream* out)
{
    *out << (key.key_down ? "down" : "up") << " vk=0x" << std::hex << key.virtual_key << " scan=0x"
         << key.scan_code << " keys=0x" << key.control_keys << " char=0x" << unsigned{key.character}
         << std::dec;
}
}  // namespace conlib

namespace key_decoder_testing {

using conlib::KeyEvent;
using platform::terminal::Key;
using platform::terminal::KeyDecoder;
using More = KeyDecoder::More;
namespace ck = conlib::control_key;
namespace vk = conlib::vk;

inline const KeyDecoder::Clock::time_point kStart{};
inline const auto kLater = kStart + std::chrono::seconds(1);

// The library reads a key's scan code for one rule only: with Alt held, a key on a
// position of the numeric keypad types that position's digit (conlib/key_input.cpp),
// and the grey navigation keys share those positions. So the decoder's keys are
// compared with their scan code kept only where it is such a position (conlib/keypad.hpp).
// The scan code of the keypad position of `digit`.
inline std::uint16_t keypad(std::size_t digit) { return conlib::keypad_scan_codes.at(digit); }

// `key` as the library reads it: its scan code only where it is a keypad position.
inline KeyEvent as_read(KeyEvent key)
{
    if (!conlib::keypad_digit(key.scan_code)) {
        key.scan_code = 0;
    }
    return key;
}

inline KeyEvent down(std::uint16_t virtual_key, std::uint32_t keys, std::uint8_t character,
                     std::uint16_t keypad_position = 0)
{
    return KeyEvent{.key_down = true,
                    .repeat_count = 1,
                    .virtual_key = virtual_key,
                    .scan_code = keypad_position,
                    .control_keys = keys,
                    .character = character};
}
inline KeyEvent up(std::uint16_t virtual_key, std::uint32_t keys, std::uint8_t character,
                   std::uint16_t keypad_position = 0)
{
    KeyEvent event = down(virtual_key, keys, character, keypad_position);
    event.key_down = false;
    return event;
}
inline KeyEvent text(std::uint8_t character) { return down(0, 0, character); }
inline KeyEvent with_alt(KeyEvent key)
{
    key.control_keys |= ck::left_alt;
    return key;
}

inline const KeyEvent kUp = down(vk::up, ck::enhanced, 0, keypad(8));
inline const KeyEvent kLeft = down(vk::left, ck::enhanced, 0, keypad(4));
inline const KeyEvent kHome = down(vk::home, ck::enhanced, 0, keypad(7));
inline const KeyEvent kEnd = down(vk::end, ck::enhanced, 0, keypad(1));
inline const KeyEvent kEnter = down(vk::enter, 0, '\r');
inline const KeyEvent kBackspace = down(vk::back, 0, 8);
inline const KeyEvent kEscape = down(vk::escape, 0, 0x1B);
inline const KeyEvent kLetterA = down('A', 0, 'a');

// The keys of plain typed bytes, whose records the legacy cases check one by one.
inline std::vector<KeyEvent> typed(std::string_view bytes)
{
    std::vector<KeyEvent> keys;
    for (const char byte : bytes) {
        keys.push_back(as_read(platform::terminal::key_for_character(static_cast<std::uint8_t>(byte))));
    }
    return keys;
}
inline std::vector<KeyEvent> keys(std::initializer_list<std::vector<KeyEvent>> parts)
{
    std::vector<KeyEvent> all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// A kitty report, `CSI code;modifiers:event u`, with the parts that are 1 left out.
inline std::string report(unsigned code, unsigned modifiers = 1, unsigned event = 1)
{
    std::string sequence = "\x1b[" + std::to_string(code);
    if (modifiers != 1 || event != 1) {
        sequence += ";" + std::to_string(modifiers);
    }
    if (event != 1) {
        sequence += ":" + std::to_string(event);
    }
    return sequence + "u";
}
inline std::string report(Key key, unsigned modifiers = 1, unsigned event = 1)
{
    return report(platform::terminal::kitty_number(key), modifiers, event);
}
inline constexpr unsigned kReleased = 3;

inline std::span<const std::uint8_t> bytes_of(std::string_view text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

inline std::vector<KeyEvent> keys_of(KeyDecoder& decoder)
{
    std::vector<KeyEvent> keys;
    while (auto item = decoder.next()) {
        if (const auto* key = std::get_if<KeyEvent>(&*item)) {
            keys.push_back(as_read(*key));
        } else {
            ADD_FAILURE() << "a terminal answer where keys were expected";
        }
    }
    return keys;
}

// Bytes and the keys they give once the settle delay has passed after them.
struct Case {
    std::string name;
    std::string bytes;
    std::vector<KeyEvent> keys;
};
using testing_support::PrintTo;

class DecodesKeys : public testing::TestWithParam<Case> {};

}  // namespace key_decoder_testing
