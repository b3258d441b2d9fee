/*
 * Plays a case's keys into a running terminal and gathers the outcome. play_held sends the keys
 * typed ahead, waits for the prompt, sends the rest with their gaps, then waits for the program to
 * end before it reads the screen; play adapts an encoder that knows no repeats to it. A wait for
 * the prompt or the end that times out throws RunFailed with a dump of the terminal.
 */
#include "terminal_session.hpp"

#include <algorithm>

#include "consoles.hpp"
#include "run_text.hpp"

namespace differential {
namespace {

// Time for a program that ends on the key before the last to be gone when running() is asked.
constexpr std::chrono::milliseconds kSettle{100};

// Lets the program's output in for `time`.
void pause(e2e::Terminal& terminal, std::chrono::milliseconds time)
{
    (void)terminal.wait_until([](const e2e::Terminal&) { return false; }, time);
}

}  // namespace

bool shows_prompt(const e2e::Terminal& terminal)
{
    // Short rows are filled with spaces before they are joined, so that a prompt wrapped after one
    // of its spaces is still found. std::min keeps the unsigned subtraction from wrapping when a
    // row has more bytes than columns.
    std::string screen;
    for (const std::string& row : terminal.rows()) {
        screen +=
            row + std::string(static_cast<std::size_t>(terminal.column_count()) -
                                  std::min(row.size(), static_cast<std::size_t>(terminal.column_count())),
                              ' ');
    }
    return screen.find("Quel est votre nom ? :") != std::string::npos;
}

Outcome play(const Case& c, const std::function<std::string(const Key&)>& bytes_of, e2e::Terminal& terminal,
             std::string& log)
{
    return play_held(
        c,
        [&bytes_of](const Key& key, int repeats) {
            std::string bytes;
            // A held key is its bytes over again, with no release; a count below 1 still sends it
            // once.
            for (int i = 0; i < std::max(repeats, 1); ++i) {
                bytes += bytes_of(key);
            }
            return bytes;
        },
        terminal, log);
}

Outcome play_held(const Case& c, const std::function<std::string(const Key&, int repeats)>& held_bytes,
                  e2e::Terminal& terminal, std::string& log)
{
    Outcome outcome;
    const auto send = [&](const Press& press) {
        const std::string bytes = held_bytes(press.key, press.repeats);
        log += "sent " + escaped(bytes) + "\n";
        // The program may end before its last key; the bytes are logged even when they are not
        // sent.
        if (terminal.running()) {
            terminal.send(bytes);
        }
    };
    // `typed_ahead` must not exceed the entry's size; it also marks where `later` starts.
    for (int i = 0; i < c.typed_ahead; ++i) {
        send(c.entry[static_cast<std::size_t>(i)]);
    }
    if (!terminal.wait_until(shows_prompt, kStartTimeout)) {
        throw RunFailed("the prompt never showed:\n" + terminal.dump());
    }
    std::vector<Press> later(c.entry.begin() + c.typed_ahead, c.entry.end());
    later.insert(later.end(), c.wait.begin(), c.wait.end());
    if (later.empty()) {
        outcome.waited_for_final_key = true;  // the last key went ahead, before anything could end
    }
    for (std::size_t i = 0; i < later.size(); ++i) {
        pause(terminal, std::chrono::milliseconds(later[i].gap_ms));
        if (i + 1 == later.size()) {
            pause(terminal, kSettle);
            outcome.waited_for_final_key = terminal.running();
        }
        send(later[i]);
    }
    const std::optional<e2e::ExitStatus> status = terminal.wait_for_exit(kExitTimeout);
    if (!status) {
        throw RunFailed("the program did not end after the last key:\n" + terminal.dump());
    }
    // An end that is not an exit becomes 128 plus the code, as shells report signals: 15 gives
    // 143.
    outcome.status = status->exited ? status->code : 128 + status->code;
    outcome.window = terminal.rows();
    outcome.cursor = {terminal.cursor().column, terminal.cursor().row};
    log += "program output: " + escaped(terminal.transcript()) + "\n";
    return outcome;
}

}  // namespace differential
