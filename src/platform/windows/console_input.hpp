// The console's input queue, looked at in batches: one peek sees many records, the
// library takes them one at a time, and one read removes exactly those it took.
// Whatever it has not taken stays in the console's queue for the next program.
#pragma once

#include <cstddef>
#include <optional>

#include "platform/windows/win32.hpp"

namespace platform::windows {

class ConsoleInput {
public:
    explicit ConsoleInput(HANDLE input);
    // Removes the records taken.
    ~ConsoleInput();
    ConsoleInput(const ConsoleInput&) = delete;
    ConsoleInput& operator=(const ConsoleInput&) = delete;

    // The next record of the queue, taken out of it; none when the queue is empty.
    std::optional<INPUT_RECORD> next();

    // Waits until the queue holds a record, for one millisecond at most.
    void wait_one_millisecond();

    // Called on the console's break thread before the process ends: the records
    // taken leave the queue, and no record is taken any more.
    static void end_on_break();

private:
    static constexpr std::size_t kBatch = 256;

    // Removes the records taken so far. Called with the lock held.
    void remove_taken();

    HANDLE input_;
    INPUT_RECORD peeked_[kBatch]{};
    std::size_t peeked_count_ = 0;
    std::size_t taken_ = 0;     // the first `taken_` of the peeked records
    bool known_empty_ = false;  // the last wait ran out: the queue was empty
};

}  // namespace platform::windows
