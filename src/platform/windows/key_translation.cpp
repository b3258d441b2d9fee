#include "platform/windows/key_translation.hpp"

namespace platform::windows {
namespace {

constexpr std::uint32_t kControlKeyMask = 0x1FF;

bool is_high_surrogate(wchar_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool is_low_surrogate(wchar_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

}  // namespace

std::uint8_t ansi_byte(wchar_t unit)
{
    if (unit == 0) {
        return 0;
    }
    if (is_high_surrogate(unit) || is_low_surrogate(unit)) {
        return '?';
    }
    // The UTF code pages take neither flags nor the used-default report; there any
    // character beyond ASCII needs more than one byte anyway.
    const UINT code_page = GetACP();
    const bool utf = code_page == CP_UTF8 || code_page == CP_UTF7;
    char bytes[8] = {};
    BOOL used_default = FALSE;
    const int length =
        WideCharToMultiByte(CP_ACP, utf ? 0 : WC_NO_BEST_FIT_CHARS, &unit, 1, bytes,
                            static_cast<int>(sizeof bytes), nullptr, utf ? nullptr : &used_default);
    if (length != 1 || used_default != FALSE) {
        return '?';
    }
    return static_cast<std::uint8_t>(bytes[0]);
}

conlib::KeyEvent KeyTranslator::translate(const KEY_EVENT_RECORD& record)
{
    conlib::KeyEvent event;
    event.key_down = record.bKeyDown != FALSE;
    event.repeat_count = record.wRepeatCount;
    event.virtual_key = record.wVirtualKeyCode;
    event.scan_code = record.wVirtualScanCode;
    event.control_keys = record.dwControlKeyState & kControlKeyMask;

    const wchar_t unit = record.uChar.UnicodeChar;
    bool& after_high_surrogate = after_high_surrogate_[event.key_down ? 1 : 0];
    event.character = is_low_surrogate(unit) && after_high_surrogate ? 0 : ansi_byte(unit);
    after_high_surrogate = is_high_surrogate(unit);
    return event;
}

}  // namespace platform::windows
