// Every key that a terminal names by an escape sequence or by a kitty keyboard protocol
// number, in one table. What each key is on a Windows keyboard is in key_codes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace platform::posix::input {

// The keys and the table below go one group to a line.
// clang-format off
// The keys that a terminal sends as something other than their character.
enum class Key : std::uint8_t {
    up, down, right, left, home, end, insert, del, page_up, page_down, back_tab,
    f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12,
    f13, f14, f15, f16, f17, f18, f19, f20, f21, f22, f23, f24,
    escape, enter, tab, backspace,
    keypad_0, keypad_1, keypad_2, keypad_3, keypad_4, keypad_5, keypad_6, keypad_7, keypad_8,
    keypad_9, keypad_decimal, keypad_divide, keypad_multiply, keypad_subtract, keypad_add,
    keypad_enter, keypad_equal, keypad_separator, keypad_left, keypad_right, keypad_up,
    keypad_down, keypad_page_up, keypad_page_down, keypad_home, keypad_end, keypad_insert,
    keypad_delete, keypad_begin,
    caps_lock, scroll_lock, num_lock, print_screen, pause, menu,
    left_shift, left_control, left_alt, left_super, left_hyper, left_meta,
    right_shift, right_control, right_alt, right_super, right_hyper, right_meta,
    iso_level3_shift, iso_level5_shift,
};

// The keypad's keys that type a character while Num Lock is on.
constexpr bool is_keypad_character(Key key) { return key >= Key::keypad_0 && key <= Key::keypad_separator; }

// Where a sequence puts the code that names its key.
enum class Form : std::uint8_t {
    csi_letter,     // CSI [1;modifiers] letter
    csi_number,     // CSI number [;modifiers] ~
    ss3,            // SS3 letter
    linux_console,  // CSI [ letter
    kitty,          // CSI number [;modifiers] u
};

struct KeySequence {
    Form form;
    unsigned code;  // the letter or the number
    Key key;
};

inline constexpr auto kKeySequences = [] {
    using enum Form;
    using enum Key;
    return std::to_array<KeySequence>({
        // Cursor keys: CSI in the normal mode, SS3 in the application cursor mode (DECCKM).
        {csi_letter, 'A', up}, {csi_letter, 'B', down}, {csi_letter, 'C', right}, {csi_letter, 'D', left},
        {ss3, 'A', up}, {ss3, 'B', down}, {ss3, 'C', right}, {ss3, 'D', left},
        // Home and End: xterm's letters (SS3 in application mode); the VT220 editing pad's
        // Find and Select, CSI 1~ and 4~, which the Linux console, screen and tmux send for
        // them; CSI 7~ and 8~ from rxvt, which kitty sends too.
        {csi_letter, 'H', home}, {csi_letter, 'F', end}, {ss3, 'H', home}, {ss3, 'F', end},
        {csi_number, 1, home}, {csi_number, 4, end}, {csi_number, 7, home}, {csi_number, 8, end},
        // The rest of the VT220 editing pad, and xterm's back tab.
        {csi_number, 2, insert}, {csi_number, 3, del}, {csi_number, 5, page_up},
        {csi_number, 6, page_down}, {csi_letter, 'Z', back_tab},
        // F1 to F4: the VT100's PF1 to PF4, SS3 P to S, which become CSI 1;m P to S once a
        // modifier is held; CSI 11~ to 14~ from old xterm and rxvt (kitty's F3 is 13~ only);
        // the Linux console's CSI [A to [E, which go on to F5. CSI R is a cursor position
        // report while one is awaited.
        {ss3, 'P', f1}, {ss3, 'Q', f2}, {ss3, 'R', f3}, {ss3, 'S', f4},
        {csi_letter, 'P', f1}, {csi_letter, 'Q', f2}, {csi_letter, 'R', f3}, {csi_letter, 'S', f4},
        {csi_number, 11, f1}, {csi_number, 12, f2}, {csi_number, 13, f3}, {csi_number, 14, f4},
        {linux_console, 'A', f1}, {linux_console, 'B', f2}, {linux_console, 'C', f3},
        {linux_console, 'D', f4}, {linux_console, 'E', f5},
        // F5 to F12: the VT220's numbers, which skip 16 and 22.
        {csi_number, 15, f5}, {csi_number, 17, f6}, {csi_number, 18, f7}, {csi_number, 19, f8},
        {csi_number, 20, f9}, {csi_number, 21, f10}, {csi_number, 23, f11}, {csi_number, 24, f12},
        // The keypad's middle key with Num Lock off: xterm's CSI E (SS3 E in application
        // mode); kitty's own number, in both of its forms.
        {csi_letter, 'E', keypad_begin}, {ss3, 'E', keypad_begin}, {csi_number, 57427, keypad_begin},
        {kitty, 57427, keypad_begin},
        // The keypad in application mode (DECKPAM, Num Lock on): SS3 and the key's
        // character plus 0x40 ('p' for 0, 'M' for Enter's CR), but xterm's 'X' for "=".
        {ss3, 'p', keypad_0}, {ss3, 'q', keypad_1}, {ss3, 'r', keypad_2}, {ss3, 's', keypad_3},
        {ss3, 't', keypad_4}, {ss3, 'u', keypad_5}, {ss3, 'v', keypad_6}, {ss3, 'w', keypad_7},
        {ss3, 'x', keypad_8}, {ss3, 'y', keypad_9}, {ss3, 'n', keypad_decimal},
        {ss3, 'o', keypad_divide}, {ss3, 'j', keypad_multiply}, {ss3, 'm', keypad_subtract},
        {ss3, 'k', keypad_add}, {ss3, 'M', keypad_enter}, {ss3, 'X', keypad_equal},
        // kitty numbers Escape, Enter, Tab and Backspace by the bytes they send; 8 too, the
        // byte some terminals send for Backspace.
        {kitty, 27, escape}, {kitty, 13, enter}, {kitty, 9, tab}, {kitty, 127, backspace},
        {kitty, 8, backspace},
        // kitty's numbers for the keys that type nothing, or something only on the keypad.
        {kitty, 57358, caps_lock}, {kitty, 57359, scroll_lock}, {kitty, 57360, num_lock},
        {kitty, 57361, print_screen}, {kitty, 57362, pause}, {kitty, 57363, menu},
        {kitty, 57376, f13}, {kitty, 57377, f14}, {kitty, 57378, f15}, {kitty, 57379, f16},
        {kitty, 57380, f17}, {kitty, 57381, f18}, {kitty, 57382, f19}, {kitty, 57383, f20},
        {kitty, 57384, f21}, {kitty, 57385, f22}, {kitty, 57386, f23}, {kitty, 57387, f24},
        {kitty, 57399, keypad_0}, {kitty, 57400, keypad_1}, {kitty, 57401, keypad_2},
        {kitty, 57402, keypad_3}, {kitty, 57403, keypad_4}, {kitty, 57404, keypad_5},
        {kitty, 57405, keypad_6}, {kitty, 57406, keypad_7}, {kitty, 57407, keypad_8},
        {kitty, 57408, keypad_9}, {kitty, 57409, keypad_decimal}, {kitty, 57410, keypad_divide},
        {kitty, 57411, keypad_multiply}, {kitty, 57412, keypad_subtract}, {kitty, 57413, keypad_add},
        {kitty, 57414, keypad_enter}, {kitty, 57415, keypad_equal}, {kitty, 57416, keypad_separator},
        {kitty, 57417, keypad_left}, {kitty, 57418, keypad_right}, {kitty, 57419, keypad_up},
        {kitty, 57420, keypad_down}, {kitty, 57421, keypad_page_up}, {kitty, 57422, keypad_page_down},
        {kitty, 57423, keypad_home}, {kitty, 57424, keypad_end}, {kitty, 57425, keypad_insert},
        {kitty, 57426, keypad_delete},
        {kitty, 57441, left_shift}, {kitty, 57442, left_control}, {kitty, 57443, left_alt},
        {kitty, 57444, left_super}, {kitty, 57445, left_hyper}, {kitty, 57446, left_meta},
        {kitty, 57447, right_shift}, {kitty, 57448, right_control}, {kitty, 57449, right_alt},
        {kitty, 57450, right_super}, {kitty, 57451, right_hyper}, {kitty, 57452, right_meta},
        {kitty, 57453, iso_level3_shift}, {kitty, 57454, iso_level5_shift},
    });
}();
// clang-format on

// kitty numbers the keys without a character in Unicode's private-use area, U+E000 to
// U+F8FF. A number there that the table does not name (F25 and up, the media keys, any
// kitty adds later) is a key with no Windows counterpart: it types nothing.
inline constexpr unsigned kKittyFunctionalFirst = 0xE000;
inline constexpr unsigned kKittyFunctionalLast = 0xF8FF;
// A larger number names no character, and so no key.
inline constexpr unsigned kLastCodePoint = 0x10FFFF;

constexpr std::optional<Key> key_named_by(Form form, unsigned code)
{
    for (const KeySequence& sequence : kKeySequences) {
        if (sequence.form == form && sequence.code == code) {
            return sequence.key;
        }
    }
    return std::nullopt;
}

// Each sequence is named once.
static_assert([] {
    for (std::size_t i = 0; i < kKeySequences.size(); ++i) {
        for (std::size_t j = i + 1; j < kKeySequences.size(); ++j) {
            if (kKeySequences[i].form == kKeySequences[j].form &&
                kKeySequences[i].code == kKeySequences[j].code) {
                return false;
            }
        }
    }
    return true;
}());

}  // namespace platform::posix::input
