/*
 * Filters the device's event queue down to key presses. Both the waiting test and the blocking
 * read go through take_next, which offers each key record to the Alt composer before applying its
 * own rules. The single slot held_ carries a press found by key_waiting over to the next read, so
 * testing loses nothing.
 */
#include "conlib/key_input.hpp"

#include "conlib/keypad.hpp"

namespace conlib {
namespace {

bool is_alt_key(std::uint16_t virtual_key)
{
    return virtual_key == vk::menu || virtual_key == vk::left_menu || virtual_key == vk::right_menu;
}

}  // namespace

bool is_modifier_key(std::uint16_t virtual_key)
{
    switch (virtual_key) {
    case vk::shift:
    case vk::control:
    case vk::menu:
    case vk::capital:
    case vk::num_lock:
    case vk::scroll:
    case vk::left_shift:
    case vk::right_shift:
    case vk::left_control:
    case vk::right_control:
    case vk::left_menu:
    case vk::right_menu: return true;
    default: return false;
    }
}

AltKeypadComposer::Outcome AltKeypadComposer::feed(const KeyEvent& event)
{
    if (event.key_down) {
        const auto digit = keypad_digit(event.scan_code);
        if (!digit || (event.control_keys & control_key::any_alt) == 0 ||
            is_modifier_key(event.virtual_key)) {
            return Outcome::not_mine;
        }
        active_ = true;
        // Reduced after each digit, so the code stays a byte: 3, 0, 0 gives 300 % 256 = 44.
        code_ = static_cast<std::uint8_t>((code_ * 10u + *digit) % 256u);
        return Outcome::absorbed;
    }
    if (!active_ || !is_alt_key(event.virtual_key)) {
        return Outcome::not_mine;
    }
    // The console may put a character of its own on this release; the code is ours.
    if (code_ == 0) {
        return Outcome::absorbed;  // nothing composed, and composing goes on
    }
    // Saved first, because cancel() clears code_; byte() still answers afterwards.
    composed_ = code_;
    cancel();
    return Outcome::composed;
}

void AltKeypadComposer::cancel()
{
    active_ = false;
    code_ = 0;
}

KeyInput::KeyInput(ConsoleDevice& device) : device_(device) {}

bool KeyInput::key_waiting()
{
    if (held_) {
        return true;
    }
    // A console that can no longer be read has nothing more to wait for.
    return take_next(held_) != 0 || held_.has_value();
}

IoError KeyInput::read(KeyPress& press)
{
    for (;;) {
        if (held_) {
            press = *held_;
            held_.reset();
            return 0;
        }
        if (const IoError error = take_next(held_); error != 0) {
            return error;
        }
        if (!held_) {
            device_.wait_for_input();
        }
    }
}

IoError KeyInput::take_next(std::optional<KeyPress>& press)
{
    // Cleared first, so an error or an empty queue leaves no press behind.
    press.reset();
    for (;;) {
        std::optional<InputEvent> event;
        if (const IoError error = device_.next_event(event); error != 0) {
            return error;
        }
        if (!event) {
            return 0;
        }
        if (event->kind != InputEvent::Kind::key) {
            continue;
        }
        const KeyEvent& key = event->key;
        switch (composer_.feed(key)) {
        case AltKeypadComposer::Outcome::composed:
            press = KeyPress{KeyEvent{.character = composer_.byte()}, true};
            return 0;
        case AltKeypadComposer::Outcome::absorbed: continue;
        case AltKeypadComposer::Outcome::not_mine: break;
        }
        // Skipped before the cancel below, so letting go of a digit or pressing Shift between
        // digits keeps the code being composed.
        if (!key.key_down || is_modifier_key(key.virtual_key)) {
            continue;
        }
        composer_.cancel();
        press = KeyPress{key, false};
        return 0;
    }
}

}  // namespace conlib
