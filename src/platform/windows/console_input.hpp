// The console's input queue, one record at a time: every record handed out is the one
// that a read took out of the queue. The count of a held key that the console host
// raised while its record waited is the count handed out, a record that another
// reader took is never handed out here, and a record handed out has already left the
// queue, so that nothing the program handled stays for the next program, however the
// process ends. Whatever the program has not read stays queued.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/windows/win32.hpp"

namespace platform::windows {

class ConsoleInput {
public:
    explicit ConsoleInput(HANDLE input) : input_(input) {}

    // The next record, taken out of the queue; none when the queue is empty.
    std::optional<INPUT_RECORD> next();

    // Waits until the queue holds a record, for one millisecond at most.
    void wait_one_millisecond();

private:
    // What the last wait found, which spares the next look at the queue.
    enum class Found : std::uint8_t { nothing, empty, a_record };

    HANDLE input_;
    Found wait_found_ = Found::nothing;
};

}  // namespace platform::windows
