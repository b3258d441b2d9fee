#include "platform/windows/console_input.hpp"

#include <algorithm>
#include <utility>

namespace platform::windows {
namespace {

// The break thread and the program's thread both remove records: each does it under
// this lock, and once the break thread has, no record is handed out again.
SRWLOCK input_lock = SRWLOCK_INIT;
ConsoleInput* open_input = nullptr;  // guarded by input_lock
bool ending = false;                 // guarded by input_lock

class Locked {
public:
    Locked() { AcquireSRWLockExclusive(&input_lock); }
    ~Locked() { ReleaseSRWLockExclusive(&input_lock); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
};

}  // namespace

ConsoleInput::ConsoleInput(HANDLE input) : input_(input)
{
    const Locked locked;
    open_input = this;
}

ConsoleInput::~ConsoleInput()
{
    const Locked locked;
    remove_taken();
    if (open_input == this) {
        open_input = nullptr;
    }
}

std::optional<INPUT_RECORD> ConsoleInput::next()
{
    const Locked locked;
    if (ending) {
        return std::nullopt;
    }
    if (std::exchange(known_empty_, false)) {
        return std::nullopt;
    }
    if (taken_ == peeked_count_) {
        remove_taken();
        // Peek first: Wine only starts reading its terminal once the program peeks.
        DWORD count = 0;
        if (PeekConsoleInputW(input_, peeked_, static_cast<DWORD>(kBatch), &count) == FALSE) {
            count = 0;
        }
        peeked_count_ = count;
    }
    if (taken_ == peeked_count_) {
        return std::nullopt;
    }
    return peeked_[taken_++];
}

void ConsoleInput::wait_one_millisecond()
{
    {
        const Locked locked;
        remove_taken();  // a record taken but still queued would end the wait at once
    }
    const DWORD outcome = WaitForSingleObject(input_, 1);
    const Locked locked;
    known_empty_ = outcome == WAIT_TIMEOUT;
}

// The break thread never waits for the program's thread, which may be in the
// middle of a read that the break made wait: the process ends either way.
void ConsoleInput::end_on_break()
{
    if (TryAcquireSRWLockExclusive(&input_lock) == FALSE) {
        return;
    }
    ending = true;
    if (open_input != nullptr) {
        // The console may have emptied its queue for the break, and a read of an
        // empty queue waits for the next key: never more than it holds.
        DWORD queued = 0;
        if (GetNumberOfConsoleInputEvents(open_input->input_, &queued) != FALSE) {
            open_input->taken_ = std::min<std::size_t>(open_input->taken_, queued);
            open_input->remove_taken();
        }
    }
    ReleaseSRWLockExclusive(&input_lock);
}

// The records taken are still the first in the queue: nothing else reads it.
void ConsoleInput::remove_taken()
{
    if (taken_ != 0) {
        INPUT_RECORD removed[kBatch];
        DWORD count = 0;
        ReadConsoleInputW(input_, removed, static_cast<DWORD>(taken_), &count);
    }
    taken_ = 0;
    peeked_count_ = 0;
}

}  // namespace platform::windows
