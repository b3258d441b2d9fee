// The terminal's settings as the program found them, and the per-key mode it runs
// in. The settings are put back on every way out: the normal end, every signal whose
// default action ends the process, a stop (and taken again on continuing), and a
// failure, the terminal gone included. The signal handlers themselves are in
// signal_handlers.hpp; what they put back and take again is this mode's.
#pragma once

#include <termios.h>

#include <chrono>
#include <functional>
#include <optional>

namespace platform::posix::terminal {

// Saves the settings of the terminal that `in` reads, installs the signal handlers,
// and switches to per-key input without echo, the signal keys read as keys. What this
// mode writes to the terminal goes to `out`. `then`, when given, runs as soon as the
// terminal is in per-key mode, before the handlers are installed, with the handled
// signals held meanwhile: questions sent there have their answers on their way while
// the rest is made ready. False when `in` is not a terminal (nothing is changed, and
// `then` does not run).
bool enter_per_key_mode(int in, int out, const std::function<void()>& then = {});

// Turns the kitty keyboard protocol on for the rest of the run (and after each
// continue), off again on every way out.
void push_keyboard_flags();

// Whether the kitty keyboard protocol is on now: its push was written.
bool keyboard_flags_pushed();

// Puts everything back as found and removes the signal handlers; does nothing the
// second time.
void leave_per_key_mode() noexcept;

// Whether, since the last call, the terminal was resized or the program continued
// after a stop (the shell may have written meanwhile): the screen is not the one
// the device tracks, and its size and cursor must be taken again.
bool take_screen_change();

// The signal that `character` stands for under `settings` (interrupt, quit,
// suspend), as the terminal driver decides it; none when it is no signal key.
std::optional<int> signal_for_key(const termios& settings, unsigned char character);

// Whether `character` is a signal key under the settings found at start-up: the test
// each typed key meets, before any of the work of sending its signal.
bool is_signal_key(unsigned char character);

// The signal keys reach the program as keys (per-key mode turns the driver's signals
// off, and the kitty protocol sends them as key reports): when the settings found at
// start-up make `character` a signal key, does what the driver would have done (drops
// the input that came before the key, by `drop_earlier_input`, unless NOFLSH; signals
// the terminal's foreground process group) and answers true: the key is used up. What
// came after the key stays, as it does at the driver.
bool send_signal_for_key(unsigned char character, const std::function<void()>& drop_earlier_input);

// For as long as it lives, the answers to questions just sent to the terminal are on
// their way, until `until`: a way out meanwhile waits for them as long and takes them
// from the input, so that they never reach the program that reads the terminal next.
// The keys typed meanwhile go back to the terminal's input.
class AnswersAwaited {
public:
    explicit AnswersAwaited(std::chrono::steady_clock::time_point until) noexcept;
    ~AnswersAwaited();
    AnswersAwaited(const AnswersAwaited&) = delete;
    AnswersAwaited& operator=(const AnswersAwaited&) = delete;
};

}  // namespace platform::posix::terminal
