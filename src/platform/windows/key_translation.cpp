#include "platform/windows/key_translation.hpp"

namespace platform::windows {
namespace {

// The control-key bits that the library knows (conlib::control_key).
constexpr std::uint32_t kControlKeyMask = 0x1FF;

bool is_high_surrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

bool is_low_surrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

conlib::KeyEvent KeyTranslator::translate(const ConsoleKeyRecord& record)
{
    conlib::KeyEvent event;
    event.key_down = record.key_down;
    event.repeat_count = record.repeat_count;
    event.virtual_key = record.virtual_key;
    event.scan_code = record.scan_code;
    event.control_keys = record.control_key_state & kControlKeyMask;
    event.character = character(record.unit, after_high_surrogate_[event.key_down ? 1 : 0]);
    return event;
}

std::uint8_t KeyTranslator::character(char16_t unit, bool& after_high_surrogate) const
{
    const bool second_half = is_low_surrogate(unit) && after_high_surrogate;
    after_high_surrogate = is_high_surrogate(unit);
    if (unit == 0 || second_half) {
        return 0;
    }
    // A lone surrogate, or the first half of a pair: a character that no ANSI code
    // page has a single byte for.
    if (is_high_surrogate(unit) || is_low_surrogate(unit)) {
        return '?';
    }
    return ansi_byte_(unit);
}

}  // namespace platform::windows
