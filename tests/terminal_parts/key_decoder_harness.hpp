// Feeding bytes to the key decoder and reading what it gives, for its tests: key
// records written out as the library reads them, the keys of typed bytes and the
// keypad's positions written out here (never taken from the decoder's tables), a kitty
// report encoder, and a table of cases each fed whole and one byte at a time.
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

#include "conlib/keys.hpp"
#include "platform/unix/input/key_decoder.hpp"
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
using platform::posix::input::KeyDecoder;
using More = KeyDecoder::More;
namespace ck = conlib::control_key;
namespace vk = conlib::vk;

inline const KeyDecoder::Clock::time_point kStart{};
inline const auto kLater = kStart + std::chrono::seconds(1);

// The library reads a key's scan code for one rule only: with Alt held, a key on a
// position of the numeric keypad types that position's digit (conlib/key_input.cpp),
// and the grey navigation keys share those positions. So the decoder's keys are
// compared with their scan code kept only where it is such a position: the set-1 scan
// codes below, by the digit that each position types.
inline constexpr std::array<std::uint16_t, 10> kKeypadPositions = {0x52, 0x4F, 0x50, 0x51, 0x4B,
                                                                   0x4C, 0x4D, 0x47, 0x48, 0x49};
// The scan code of the keypad position of `digit`.
inline std::uint16_t keypad(std::size_t digit) { return kKeypadPositions.at(digit); }

// `key` as the library reads it: its scan code only where it is a keypad position.
inline KeyEvent as_read(KeyEvent key)
{
    if (std::find(kKeypadPositions.begin(), kKeypadPositions.end(), key.scan_code) ==
        kKeypadPositions.end()) {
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

// The key of a byte that the cases type, as the US layout has it (Shift where the
// character takes it, Ctrl for a control byte).
inline KeyEvent typed_key(char byte)
{
    const auto c = static_cast<std::uint8_t>(byte);
    if (c >= 'a' && c <= 'z') {
        return down(static_cast<std::uint16_t>(c - 'a' + 'A'), 0, c);
    }
    if (c >= 'A' && c <= 'Z') {
        return down(c, ck::shift, c);
    }
    if (c >= '0' && c <= '9') {
        return down(c, 0, c);
    }
    switch (c) {
    case '\r': return kEnter;
    case '\n': return down(vk::enter, ck::enhanced, '\r');  // a terminal's keypad Enter
    case '\t': return down(vk::tab, 0, '\t');
    case 0x08:
    case 0x7F: return kBackspace;
    case 0x1B: return kEscape;
    case ' ': return down(0x20, 0, ' ');
    case '!': return down('1', ck::shift, '!');
    case '(': return down('9', ck::shift, '(');
    case '.': return down(0xBE, 0, '.');
    case '/': return down(0xBF, 0, '/');
    case '?': return down(0xBF, ck::shift, '?');
    case ';': return down(0xBA, 0, ';');
    case '[': return down(0xDB, 0, '[');
    case '\\': return down(0xDC, 0, '\\');
    case ']': return down(0xDD, 0, ']');
    case '~': return down(0xC0, ck::shift, '~');
    default: break;
    }
    if (c >= 0x01 && c <= 0x1A) {  // Ctrl with the letter of that place in the alphabet
        return down(static_cast<std::uint16_t>('A' + c - 1), ck::left_ctrl, c);
    }
    // No key written out for this byte: a record that no decoder gives, so the case fails.
    return down(0xFFFF, 0, c);
}

// The keys of plain typed bytes, whose records the legacy cases check one by one.
inline std::vector<KeyEvent> typed(std::string_view bytes)
{
    std::vector<KeyEvent> keys;
    for (const char byte : bytes) {
        keys.push_back(typed_key(byte));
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
