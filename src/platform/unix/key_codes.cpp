/*
 * Turns terminal input into Windows console key records by three routes: a single byte, a named
 * key, or a kitty protocol report. Bytes and ordinary kitty characters are looked up in a table of
 * the US layout, which yields the virtual key and scan code; named and functional keys have theirs
 * written out. A kitty report first has its modifiers converted, then is tried as a functional
 * key, and only then as a character. The routes build their records through key_at, and nothing
 * here keeps state between calls.
 */
#include "platform/unix/key_codes.hpp"

#include <array>
#include <string_view>

#include "conlib/glyphs.hpp"

namespace platform::terminal {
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
    // Both strings must have the same length and order, since an index found in one is used in the
    // other and added to first_scan.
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

// Letters and digits have virtual keys equal to their ASCII codes, but punctuation does not, hence
// this list. It covers the unshifted punctuation in kUsRows, so us_key never gets the 0 of the
// default; a new symbol in a row needs a case here too.
std::uint16_t punctuation_virtual_key(char plain)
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

// Finds the key that types a character and whether Shift is needed for it. For '%', the first
// row's shifted string matches at index 4, where the plain string has '5': the result is virtual
// key '5', scan code 0x02 + 4 = 0x06, shifted. Printable ASCII is covered in full; control bytes,
// DEL and anything beyond ASCII give none.
std::optional<KeyPosition> us_key(char character)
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
            // A letter's virtual key is its capital, whichever case was typed, so 'q' and 'Q'
            // differ only in the shifted flag.
            const auto virtual_key = letter_or_digit
                ? static_cast<std::uint16_t>(plain >= 'a' ? plain - 'a' + 'A' : plain)
                : punctuation_virtual_key(plain);
            return KeyPosition{virtual_key, static_cast<std::uint16_t>(row.first_scan + index),
                               shifted};
        }
    }
    return std::nullopt;
}

// Searches only the unshifted strings, so a space, a capital or an already shifted symbol comes
// back unchanged.
char us_shifted(char plain)
{
    for (const LayoutRow& row : kUsRows) {
        if (const std::size_t index = row.plain.find(plain); index != std::string_view::npos) {
            return row.shifted[index];
        }
    }
    return plain;
}

// Builds a single key press. A release is made from it afterwards by key_for_kitty, which
// overwrites key_down.
conlib::KeyEvent key_at(std::uint16_t virtual_key, std::uint16_t scan_code,
                        std::uint32_t control_keys, std::uint8_t character)
{
    return conlib::KeyEvent{.key_down = true, .repeat_count = 1, .virtual_key = virtual_key,
                            .scan_code = scan_code, .control_keys = control_keys,
                            .character = character};
}

// The control byte that Ctrl with this character gives, as on a Windows console.
std::uint8_t control_byte(char32_t character)
{
    // Both cases of a letter give the same byte: 'c' and 'C' are 3. The second range also takes in
    // the symbols around the capitals, so '[' gives 0x1B. Any other character gives 0, the same
    // value as '@'.
    if (character >= 'a' && character <= 'z') {
        return static_cast<std::uint8_t>(character - 'a' + 1);
    }
    if (character >= '@' && character <= '_') {
        return static_cast<std::uint8_t>(character - '@');
    }
    return 0;
}

struct KeypadKey {
    std::uint16_t virtual_key;
    std::uint16_t scan_code;
    char character;
    // Separates keys that share a scan code: the keypad's Enter and divide carry the enhanced
    // flag, the main Enter and '/' do not. The keypad's arrows and editing keys lack it, while the
    // separate ones in key_for_named have it.
    bool enhanced;
};

// KP_0 .. KP_BEGIN of the kitty protocol, from 57399 on.
constexpr std::array<KeypadKey, 29> kKittyKeypad = {{
    {vk::numpad0, 0x52, '0', false}, {vk::numpad0 + 1, 0x4F, '1', false},
    {vk::numpad0 + 2, 0x50, '2', false}, {vk::numpad0 + 3, 0x51, '3', false},
    {vk::numpad0 + 4, 0x4B, '4', false}, {vk::numpad0 + 5, 0x4C, '5', false},
    {vk::numpad0 + 6, 0x4D, '6', false}, {vk::numpad0 + 7, 0x47, '7', false},
    {vk::numpad0 + 8, 0x48, '8', false}, {vk::numpad0 + 9, 0x49, '9', false},
    {vk::decimal, 0x53, '.', false}, {vk::divide, 0x35, '/', true},
    {vk::multiply, 0x37, '*', false}, {vk::subtract, 0x4A, '-', false},
    {vk::add, 0x4E, '+', false}, {vk::enter, 0x1C, '\r', true},
    {kVkOemPlus, 0x0D, '=', false}, {kVkSeparator, 0x53, ',', false},
    {vk::left, 0x4B, 0, false}, {vk::right, 0x4D, 0, false},
    {vk::up, 0x48, 0, false}, {vk::down, 0x50, 0, false},
    {vk::prior, 0x49, 0, false}, {vk::next, 0x51, 0, false},
    {vk::home, 0x47, 0, false}, {vk::end, 0x4F, 0, false},
    {vk::insert, 0x52, 0, false}, {vk::del, 0x53, 0, false},
    {vk::clear, 0x4C, 0, false},
}};
// The table is indexed by code minus this number, so its rows must stay in protocol order without
// gaps. Keypad Enter, 57414, is row 15.
constexpr unsigned kKittyKeypadFirst = 57399;

// Right Ctrl and right Alt have the scan codes of the left ones and are told apart by the enhanced
// flag alone; right Shift has a scan code of its own. Num Lock and Pause share 0x45 and differ by
// virtual key and by that flag.
std::optional<conlib::KeyEvent> kitty_modifier_or_lock(unsigned code, std::uint32_t control_keys)
{
    switch (code) {
    case 57358: return key_at(vk::capital, 0x3A, control_keys, 0);
    case 57359: return key_at(vk::scroll, 0x46, control_keys, 0);
    case 57360: return key_at(vk::num_lock, 0x45, control_keys | ck::enhanced, 0);
    case 57441: return key_at(vk::shift, 0x2A, control_keys, 0);
    case 57447: return key_at(vk::shift, 0x36, control_keys, 0);
    case 57442: return key_at(vk::control, 0x1D, control_keys, 0);
    case 57448: return key_at(vk::control, 0x1D, control_keys | ck::enhanced, 0);
    case 57443: return key_at(vk::menu, 0x38, control_keys, 0);
    case 57449:  // right Alt
    case 57453:  // ISO level 3 shift, which is AltGr
        return key_at(vk::menu, 0x38, control_keys | ck::enhanced, 0);
    case 57444: return key_at(kVkLeftWindows, 0x5B, control_keys | ck::enhanced, 0);
    case 57450: return key_at(kVkRightWindows, 0x5C, control_keys | ck::enhanced, 0);
    case 57361: return key_at(kVkSnapshot, 0x37, control_keys | ck::enhanced, 0);
    case 57362: return key_at(vk::pause, 0x45, control_keys, 0);
    case 57363: return key_at(kVkApps, 0x5D, control_keys | ck::enhanced, 0);
    default: return std::nullopt;
    }
}

// Has to be asked before kitty_functional, whose wide range test would otherwise turn these codes
// into a blank key press instead of no record.
bool is_unmapped_modifier(unsigned code)
{
    // Hyper, meta and ISO level 5 shift have no key on a Windows keyboard.
    return code == 57445 || code == 57446 || code == 57451 || code == 57452 || code == 57454;
}

// Gives none only for codes that should be read as characters. The keypad and F13 to F24 lie
// inside the last range tested, so their own tests have to come first.
std::optional<conlib::KeyEvent> kitty_functional(unsigned code, std::uint32_t control_keys)
{
    switch (code) {
    case 27: return key_at(vk::escape, 0x01, control_keys, 0x1B);
    case 13: return key_at(vk::enter, 0x1C, control_keys, '\r');
    case 9:
        // Shift+Tab carries no character, which agrees with the shift_tab record of key_for_named.
        return key_at(vk::tab, 0x0F, control_keys, (control_keys & ck::shift) != 0 ? 0 : '\t');
    case 127:
    case 8: return key_at(vk::back, 0x0E, control_keys, 8);
    default: break;
    }
    if (code >= kKittyKeypadFirst && code < kKittyKeypadFirst + kKittyKeypad.size()) {
        const KeypadKey& key = kKittyKeypad[code - kKittyKeypadFirst];
        // With Ctrl or Alt held a keypad key types nothing (Alt + digits compose instead).
        const bool types = (control_keys & (ck::any_alt | ck::any_ctrl)) == 0 || key.character == '\r';
        return key_at(key.virtual_key, key.scan_code, control_keys | (key.enhanced ? ck::enhanced : 0),
                      types ? static_cast<std::uint8_t>(key.character) : 0);
    }
    if (code >= 57376 && code <= 57387) {  // F13 .. F24
        // 57376 gives vk::f1 + 12, which is F13, and 57387 gives F24. These keys are recorded with
        // scan code 0.
        return key_at(static_cast<std::uint16_t>(vk::f1 + 12 + (code - 57376)), 0, control_keys, 0);
    }
    if (code >= 57344 && code <= 57454) {
        if (auto key = kitty_modifier_or_lock(code, control_keys)) {
            return key;
        }
        // A key with no Windows counterpart (media keys, F25 and up) is still a key press.
        return key_at(0, 0, control_keys, 0);
    }
    return std::nullopt;
}

// Works out what the key types, before any Ctrl handling. Text sent by the terminal wins outright,
// because it already reflects the user's real layout and modifiers.
char32_t kitty_character(const KittyKey& key, std::uint32_t control_keys)
{
    if (key.text) {
        return *key.text;
    }
    char32_t character = key.code;
    const bool shift = (control_keys & ck::shift) != 0;
    // The terminal's own shifted character is preferred; without it the US layout stands in, so
    // Shift with '1' gives '!'. Beyond ASCII there is no such table and the character stays as it
    // is.
    if (shift && key.shifted_code) {
        character = *key.shifted_code;
    } else if (shift && character < 0x80) {
        character = static_cast<unsigned char>(us_shifted(static_cast<char>(character)));
    }
    const bool caps = (control_keys & ck::caps_lock) != 0;
    // Caps Lock affects only ASCII letters. When Shift was resolved through the US table, it
    // undoes it: 'a' became 'A' above and turns back into 'a' here.
    if (caps && character >= 'a' && character <= 'z') {
        character -= 0x20;
    } else if (caps && character >= 'A' && character <= 'Z' && !key.shifted_code) {
        character += 0x20;
    }
    return character;
}

}  // namespace

std::uint32_t control_keys_for_modifiers(unsigned modifiers)
{
    // The parameter is one more than the bits: 6 means bits 5, Shift and Ctrl. A 0 is read as no
    // modifiers, since subtracting from it would wrap round and set every bit. Bits without a test
    // below are ignored, and Alt and Ctrl are reported as the left keys because the parameter does
    // not tell sides.
    const unsigned bits = modifiers > 0 ? modifiers - 1 : 0;
    std::uint32_t keys = 0;
    if ((bits & 1u) != 0) keys |= ck::shift;
    if ((bits & 2u) != 0) keys |= ck::left_alt;
    if ((bits & 4u) != 0) keys |= ck::left_ctrl;
    if ((bits & 64u) != 0) keys |= ck::caps_lock;
    if ((bits & 128u) != 0) keys |= ck::num_lock;
    return keys;
}

conlib::KeyEvent key_for_character(std::uint8_t character)
{
    switch (character) {
    // NUL is what Ctrl+@ sends, and '@' is Shift+2 on the US layout.
    case 0x00: return key_at('2', 0x03, ck::left_ctrl | ck::shift, 0);
    case 0x08:
    // Both bytes become Backspace with character 8, so Ctrl+H cannot be told from it.
    case 0x7F: return key_at(vk::back, 0x0E, 0, 8);
    case '\t': return key_at(vk::tab, 0x0F, 0, '\t');
    // A terminal's keypad Enter (tmux sends LF for it) and Ctrl+J, the terminal's own
    // newline: both end the line, as they do in every terminal line editor.
    case '\n': return key_at(vk::enter, 0x1C, ck::enhanced, '\r');
    case '\r': return key_at(vk::enter, 0x1C, 0, '\r');
    case 0x1B: return key_at(vk::escape, 0x01, 0, 0x1B);
    // The four control bytes after ESC belong to symbols, not letters: backslash, ']', '^' and
    // '_'. The last two need Shift on the US layout, so their records include it.
    case 0x1C: return key_at(0xDC, 0x2B, ck::left_ctrl, character);
    case 0x1D: return key_at(0xDD, 0x1B, ck::left_ctrl, character);
    case 0x1E: return key_at('6', 0x07, ck::left_ctrl | ck::shift, character);
    case 0x1F: return key_at(0xBD, 0x0C, ck::left_ctrl | ck::shift, character);
    default: break;
    }
    if (character < 0x20) {
        // What is left here is Ctrl with a letter: 0x03 gives 'c', so virtual key 'C' and scan
        // code 0x2E. The lookup is dereferenced unchecked, which holds only because the switch has
        // already taken 0x1F, the one control byte that would map to a character outside the
        // table.
        const auto position = us_key(static_cast<char>('a' + character - 1));
        return key_at(position->virtual_key, position->scan_code, ck::left_ctrl, character);
    }
    if (character < 0x80) {
        if (const auto position = us_key(static_cast<char>(character))) {
            return key_at(position->virtual_key, position->scan_code,
                          position->shifted ? ck::shift : 0, character);
        }
    }
    return key_for_text(character);
}

conlib::KeyEvent key_for_text(std::uint8_t character)
{
    return key_at(0, 0, 0, character);
}

conlib::KeyEvent key_for_named(NamedKey key, std::uint32_t control_keys)
{
    // The arrows and editing keys set apart from the keypad carry the enhanced flag; without it
    // they would read as keypad keys with Num Lock off.
    const std::uint32_t grey = control_keys | ck::enhanced;
    switch (key) {
    case NamedKey::up: return key_at(vk::up, 0x48, grey, 0);
    case NamedKey::down: return key_at(vk::down, 0x50, grey, 0);
    case NamedKey::right: return key_at(vk::right, 0x4D, grey, 0);
    case NamedKey::left: return key_at(vk::left, 0x4B, grey, 0);
    case NamedKey::home: return key_at(vk::home, 0x47, grey, 0);
    case NamedKey::end: return key_at(vk::end, 0x4F, grey, 0);
    case NamedKey::insert: return key_at(vk::insert, 0x52, grey, 0);
    case NamedKey::del: return key_at(vk::del, 0x53, grey, 0);
    case NamedKey::page_up: return key_at(vk::prior, 0x49, grey, 0);
    case NamedKey::page_down: return key_at(vk::next, 0x51, grey, 0);
    case NamedKey::clear: return key_at(vk::clear, 0x4C, control_keys, 0);
    case NamedKey::shift_tab: return key_at(vk::tab, 0x0F, control_keys | ck::shift, 0);
    case NamedKey::keypad_enter: return key_at(vk::enter, 0x1C, grey, '\r');
    default: break;
    }
    // Whatever the switch did not name is taken as a function key, so a new NamedKey outside that
    // run needs its own case. Scan codes run on from 0x3B up to F10, then jump: F5 has index 4 and
    // gets 0x3F, F11 has index 10 and gets 0x57.
    const auto index = static_cast<unsigned>(key) - static_cast<unsigned>(NamedKey::f1);
    const auto scan = static_cast<std::uint16_t>(index < 10 ? 0x3B + index : 0x57 + (index - 10));
    return key_at(static_cast<std::uint16_t>(vk::f1 + index), scan, control_keys, 0);
}

std::optional<conlib::KeyEvent> key_for_kitty(const KittyKey& key)
{
    const std::uint32_t control_keys = control_keys_for_modifiers(key.modifiers);
    std::optional<conlib::KeyEvent> event;
    if (is_unmapped_modifier(key.code)) {
        return std::nullopt;
    }
    if (auto functional = kitty_functional(key.code, control_keys)) {
        event = functional;
    } else {
        const char32_t base = key.code;
        const char32_t typed = kitty_character(key, control_keys);
        std::uint8_t character = conlib::encode_windows_1252(typed);
        // Ctrl replaces the typed character with a control byte taken from the unshifted key: code
        // 99 with modifiers 5 is Ctrl+C, character 3. Space is left out and keeps its own
        // character.
        if ((control_keys & ck::any_ctrl) != 0 && base != ' ') {
            character = control_byte(base);
        }
        // The range test comes before the narrowing cast, or U+0141 would be cut to 0x41 and pass
        // for 'A'. A character off the US layout still gets a record, with no key position.
        const auto position = base < 0x80 ? us_key(static_cast<char>(base)) : std::nullopt;
        event = position ? key_at(position->virtual_key, position->scan_code, control_keys, character)
                         : key_at(0, 0, control_keys, character);
    }
    // Both branches above have filled the event by now. A repeat counts as a further key press;
    // only event type 3 is a release.
    event->key_down = key.event_type != 3;
    return event;
}

}  // namespace platform::terminal
