/*
 * Builds sequences of console key events for tests to feed in as input. One private helper makes
 * the event; a press and a release wrap it, a tap pairs the two, and the text, named-key and Ctrl
 * builders are taps with the right codes filled in. The Alt builders go over finished taps and add
 * modifier bits to them. No state is shared: the functions return new values, so scripts can be
 * joined with + in whatever order a test needs.
 */
#include "key_script.hpp"

#include <array>
#include <cctype>

namespace testing_support {
namespace {

constexpr std::uint16_t kAltScanCode = 0x38;

// The set-1 scan codes of the numeric keypad's digit keys, 0 to 9.
constexpr std::array<std::uint16_t, 10> kKeypadDigitScanCodes = {0x52, 0x4F, 0x50, 0x51, 0x4B,
                                                                 0x4C, 0x4D, 0x47, 0x48, 0x49};

conlib::InputEvent key(bool key_down, std::uint16_t virtual_key, std::uint8_t character,
                       std::uint32_t control_keys, std::uint16_t scan_code)
{
    conlib::InputEvent event;
    event.key = conlib::KeyEvent{key_down, 1, virtual_key, scan_code, control_keys, character};
    return event;
}

// The virtual-key code of the key that types `c` on a US layout, near enough.
std::uint16_t virtual_key_for(std::uint8_t c)
{
    // The range test keeps out bytes from 0x80 up that a locale might count as letters. 'a' and
    // 'A' both give 0x41, and '7' gives 0x37; punctuation falls to the default below and gets 0.
    if (std::isalnum(c) != 0 && c < 0x80) {
        return static_cast<std::uint16_t>(std::toupper(c));
    }
    switch (c) {
    case 13: return conlib::vk::enter;
    case 9: return conlib::vk::tab;
    case 8: return conlib::vk::back;
    case 27: return conlib::vk::escape;
    case ' ': return 0x20;
    default: return 0;
    }
}

}  // namespace

conlib::InputEvent down(std::uint16_t virtual_key, std::uint8_t character, std::uint32_t control_keys,
                        std::uint16_t scan_code)
{
    return key(true, virtual_key, character, control_keys, scan_code);
}

conlib::InputEvent up(std::uint16_t virtual_key, std::uint8_t character, std::uint32_t control_keys,
                      std::uint16_t scan_code)
{
    return key(false, virtual_key, character, control_keys, scan_code);
}

conlib::InputEvent non_key_event()
{
    conlib::InputEvent event;
    event.kind = conlib::InputEvent::Kind::other;
    return event;
}

Events tap(std::uint16_t virtual_key, std::uint8_t character, std::uint32_t control_keys,
           std::uint16_t scan_code)
{
    return {down(virtual_key, character, control_keys, scan_code),
            up(virtual_key, character, control_keys, scan_code)};
}

Events typed(std::string_view text)
{
    Events events;
    for (const char c : text) {
        const auto byte = static_cast<std::uint8_t>(c);
        const Events pair = tap(virtual_key_for(byte), byte);
        events.insert(events.end(), pair.begin(), pair.end());
    }
    return events;
}

Events enter() { return tap(conlib::vk::enter, 13, 0, 0x1C); }
Events backspace() { return tap(conlib::vk::back, 8, 0, 0x0E); }
Events escape() { return tap(conlib::vk::escape, 27, 0, 0x01); }
Events left(std::uint32_t control_keys)
{
    // Left, Right, Home and End use the same scan codes as keypad digits 4, 6, 7 and 1 in the
    // table above; the enhanced bit marks them as the separate keys.
    return tap(conlib::vk::left, 0, control_keys | conlib::control_key::enhanced, 0x4B);
}
Events right(std::uint32_t control_keys)
{
    return tap(conlib::vk::right, 0, control_keys | conlib::control_key::enhanced, 0x4D);
}
Events home(std::uint32_t control_keys)
{
    return tap(conlib::vk::home, 0, control_keys | conlib::control_key::enhanced, 0x47);
}
Events end(std::uint32_t control_keys)
{
    return tap(conlib::vk::end, 0, control_keys | conlib::control_key::enhanced, 0x4F);
}

Events ctrl(char letter)
{
    const auto upper = static_cast<std::uint16_t>(std::toupper(static_cast<unsigned char>(letter)));
    // '@' is 0x40, just below 'A', so 'c' becomes 'C' and 0x43 - 0x40 gives the control byte 3.
    return tap(upper, static_cast<std::uint8_t>(upper - '@'), conlib::control_key::left_ctrl);
}

Events alt_keypad(std::string_view digits)
{
    unsigned code = 0;
    for (const char digit : digits) {
        code = code * 10 + static_cast<unsigned>(digit - '0');
    }
    // "321" builds up as 3, 32, 321, and 321 % 256 makes the release character 65.
    return alt_keypad(digits, static_cast<std::uint8_t>(code % 256));
}

Events alt_keypad(std::string_view digits, std::uint8_t release_character)
{
    using conlib::control_key::num_lock;
    Events keys;
    for (const char digit : digits) {
        const auto value = static_cast<std::size_t>(digit - '0');
        const auto numpad = static_cast<std::uint16_t>(conlib::vk::numpad0 + value);
        // at() throws std::out_of_range for a character that is not a digit; one below '0' wraps
        // to a huge index and throws too.
        const Events pair = tap(numpad, 0, num_lock, kKeypadDigitScanCodes.at(value));
        keys.insert(keys.end(), pair.begin(), pair.end());
    }
    Events events = with_alt(keys, release_character);
    for (conlib::InputEvent& event : events) {
        // Set on the whole sequence, because the Alt press and release that with_alt put around
        // the digits do not have the bit yet.
        event.key.control_keys |= num_lock;
    }
    return events;
}

Events with_alt(Events keys, std::uint8_t release_character)
{
    using conlib::control_key::left_alt;
    Events events{down(conlib::vk::menu, 0, left_alt, kAltScanCode)};
    for (conlib::InputEvent& key : keys) {
        // Or-ed in, so that bits the key already carries, such as Num Lock, are kept.
        key.key.control_keys |= left_alt;
        events.push_back(key);
    }
    // The left-Alt bit is off here, since Alt is no longer down once it is released.
    events.push_back(up(conlib::vk::menu, release_character, 0, kAltScanCode));
    return events;
}

conlib::InputEvent repeated(const conlib::InputEvent& press, std::uint16_t repeat_count)
{
    conlib::InputEvent event = press;
    event.key.repeat_count = repeat_count;
    return event;
}

Events lone(std::uint16_t virtual_key)
{
    namespace ck = conlib::control_key;
    // Shift, Ctrl and Alt have their bit on the press and lose it on the release. A lock key is
    // shown being switched on, so its bit stays set in both events.
    switch (virtual_key) {
    case conlib::vk::shift: return {down(virtual_key, 0, ck::shift, 0x2A), up(virtual_key, 0, 0, 0x2A)};
    case conlib::vk::control: return {down(virtual_key, 0, ck::left_ctrl, 0x1D), up(virtual_key, 0, 0, 0x1D)};
    case conlib::vk::menu:
        return {down(virtual_key, 0, ck::left_alt, kAltScanCode), up(virtual_key, 0, 0, kAltScanCode)};
    case conlib::vk::capital:
        return {down(virtual_key, 0, ck::caps_lock, 0x3A), up(virtual_key, 0, ck::caps_lock, 0x3A)};
    case conlib::vk::num_lock:
        return {down(virtual_key, 0, ck::num_lock | ck::enhanced, 0x45),
                up(virtual_key, 0, ck::num_lock | ck::enhanced, 0x45)};
    case conlib::vk::scroll:
        return {down(virtual_key, 0, ck::scroll_lock, 0x46), up(virtual_key, 0, ck::scroll_lock, 0x46)};
    default: return tap(virtual_key);
    }
}

Events operator+(Events a, const Events& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Events without_last(Events events)
{
    // There must be at least one event: pop_back on an empty vector is undefined.
    events.pop_back();
    return events;
}

}  // namespace testing_support
