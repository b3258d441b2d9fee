// The keys as the console library knows them: key records, the events of the input
// queue, virtual-key codes and control-key bits, all in the Windows console's own
// terms and values, whatever console the records come from.
#pragma once

#include <cstdint>

namespace conlib {

// Control-key state bits, as the Windows console reports them.
namespace control_key {
inline constexpr std::uint32_t right_alt = 0x0001;
inline constexpr std::uint32_t left_alt = 0x0002;
inline constexpr std::uint32_t right_ctrl = 0x0004;
inline constexpr std::uint32_t left_ctrl = 0x0008;
inline constexpr std::uint32_t shift = 0x0010;
inline constexpr std::uint32_t num_lock = 0x0020;
inline constexpr std::uint32_t scroll_lock = 0x0040;
inline constexpr std::uint32_t caps_lock = 0x0080;
inline constexpr std::uint32_t enhanced = 0x0100;
inline constexpr std::uint32_t any_alt = left_alt | right_alt;
inline constexpr std::uint32_t any_ctrl = left_ctrl | right_ctrl;
}  // namespace control_key

// Virtual-key codes the library gives a meaning to (values as in winuser.h).
namespace vk {
inline constexpr std::uint16_t back = 0x08;
inline constexpr std::uint16_t tab = 0x09;
inline constexpr std::uint16_t clear = 0x0C;
inline constexpr std::uint16_t enter = 0x0D;
inline constexpr std::uint16_t shift = 0x10;
inline constexpr std::uint16_t control = 0x11;
inline constexpr std::uint16_t menu = 0x12;  // Alt
inline constexpr std::uint16_t pause = 0x13;
inline constexpr std::uint16_t capital = 0x14;  // Caps Lock
inline constexpr std::uint16_t escape = 0x1B;
inline constexpr std::uint16_t prior = 0x21;  // Page Up
inline constexpr std::uint16_t next = 0x22;   // Page Down
inline constexpr std::uint16_t end = 0x23;
inline constexpr std::uint16_t home = 0x24;
inline constexpr std::uint16_t left = 0x25;
inline constexpr std::uint16_t up = 0x26;
inline constexpr std::uint16_t right = 0x27;
inline constexpr std::uint16_t down = 0x28;
inline constexpr std::uint16_t insert = 0x2D;
inline constexpr std::uint16_t del = 0x2E;
inline constexpr std::uint16_t numpad0 = 0x60;
inline constexpr std::uint16_t multiply = 0x6A;
inline constexpr std::uint16_t add = 0x6B;
inline constexpr std::uint16_t subtract = 0x6D;
inline constexpr std::uint16_t decimal = 0x6E;
inline constexpr std::uint16_t divide = 0x6F;  // the keypad's "/"
inline constexpr std::uint16_t f1 = 0x70;
inline constexpr std::uint16_t num_lock = 0x90;
inline constexpr std::uint16_t scroll = 0x91;  // Scroll Lock
inline constexpr std::uint16_t left_shift = 0xA0;
inline constexpr std::uint16_t right_shift = 0xA1;
inline constexpr std::uint16_t left_control = 0xA2;
inline constexpr std::uint16_t right_control = 0xA3;
inline constexpr std::uint16_t left_menu = 0xA4;
inline constexpr std::uint16_t right_menu = 0xA5;
inline constexpr std::uint16_t oem_2 = 0xBF;  // the main keyboard's "/" on a US layout
}  // namespace vk

// A key record: a press (key_down) or a release of one key.
struct KeyEvent {
    bool key_down = true;
    std::uint16_t repeat_count = 1;
    std::uint16_t virtual_key = 0;
    std::uint16_t scan_code = 0;
    std::uint32_t control_keys = 0;
    // The character the key produces, as a byte in the ANSI code page; 0 for none.
    std::uint8_t character = 0;
    friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

// An event from the console's input queue: a key record, or anything else
// (mouse, focus, window size, menu), which the library only takes out and drops.
struct InputEvent {
    enum class Kind : std::uint8_t { key, other };
    Kind kind = Kind::key;
    KeyEvent key{};
    friend bool operator==(const InputEvent&, const InputEvent&) = default;
};

}  // namespace conlib
