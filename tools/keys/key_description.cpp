/*
 * Turns one console input record into a single line of text for the key inspector to print.
 * Records that are not keys get a fixed sentence. For a key, small helpers each return one
 * labelled piece, and these are joined in a fixed order with two spaces between them. Nothing is
 * kept between calls: the lookup tables are constant, so each line depends on its event alone.
 */
#include "key_description.hpp"

#include <array>
#include <cstdio>
#include <string_view>
#include <utility>

namespace keys_tool {
namespace {

namespace ck = conlib::control_key;
namespace vk = conlib::vk;

// The digit count is a minimum, padded with zeros: 0xD with 2 digits gives "0x0D", while 0x1234
// still shows all four. A 32-bit value needs at most 11 bytes with its prefix and terminator, so
// 16 are enough at the widths used here.
std::string hex(unsigned value, int digits)
{
    std::array<char, 16> text{};
    std::snprintf(text.data(), text.size(), "0x%0*X", digits, value);
    return text.data();
}

// The names of the keys the library gives a meaning to; others show as numbers.
std::string_view key_name(std::uint16_t virtual_key)
{
    static constexpr std::pair<std::uint16_t, std::string_view> kNames[] = {
        {vk::back, "Backspace"},
        {vk::tab, "Tab"},
        {vk::clear, "Clear"},
        {vk::enter, "Enter"},
        {vk::shift, "Shift"},
        {vk::control, "Ctrl"},
        {vk::menu, "Alt"},
        {vk::pause, "Pause"},
        {vk::capital, "CapsLock"},
        {vk::escape, "Esc"},
        {vk::prior, "PageUp"},
        {vk::next, "PageDown"},
        {vk::end, "End"},
        {vk::home, "Home"},
        {vk::left, "Left"},
        {vk::up, "Up"},
        {vk::right, "Right"},
        {vk::down, "Down"},
        {vk::insert, "Insert"},
        {vk::del, "Delete"},
        {vk::multiply, "Keypad*"},
        {vk::add, "Keypad+"},
        {vk::subtract, "Keypad-"},
        {vk::decimal, "Keypad."},
        {vk::divide, "Keypad/"},
        {vk::num_lock, "NumLock"},
        {vk::scroll, "ScrollLock"},
        {vk::left_shift, "LeftShift"},
        {vk::right_shift, "RightShift"},
        {vk::left_control, "LeftCtrl"},
        {vk::right_control, "RightCtrl"},
        {vk::left_menu, "LeftAlt"},
        {vk::right_menu, "RightAlt"},
    };
    for (const auto& [code, name] : kNames) {
        if (code == virtual_key) {
            return name;
        }
    }
    // An empty view means "not in the table"; key_of relies on it to go on to the ranges.
    return {};
}

std::string key_of(std::uint16_t virtual_key)
{
    std::string text = "vk " + hex(virtual_key, 2);
    if (const std::string_view name = key_name(virtual_key); !name.empty()) {
        text.append(" ").append(name);
    } else if ((virtual_key >= '0' && virtual_key <= '9') || (virtual_key >= 'A' && virtual_key <= 'Z')) {
        // Virtual key codes for digits and letters equal their ASCII codes, so 0x41 can be
        // appended directly as "A".
        text.append(" ").push_back(static_cast<char>(virtual_key));
    } else if (virtual_key >= vk::numpad0 && virtual_key <= vk::numpad0 + 9) {
        text.append(" Keypad").append(std::to_string(virtual_key - vk::numpad0));
    } else if (virtual_key >= vk::f1 && virtual_key <= vk::f1 + 23) {
        // Names count from 1 but the offset from 0, so f1 + 4 gives "F5" and the last code
        // accepted, f1 + 23, gives "F24".
        text.append(" F").append(std::to_string(virtual_key - vk::f1 + 1));
    }
    return text;
}

std::string character_of(std::uint8_t character)
{
    if (character == 0) {
        return "char none";
    }
    std::string text = "char " + hex(character, 2);
    // Only printable ASCII is quoted. A raw control character such as 0x1B would act on the
    // terminal instead of showing, so it appears as hex alone.
    if (character >= 0x20 && character < 0x7F) {
        text.append(" '").append(1, static_cast<char>(character)).append("'");
    }
    return text;
}

std::string modifiers_of(std::uint32_t control_keys)
{
    static constexpr std::pair<std::uint32_t, std::string_view> kBits[] = {
        {ck::shift, "Shift"},      {ck::left_ctrl, "LeftCtrl"},     {ck::right_ctrl, "RightCtrl"},
        {ck::left_alt, "LeftAlt"}, {ck::right_alt, "RightAlt"},     {ck::caps_lock, "CapsLock"},
        {ck::num_lock, "NumLock"}, {ck::scroll_lock, "ScrollLock"}, {ck::enhanced, "Enhanced"},
    };
    std::string text;
    for (const auto& [bit, name] : kBits) {
        if ((control_keys & bit) != 0) {
            // The separator goes before every name but the first, as in "Shift+LeftCtrl".
            text.append(text.empty() ? "" : "+").append(name);
        }
    }
    return std::string("mods ").append(text.empty() ? "none" : text);
}

}  // namespace

std::string describe(const conlib::InputEvent& event)
{
    // The key fields are read only once the kind is known to be a key.
    if (event.kind != conlib::InputEvent::Kind::key) {
        return "other event (mouse, focus, size or menu)";
    }
    const conlib::KeyEvent& key = event.key;
    // "up" is padded to the width of "down" so that the key column lines up.
    std::string line = key.key_down ? "down" : "up  ";
    line.append("  ").append(key_of(key.virtual_key));
    line.append("  scan ").append(hex(key.scan_code, 2));
    line.append("  ").append(character_of(key.character));
    line.append("  ").append(modifiers_of(key.control_keys));
    line.append("  repeat ").append(std::to_string(key.repeat_count));
    return line;
}

}  // namespace keys_tool
