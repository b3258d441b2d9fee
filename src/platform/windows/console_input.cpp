#include "platform/windows/console_input.hpp"

#include <utility>

namespace platform::windows {

std::optional<INPUT_RECORD> ConsoleInput::next()
{
    if (std::exchange(known_empty_, false)) {
        return std::nullopt;
    }
    // A look before each read, since a read of an empty queue waits; Wine's console
    // also only starts reading its terminal once a program looks.
    INPUT_RECORD record{};
    DWORD count = 0;
    if (PeekConsoleInputW(input_, &record, 1, &count) == FALSE || count != 1) {
        return std::nullopt;
    }
    // The record handed out is the one read, not the one seen: the console host may
    // have raised its repeat count since, or another reader taken it.
    if (ReadConsoleInputW(input_, &record, 1, &count) == FALSE || count != 1) {
        return std::nullopt;
    }
    return record;
}

void ConsoleInput::wait_one_millisecond() { known_empty_ = WaitForSingleObject(input_, 1) == WAIT_TIMEOUT; }

}  // namespace platform::windows
