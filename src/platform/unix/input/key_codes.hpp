// Keys in the Windows console's terms (virtual key, set-1 scan code, control-key
// state, character) for what a Unix terminal sends: a byte, a key named by a sequence
// or a kitty keyboard protocol report.
#pragma once

#include <cstdint>
#include <optional>

#include "conlib/keys.hpp"
#include "platform/unix/input/key_sequences.hpp"

namespace platform::posix::input {

// The key that a single byte stands for (a character or a Ctrl+key control byte);
// `character` is the Windows-1252 byte that it produces.
conlib::KeyEvent key_for_character(std::uint8_t character);

// A non-ASCII character typed as text: no key position, only the byte.
conlib::KeyEvent key_for_text(std::uint8_t character);

// The key record for `key` with these control keys held; none for the keys a Windows
// keyboard lacks (hyper, meta, ISO level 5 shift).
std::optional<conlib::KeyEvent> key_for(Key key, std::uint32_t control_keys);

// The modifier parameter of xterm and the kitty protocol (1 + bits) as control-key state.
std::uint32_t control_keys_for_modifiers(unsigned modifiers);

struct KittyKey {
    unsigned code = 0;
    std::optional<unsigned> shifted_code;
    unsigned modifiers = 1;
    unsigned event_type = 1;  // 1 press, 2 repeat, 3 release
    std::optional<unsigned> text;
};

// The key record for a `CSI code;mods:event u` report; none for keys the Windows
// console has no record for.
std::optional<conlib::KeyEvent> key_for_kitty(const KittyKey& key);

}  // namespace platform::posix::input
