#include "platform/windows/key_records.hpp"

namespace platform::windows {

ConsoleKeyRecord fields_of(const KEY_EVENT_RECORD& record)
{
    return ConsoleKeyRecord{
        .key_down = record.bKeyDown != FALSE,
        .repeat_count = record.wRepeatCount,
        .virtual_key = record.wVirtualKeyCode,
        .scan_code = record.wVirtualScanCode,
        .unit = static_cast<char16_t>(record.uChar.UnicodeChar),
        .control_key_state = record.dwControlKeyState,
    };
}

std::uint8_t ansi_byte(char16_t unit)
{
    // The UTF code pages take neither flags nor the used-default report; there any
    // character beyond ASCII needs more than one byte anyway.
    const UINT code_page = GetACP();
    const bool utf = code_page == CP_UTF8 || code_page == CP_UTF7;
    const auto wide = static_cast<wchar_t>(unit);
    char bytes[8] = {};
    BOOL used_default = FALSE;
    const int length =
        WideCharToMultiByte(CP_ACP, utf ? 0 : WC_NO_BEST_FIT_CHARS, &wide, 1, bytes,
                            static_cast<int>(sizeof bytes), nullptr, utf ? nullptr : &used_default);
    if (length != 1 || used_default != FALSE) {
        return '?';
    }
    return static_cast<std::uint8_t>(bytes[0]);
}

}  // namespace platform::windows
