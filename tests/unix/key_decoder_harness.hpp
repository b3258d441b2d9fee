// Feeding bytes to the key decoder and reading what it gives, for its tests: key
// records written out, a kitty report encoder on the decoder's own table of numbers,
// and a table of cases each fed whole and one byte at a time.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <initializer_list>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/unix/key_codes.hpp"
#include "platform/unix/key_decoder.hpp"
#include "platform/unix/key_sequences.hpp"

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
namespace ck = conlib::control_key;
namespace vk = conlib::vk;

inline const KeyDecoder::Clock::time_point kStart{};
inline const auto kLater = kStart + std::chrono::seconds(1);

inline KeyEvent down(std::uint16_t virtual_key, std::uint16_t scan, std::uint32_t keys, std::uint8_t character)
{
    return KeyEvent{.key_down = true, .repeat_count = 1, .virtual_key = virtual_key, .scan_code = scan,
                    .control_keys = keys, .character = character};
}
inline KeyEvent up(std::uint16_t virtual_key, std::uint16_t scan, std::uint32_t keys, std::uint8_t character)
{
    KeyEvent event = down(virtual_key, scan, keys, character);
    event.key_down = false;
    return event;
}
inline KeyEvent text(std::uint8_t character) { return down(0, 0, 0, character); }
inline KeyEvent with_alt(KeyEvent key)
{
    key.control_keys |= ck::left_alt;
    return key;
}

inline const KeyEvent kUp = down(vk::up, 0x48, ck::enhanced, 0);
inline const KeyEvent kLeft = down(vk::left, 0x4B, ck::enhanced, 0);
inline const KeyEvent kHome = down(vk::home, 0x47, ck::enhanced, 0);
inline const KeyEvent kEnd = down(vk::end, 0x4F, ck::enhanced, 0);
inline const KeyEvent kEnter = down(vk::enter, 0x1C, 0, '\r');
inline const KeyEvent kBackspace = down(vk::back, 0x0E, 0, 8);
inline const KeyEvent kEscape = down(vk::escape, 0x01, 0, 0x1B);
inline const KeyEvent kLetterA = down('A', 0x1E, 0, 'a');

// The keys of plain typed bytes, whose records the legacy cases check one by one.
inline std::vector<KeyEvent> typed(std::string_view bytes)
{
    std::vector<KeyEvent> keys;
    for (const char byte : bytes) {
        keys.push_back(platform::terminal::key_for_character(static_cast<std::uint8_t>(byte)));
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
            keys.push_back(*key);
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
inline void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }
inline std::string case_name(const testing::TestParamInfo<Case>& tested) { return tested.param.name; }

class DecodesKeys : public testing::TestWithParam<Case> {};

}  // namespace key_decoder_testing
