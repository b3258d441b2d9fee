#include "platform/unix/input/key_codes.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "conlib/glyphs.hpp"
#include "conlib/keypad.hpp"

namespace platform::posix::input {
namespace {

namespace ck = conlib::control_key;
namespace vk = conlib::vk;

constexpr std::uint16_t kVkSpace = 0x20;
constexpr std::uint16_t kVkSnapshot = 0x2C;
constexpr std::uint16_t kVkLeftWindows = 0x5B;
constexpr std::uint16_t kVkRightWindows = 0x5C;
constexpr std::uint16_t kVkApps = 0x5D;
constexpr std::uint16_t kVkSeparator = 0x6C;
constexpr std::uint16_t kVkOemPlus = 0xBB;

// A key of the US layout, where a terminal gives no layout of its own.
struct KeyPosition {
    std::uint16_t virtual_key = 0;
    std::uint16_t scan_code = 0;
    bool shifted = false;
};

// One row of keys: unshifted, shifted, and the scan code of its first key (the
// scan codes of a row follow each other).
struct LayoutRow {
    std::string_view plain;
    std::string_view shifted;
    std::uint16_t first_scan;
};
constexpr std::array<LayoutRow, 4> kUsRows = {{
    {"1234567890-=", "!@#$%^&*()_+", 0x02},
    {"qwertyuiop[]", "QWERTYUIOP{}", 0x10},
    {"asdfghjkl;'`", "ASDFGHJKL:\"~", 0x1E},
    {"\\zxcvbnm,./", "|ZXCVBNM<>?", 0x2B},
}};

constexpr std::uint16_t punctuation_virtual_key(char plain)
{
    switch (plain) {
    case '-': return 0xBD;
    case '=': return kVkOemPlus;
    case '[': return 0xDB;
    case ']': return 0xDD;
    case '\\': return 0xDC;
    case ';': return 0xBA;
    case '\'': return 0xDE;
    case '`': return 0xC0;
    case ',': return 0xBC;
    case '.': return 0xBE;
    case '/': return vk::oem_2;
    default: return 0;
    }
}

constexpr std::optional<KeyPosition> us_key(char character)
{
    if (character == ' ') {
        return KeyPosition{kVkSpace, 0x39, false};
    }
    for (const LayoutRow& row : kUsRows) {
        for (const bool shifted : {false, true}) {
            const std::string_view keys = shifted ? row.shifted : row.plain;
            const std::size_t index = keys.find(character);
            if (index == std::string_view::npos) {
                continue;
            }
            const char plain = row.plain[index];
            const bool letter_or_digit = (plain >= 'a' && plain <= 'z') || (plain >= '0' && plain <= '9');
            const auto virtual_key =
                letter_or_digit ? static_cast<std::uint16_t>(plain >= 'a' ? plain - 'a' + 'A' : plain)
                                : punctuation_virtual_key(plain);
            return KeyPosition{virtual_key, static_cast<std::uint16_t>(row.first_scan + index), shifted};
        }
    }
    return std::nullopt;
}

char us_shifted(char plain)
{
    for (const LayoutRow& row : kUsRows) {
        if (const std::size_t index = row.plain.find(plain); index != std::string_view::npos) {
            return row.shifted[index];
        }
    }
    return plain;
}

constexpr conlib::KeyEvent key_at(std::uint16_t virtual_key, std::uint16_t scan_code,
                                  std::uint32_t control_keys, std::uint8_t character)
{
    return conlib::KeyEvent{.key_down = true,
                            .repeat_count = 1,
                            .virtual_key = virtual_key,
                            .scan_code = scan_code,
                            .control_keys = control_keys,
                            .character = character};
}

// The control byte that Ctrl with this character gives, as on a Windows console.
std::uint8_t control_byte(char32_t character)
{
    if (character >= 'a' && character <= 'z') {
        return static_cast<std::uint8_t>(character - 'a' + 1);
    }
    if (character >= '@' && character <= '_') {
        return static_cast<std::uint8_t>(character - '@');
    }
    return 0;
}

// What a key is on a Windows keyboard, and the character it types.
struct WindowsKey {
    std::uint16_t virtual_key = 0;
    std::uint16_t scan_code = 0;
    bool enhanced = false;  // a grey key, or one of the keypad's that shares a scan code
    char character = 0;
};

// The scan code of the keypad position of `digit`, which the keypad's own navigation
// key there and the grey key of the same name share.
constexpr std::uint16_t keypad_position(unsigned digit) { return conlib::keypad_scan_codes[digit]; }

// A digit of the keypad, which types the digit.
WindowsKey keypad_digit_key(Key key)
{
    const auto digit = static_cast<unsigned>(key) - static_cast<unsigned>(Key::keypad_0);
    return {static_cast<std::uint16_t>(vk::numpad0 + digit), keypad_position(digit), false,
            static_cast<char>('0' + digit)};
}

WindowsKey function_key(Key key)
{
    const auto index = static_cast<unsigned>(key) - static_cast<unsigned>(Key::f1);
    // F13 and up have no scan code of the set-1 table.
    const auto scan = static_cast<std::uint16_t>(index < 10   ? 0x3B + index
                                                 : index < 12 ? 0x57 + (index - 10)
                                                              : 0);
    return {static_cast<std::uint16_t>(vk::f1 + index), scan};
}

std::optional<WindowsKey> windows_key(Key key)
{
    constexpr bool grey = true;
    using enum Key;
    switch (key) {
    case up: return WindowsKey{vk::up, keypad_position(8), grey};
    case down: return WindowsKey{vk::down, keypad_position(2), grey};
    case right: return WindowsKey{vk::right, keypad_position(6), grey};
    case left: return WindowsKey{vk::left, keypad_position(4), grey};
    case home: return WindowsKey{vk::home, keypad_position(7), grey};
    case end: return WindowsKey{vk::end, keypad_position(1), grey};
    case insert: return WindowsKey{vk::insert, keypad_position(0), grey};
    case del: return WindowsKey{vk::del, 0x53, grey};
    case page_up: return WindowsKey{vk::prior, keypad_position(9), grey};
    case page_down: return WindowsKey{vk::next, keypad_position(3), grey};
    case back_tab: return WindowsKey{vk::tab, 0x0F};
    // The function keys on three lines, not twenty-four.
    // clang-format off
    case f1: case f2: case f3: case f4: case f5: case f6: case f7: case f8: case f9: case f10:
    case f11: case f12: case f13: case f14: case f15: case f16: case f17: case f18: case f19:
    case f20: case f21: case f22: case f23: case f24:
        return function_key(key);
    // clang-format on
    case escape: return WindowsKey{vk::escape, 0x01, false, 0x1B};
    case enter: return WindowsKey{vk::enter, 0x1C, false, '\r'};
    case tab: return WindowsKey{vk::tab, 0x0F, false, '\t'};
    case backspace: return WindowsKey{vk::back, 0x0E, false, 8};
    // clang-format off
    case keypad_0: case keypad_1: case keypad_2: case keypad_3: case keypad_4: case keypad_5:
    case keypad_6: case keypad_7: case keypad_8: case keypad_9:
        return keypad_digit_key(key);
    // clang-format on
    case keypad_decimal: return WindowsKey{vk::decimal, 0x53, false, '.'};
    case keypad_divide: return WindowsKey{vk::divide, 0x35, grey, '/'};
    case keypad_multiply: return WindowsKey{vk::multiply, 0x37, false, '*'};
    case keypad_subtract: return WindowsKey{vk::subtract, 0x4A, false, '-'};
    case keypad_add: return WindowsKey{vk::add, 0x4E, false, '+'};
    case keypad_enter: return WindowsKey{vk::enter, 0x1C, grey, '\r'};
    case keypad_equal: return WindowsKey{kVkOemPlus, 0x0D, false, '='};
    case keypad_separator: return WindowsKey{kVkSeparator, 0x53, false, ','};
    // The keypad's own navigation keys share the digits' positions and are not grey.
    case keypad_left: return WindowsKey{vk::left, keypad_position(4)};
    case keypad_right: return WindowsKey{vk::right, keypad_position(6)};
    case keypad_up: return WindowsKey{vk::up, keypad_position(8)};
    case keypad_down: return WindowsKey{vk::down, keypad_position(2)};
    case keypad_page_up: return WindowsKey{vk::prior, keypad_position(9)};
    case keypad_page_down: return WindowsKey{vk::next, keypad_position(3)};
    case keypad_home: return WindowsKey{vk::home, keypad_position(7)};
    case keypad_end: return WindowsKey{vk::end, keypad_position(1)};
    case keypad_insert: return WindowsKey{vk::insert, keypad_position(0)};
    case keypad_delete: return WindowsKey{vk::del, 0x53};
    case keypad_begin: return WindowsKey{vk::clear, keypad_position(5)};
    case caps_lock: return WindowsKey{vk::capital, 0x3A};
    case scroll_lock: return WindowsKey{vk::scroll, 0x46};
    case num_lock: return WindowsKey{vk::num_lock, 0x45, grey};
    case print_screen: return WindowsKey{kVkSnapshot, 0x37, grey};
    case pause: return WindowsKey{vk::pause, 0x45};
    case menu: return WindowsKey{kVkApps, 0x5D, grey};
    case left_shift: return WindowsKey{vk::shift, 0x2A};
    case right_shift: return WindowsKey{vk::shift, 0x36};
    case left_control: return WindowsKey{vk::control, 0x1D};
    case right_control: return WindowsKey{vk::control, 0x1D, grey};
    case left_alt: return WindowsKey{vk::menu, 0x38};
    case right_alt:
    case iso_level3_shift:  // AltGr
        return WindowsKey{vk::menu, 0x38, grey};
    case left_super: return WindowsKey{kVkLeftWindows, 0x5B, grey};
    case right_super: return WindowsKey{kVkRightWindows, 0x5C, grey};
    case left_hyper:
    case left_meta:
    case right_hyper:
    case right_meta:
    case iso_level5_shift: return std::nullopt;
    }
    return std::nullopt;
}

// The letters that Windows-1252 has in both cases, small then capital, past ASCII and
// Latin-1's run of them (U+00E0 to U+00FE, less the division sign, over U+00C0 on).
constexpr std::array<std::pair<char32_t, char32_t>, 4> kOtherLetterCases = {{
    {U'\u00FF', U'\u0178'},  // ÿ Ÿ
    {U'\u0161', U'\u0160'},  // š Š
    {U'\u0153', U'\u0152'},  // œ Œ
    {U'\u017E', U'\u017D'},  // ž Ž
}};

bool is_small_letter(char32_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7) ||
           std::any_of(kOtherLetterCases.begin(), kOtherLetterCases.end(),
                       [c](const auto& letter) { return letter.first == c; });
}

bool is_capital_letter(char32_t c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) ||
           std::any_of(kOtherLetterCases.begin(), kOtherLetterCases.end(),
                       [c](const auto& letter) { return letter.second == c; });
}

// The other case of a letter that is in Windows-1252 in both; other characters unchanged.
char32_t other_case(char32_t c)
{
    for (const auto& [small, capital] : kOtherLetterCases) {
        if (c == small || c == capital) {
            return c == small ? capital : small;
        }
    }
    if (is_small_letter(c)) {
        return c - 0x20;
    }
    return is_capital_letter(c) ? c + 0x20 : c;
}

// What a key that comes without its text types: its character with Shift and Caps Lock
// applied as the terminal's own text would. Caps Lock gives a small letter's capital,
// and makes a capital that Shift gave here small again.
char32_t kitty_character(const KittyKey& key, std::uint32_t control_keys)
{
    if (key.text) {
        return *key.text;
    }
    char32_t character = key.code;
    const bool shift = (control_keys & ck::shift) != 0;
    if (shift && key.shifted_code) {
        character = *key.shifted_code;
    } else if (shift && character < 0x80) {
        character = static_cast<unsigned char>(us_shifted(static_cast<char>(character)));
    } else if (shift && is_small_letter(character)) {
        character = other_case(character);
    }
    const bool caps = (control_keys & ck::caps_lock) != 0;
    if (caps && (is_small_letter(character) || (is_capital_letter(character) && !key.shifted_code))) {
        character = other_case(character);
    }
    return character;
}

}  // namespace

std::uint32_t control_keys_for_modifiers(unsigned modifiers)
{
    const unsigned bits = modifiers > 0 ? modifiers - 1 : 0;
    std::uint32_t keys = 0;
    if ((bits & 1u) != 0)
        keys |= ck::shift;
    if ((bits & 2u) != 0)
        keys |= ck::left_alt;
    if ((bits & 4u) != 0)
        keys |= ck::left_ctrl;
    if ((bits & 64u) != 0)
        keys |= ck::caps_lock;
    if ((bits & 128u) != 0)
        keys |= ck::num_lock;
    return keys;
}

namespace {

constexpr conlib::KeyEvent look_up_key_for_character(std::uint8_t character)
{
    switch (character) {
    case 0x00: return key_at('2', 0x03, ck::left_ctrl | ck::shift, 0);
    case 0x08:
    case 0x7F: return key_at(vk::back, 0x0E, 0, 8);
    case '\t': return key_at(vk::tab, 0x0F, 0, '\t');
    // A terminal's keypad Enter (tmux sends LF for it) and Ctrl+J, the terminal's own
    // newline: both end the line, as they do in every terminal line editor.
    case '\n': return key_at(vk::enter, 0x1C, ck::enhanced, '\r');
    case '\r': return key_at(vk::enter, 0x1C, 0, '\r');
    case 0x1B: return key_at(vk::escape, 0x01, 0, 0x1B);
    case 0x1C: return key_at(0xDC, 0x2B, ck::left_ctrl, character);
    case 0x1D: return key_at(0xDD, 0x1B, ck::left_ctrl, character);
    case 0x1E: return key_at('6', 0x07, ck::left_ctrl | ck::shift, character);
    case 0x1F: return key_at(0xBD, 0x0C, ck::left_ctrl | ck::shift, character);
    default: break;
    }
    if (character < 0x20) {
        const auto position = us_key(static_cast<char>('a' + character - 1));
        return key_at(position->virtual_key, position->scan_code, ck::left_ctrl, character);
    }
    if (character < 0x80) {
        if (const auto position = us_key(static_cast<char>(character))) {
            return key_at(position->virtual_key, position->scan_code, position->shifted ? ck::shift : 0,
                          character);
        }
    }
    return key_at(0, 0, 0, character);  // text
}

}  // namespace

// Each byte of a paste comes through here: the ASCII keys are looked up as the
// program is built.
conlib::KeyEvent key_for_character(std::uint8_t character)
{
    static constexpr auto ascii_keys = [] {
        std::array<conlib::KeyEvent, 0x80> keys{};
        for (std::size_t byte = 0; byte < keys.size(); ++byte) {
            keys[byte] = look_up_key_for_character(static_cast<std::uint8_t>(byte));
        }
        return keys;
    }();
    return character < ascii_keys.size() ? ascii_keys[character] : look_up_key_for_character(character);
}

conlib::KeyEvent key_for_text(std::uint8_t character) { return key_at(0, 0, 0, character); }

std::optional<conlib::KeyEvent> key_for(Key key, std::uint32_t control_keys)
{
    const auto windows = windows_key(key);
    if (!windows) {
        return std::nullopt;
    }
    if (key == Key::back_tab) {
        control_keys |= ck::shift;
    }
    auto character = static_cast<std::uint8_t>(windows->character);
    // With Ctrl or Alt held a keypad key types nothing (Alt + digits compose instead),
    // but Enter still ends the line; Shift+Tab types no tab.
    if (is_keypad_character(key) && key != Key::keypad_enter &&
        (control_keys & (ck::any_alt | ck::any_ctrl)) != 0) {
        character = 0;
    }
    if (key == Key::tab && (control_keys & ck::shift) != 0) {
        character = 0;
    }
    return key_at(windows->virtual_key, windows->scan_code,
                  control_keys | (windows->enhanced ? ck::enhanced : 0), character);
}

std::optional<conlib::KeyEvent> key_for_kitty(const KittyKey& key)
{
    const std::uint32_t control_keys = control_keys_for_modifiers(key.modifiers);
    std::optional<conlib::KeyEvent> event;
    if (const auto named = key_named_by(Form::kitty, key.code)) {
        event = key_for(*named, control_keys);
    } else if (key.code >= kKittyFunctionalFirst && key.code <= kKittyFunctionalLast) {
        event = key_at(0, 0, control_keys, 0);  // still a key press
    } else if (key.code > kLastCodePoint) {
        return std::nullopt;  // no key has such a number
    } else {
        const char32_t base = key.code;
        std::uint8_t character = conlib::encode_windows_1252(kitty_character(key, control_keys));
        if ((control_keys & ck::any_ctrl) != 0 && base != ' ') {
            character = control_byte(base);
        }
        const auto position = base < 0x80 ? us_key(static_cast<char>(base)) : std::nullopt;
        event = position ? key_at(position->virtual_key, position->scan_code, control_keys, character)
                         : key_at(0, 0, control_keys, character);
    }
    if (event) {
        event->key_down = key.event_type != 3;
    }
    return event;
}

}  // namespace platform::posix::input
