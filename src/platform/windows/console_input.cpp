#include "platform/windows/console_input.hpp"

#include <utility>

namespace platform::windows {

std::optional<INPUT_RECORD> ConsoleInput::next()
{
    const Found found = std::exchange(wait_found_, Found::nothing);
    if (found == Found::empty) {
        return std::nullopt;
    }
    INPUT_RECORD record{};
    DWORD count = 0;
    // A look before a read, since a read of an empty queue waits; Wine's console also
    // only starts reading its terminal once a program looks or waits. Right after a
    // wait that a record ended, the read may wait: the caller was waiting for a key.
    if (found == Found::nothing && (PeekConsoleInputW(input_, &record, 1, &count) == FALSE || count != 1)) {
        return std::nullopt;
    }
    // The record handed out is the one read, not the one seen: the console host may
    // have raised its repeat count since, or another reader taken it.
    if (ReadConsoleInputW(input_, &record, 1, &count) == FALSE || count != 1) {
        return std::nullopt;
    }
    return record;
}

void ConsoleInput::wait_one_millisecond()
{
    switch (WaitForSingleObject(input_, 1)) {
    case WAIT_OBJECT_0: wait_found_ = Found::a_record; break;
    case WAIT_TIMEOUT: wait_found_ = Found::empty; break;
    default: wait_found_ = Found::nothing; break;
    }
}

}  // namespace platform::windows
