/*
 * Encodes one key of a case as terminal input: legacy_bytes gives the bytes of a single press,
 * kitty_bytes a whole tap with its press, repeat and release reports. Both take the navigation and
 * function keys from functional(), after handling the other kinds themselves. On the kitty side
 * the builders nest: report() writes one report, tap_report() strings reports into a tap, and
 * with_modifiers() puts the held modifiers' own reports around it. No state is kept between calls,
 * so each result must leave modifiers and locks as it found them.
 */
#include "terminal_keys.hpp"

#include <array>

#include "terminal.hpp"

namespace differential {
namespace {

using Kind = Key::Kind;

// xterm's modifier parameter: 1 + shift 1, alt 2, ctrl 4.
unsigned modifier_parameter(const Key& key) { return 1U + (key.shift ? 1U : 0U) + (key.ctrl ? 4U : 0U); }

// The navigation and function keys: the final byte of `CSI 1 ; m X` forms, or the
// number of `CSI n ; m ~` forms.
struct Functional {
    // '~' selects the numbered form; with any other final byte `number` is not read.
    char final = '~';
    unsigned number = 0;
};

// None means that the kind has no such sequence; legacy_bytes passes that on, and kitty_bytes
// turns it into an empty string.
std::optional<Functional> functional(const Key& key)
{
    switch (key.kind) {
    case Kind::left: return Functional{'D'};
    case Kind::right: return Functional{'C'};
    case Kind::up: return Functional{'A'};
    case Kind::down: return Functional{'B'};
    case Kind::home: return Functional{'H'};
    case Kind::end: return Functional{'F'};
    case Kind::insert: return Functional{'~', 2};
    case Kind::del: return Functional{'~', 3};
    case Kind::page_up: return Functional{'~', 5};
    case Kind::page_down: return Functional{'~', 6};
    case Kind::function: {
        // F1, F2 and F4 as SS3 P/Q/S (CSI P/Q/S under the kitty protocol), F3 as 13~;
        // F5 on with the gaps xterm leaves (16 and 22).
        static constexpr std::array<unsigned, 12> numbers{11, 12, 13, 14, 15, 17, 18, 19, 20, 21, 23, 24};
        static constexpr std::array<char, 12> finals{'P', 'Q', '~', 'S', '~', '~',
                                                     '~', '~', '~', '~', '~', '~'};
        // F5 has code 5, so index 4 gives '~' with 15. A code outside 1 to 12 takes index 0, F1,
        // which keeps at() from throwing.
        const std::size_t i = (key.code >= 1 && key.code <= 12) ? key.code - 1 : 0;
        return Functional{finals.at(i), numbers.at(i)};
    }
    default: return std::nullopt;
    }
}

std::string csi(const std::string& body) { return "\x1b[" + body; }

// --- the kitty keyboard protocol ---

constexpr unsigned kLeftShift = 57441;
constexpr unsigned kLeftControl = 57442;
constexpr unsigned kLeftAlt = 57443;
constexpr unsigned kCapsLock = 57358;
constexpr unsigned kScrollLock = 57359;
constexpr unsigned kNumLock = 57360;
// The keypad digits have consecutive codes from here, so kitty_bytes adds the digit's value: 7
// gives 57406.
constexpr unsigned kKeypad0 = 57399;
constexpr unsigned kKeypadDivide = 57410;
constexpr unsigned kKeypadEnter = 57414;

// Bits of the modifier field, which is sent as 1 plus their sum: Shift with Ctrl is 1 + 1 + 4 = 6.
constexpr unsigned kShiftBit = 1;
constexpr unsigned kAltBit = 2;
constexpr unsigned kCtrlBit = 4;
constexpr unsigned kCapsBit = 64;
constexpr unsigned kNumBit = 128;

std::string number(unsigned n) { return std::to_string(n); }

// CSI code ; mods [:event] [; text] u, with the modifier field left out where kitty
// leaves it out.
std::string report(const std::string& code, unsigned bits, bool release, std::uint32_t text = 0)
{
    std::string body = code;
    const unsigned mods = 1 + bits;
    // Text is the third field, so the modifier field has to stand before it even when it is a bare
    // 1; otherwise the text would be read as modifiers. An 'a' is pressed as CSI 97;1;97u and
    // released as CSI 97;1:3u.
    if (mods != 1 || release || text != 0) {
        body += ";" + number(mods) + (release ? ":3" : "");
    }
    if (text != 0 && !release) {
        body += ";" + number(text);
    }
    return csi(body + "u");
}

// A repeat report: as the press, with event type 2.
std::string repeat_report(const std::string& code, unsigned bits, std::uint32_t text)
{
    // The modifier field is written even when it is 1, because the event type is attached to it.
    return csi(code + ";" + number(1 + bits) + ":2" + (text != 0 ? ";" + number(text) : "") + "u");
}

// `repeats` counts the first press too: 3 gives one press, two repeats and one release, and
// anything below 1 acts as 1.
std::string tap_report(const std::string& code, unsigned bits, std::uint32_t text = 0, int repeats = 1)
{
    std::string out = report(code, bits, false, text);
    for (int i = 1; i < repeats; ++i) {
        out += repeat_report(code, bits, text);
    }
    return out + report(code, bits, true);
}

// `bits_after` is the state once the key has moved, so a press includes the key's own bit and a
// release no longer does. A lone Shift is CSI 57441;2u, then CSI 57441;1:3u.
std::string modifier_press(unsigned key, unsigned bits_after)
{
    return report(number(key), bits_after, false);
}
std::string modifier_release(unsigned key, unsigned bits_after)
{
    return report(number(key), bits_after, true);
}

// A key held with Shift and/or Ctrl: the modifiers' own reports around it.
std::string with_modifiers(const Key& key, const std::string& middle)
{
    std::string out;
    // Ctrl goes down first and comes up last, and each report carries what is held at that moment:
    // for Ctrl+Shift the fields are 5, 6, then `middle`, then 5 and 1. `middle` must already carry
    // its own modifier bits.
    unsigned held = 0;
    if (key.ctrl) {
        held |= kCtrlBit;
        out += modifier_press(kLeftControl, held);
    }
    if (key.shift) {
        held |= kShiftBit;
        out += modifier_press(kLeftShift, held);
    }
    out += middle;
    if (key.shift) {
        held &= ~kShiftBit;
        out += modifier_release(kLeftShift, held);
    }
    if (key.ctrl) {
        held &= ~kCtrlBit;
        out += modifier_release(kLeftControl, held);
    }
    return out;
}

std::uint32_t lower(std::uint32_t c)
{
    // 0xD7 is the multiplication sign, which sits among the Latin-1 capitals but has no lower
    // case. Elsewhere in the range the pair is 32 apart: 0xC9 gives 0xE9.
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) {
        return c + 32;
    }
    if (c >= 0x100 && c <= 0x17F && c % 2 == 0 && c != 0x130 && c != 0x138) {
        return c + 1;  // most of Latin Extended-A pairs an upper case with the next
    }
    return c;
}

std::string kitty_character(std::uint32_t c, int repeats)
{
    const std::uint32_t base = lower(c);
    // Shift is inferred only from a change made by lower(). 'A' becomes code 97:65 with modifier
    // field 2 and text 65, between Shift's own press and release; a character that lower() leaves
    // alone goes without modifiers.
    if (base == c) {
        return tap_report(number(c), 0, c, repeats);
    }
    Key shifted;
    shifted.shift = true;
    return with_modifiers(shifted, tap_report(number(base) + ":" + number(c), kShiftBit, c, repeats));
}

std::string kitty_functional(const Key& key, Functional f, int repeats)
{
    const unsigned bits = (key.shift ? kShiftBit : 0) | (key.ctrl ? kCtrlBit : 0);
    const unsigned mods = 1 + bits;
    std::string press;
    std::string repeat;
    std::string release;
    // Only a plain press may use the short form, since repeat and release need the modifier field
    // for their event type. Left is pressed as CSI D and released as CSI 1;1:3D; Shift+Delete is
    // CSI 3;2~, then CSI 3;2:3~.
    if (f.final != '~') {
        press = csi(mods == 1 ? std::string(1, f.final) : "1;" + number(mods) + f.final);
        repeat = csi("1;" + number(mods) + ":2" + f.final);
        release = csi("1;" + number(mods) + ":3" + f.final);
    } else {
        press = csi(number(f.number) + (mods == 1 ? "" : ";" + number(mods)) + "~");
        repeat = csi(number(f.number) + ";" + number(mods) + ":2~");
        release = csi(number(f.number) + ";" + number(mods) + ":3~");
    }
    for (int i = 1; i < repeats; ++i) {
        press += repeat;
    }
    return with_modifiers(key, press + release);
}

// A lock key pressed twice, so that the lock ends as it began: `first` and `second`
// are the lock's bit after each press.
std::string kitty_lock(unsigned key, unsigned first, unsigned second)
{
    return report(number(key), first, false) + report(number(key), first, true) +
           report(number(key), second, false) + report(number(key), second, true);
}

}  // namespace

std::optional<std::string> legacy_bytes(const Key& key)
{
    std::string out;
    switch (key.kind) {
    case Kind::character: e2e::append_utf8(out, key.code); return out;
    // Keeps the low five bits, which give the control byte: 'j' (0x6A) becomes 0x0A, the line
    // feed, and 'z' becomes 0x1A.
    case Kind::ctrl_letter: return std::string(1, static_cast<char>(key.code & 0x1F));
    case Kind::enter:
    case Kind::keypad_enter: return std::string("\r");
    case Kind::keypad_slash: return std::string("/");
    case Kind::tab: return key.shift ? csi("Z") : std::string("\t");
    case Kind::backspace: return std::string("\x7f");
    case Kind::escape: return std::string("\x1b");
    case Kind::alt_keypad:
    case Kind::lone_modifier: return std::nullopt;
    default: break;
    }
    const std::optional<Functional> f = functional(key);
    if (!f) {
        return std::nullopt;
    }
    const unsigned mods = modifier_parameter(key);
    if (f->final != '~') {
        // Without modifiers, F1, F2 and F4 start with SS3 and the cursor keys, Home and End with
        // CSI: F1 is ESC O P, Up is ESC [ A. With a modifier both use CSI, so Shift+F1 is CSI
        // 1;2P. F3 has '~' as its final and does not come here.
        const bool f1_to_f4 = key.kind == Kind::function;
        if (mods == 1) {
            return (f1_to_f4 ? std::string("\x1bO") : std::string("\x1b[")) + f->final;
        }
        return csi("1;" + number(mods) + f->final);
    }
    return csi(number(f->number) + (mods == 1 ? "" : ";" + number(mods)) + "~");
}

std::string kitty_bytes(const Key& key, int repeats)
{
    switch (key.kind) {
    case Kind::character: return kitty_character(key.code, repeats);
    case Kind::ctrl_letter: {
        // The kind alone says that Ctrl is held, so the flag is set here rather than taken from
        // `key`. The tap has no text, as a Ctrl chord types none.
        Key ctrl;
        ctrl.ctrl = true;
        return with_modifiers(ctrl, tap_report(number(key.code), kCtrlBit, 0, repeats));
    }
    case Kind::enter: return tap_report("13", 0, 0, repeats);
    case Kind::keypad_enter: return tap_report(number(kKeypadEnter), kNumBit, 0, repeats);
    case Kind::keypad_slash: return tap_report(number(kKeypadDivide), kNumBit, '/', repeats);
    case Kind::tab: return with_modifiers(key, tap_report("9", key.shift ? kShiftBit : 0, 0, repeats));
    case Kind::backspace: return tap_report("127", 0, 0, repeats);
    case Kind::escape: return tap_report("27", 0, 0, repeats);
    case Kind::alt_keypad: {
        // Alt stays down across all the digits, and its bit is in each digit's reports. The digits
        // must be '0' to '9', as each is added to the code of keypad 0; `repeats` has no effect
        // here or for a lone modifier.
        std::string out = modifier_press(kLeftAlt, kAltBit);
        for (const char digit : key.digits) {
            out += tap_report(number(kKeypad0 + static_cast<unsigned>(digit - '0')), kAltBit | kNumBit);
        }
        return out + modifier_release(kLeftAlt, 0);
    }
    case Kind::lone_modifier:
        switch (key.modifier) {
        case Key::Modifier::shift:
            return modifier_press(kLeftShift, kShiftBit) + modifier_release(kLeftShift, 0);
        case Key::Modifier::ctrl:
            return modifier_press(kLeftControl, kCtrlBit) + modifier_release(kLeftControl, 0);
        case Key::Modifier::alt: return modifier_press(kLeftAlt, kAltBit) + modifier_release(kLeftAlt, 0);
        // Caps Lock begins off, so the first tap sets its bit and the second clears it.
        case Key::Modifier::caps_lock: return kitty_lock(kCapsLock, kCapsBit, 0);
        case Key::Modifier::num_lock: return kitty_lock(kNumLock, 0, kNumBit);  // Num Lock is on
        // The modifier field has no bit for Scroll Lock, so neither tap shows a state.
        case Key::Modifier::scroll_lock: return kitty_lock(kScrollLock, 0, 0);
        }
        return {};
    default: break;
    }
    const std::optional<Functional> f = functional(key);
    return f ? kitty_functional(key, *f, repeats) : std::string();
}

}  // namespace differential
