// The terminal's settings as the program found them, and the per-key mode it runs
// in. The settings are put back on every way out: the normal end, the fatal signals,
// a stop (and taken again on continuing), and a terminal that has gone away.
#pragma once

#include <termios.h>

#include <optional>

namespace platform::terminal {

// Saves the settings of the terminal `fd`, installs the signal handlers, and
// switches to per-key input without echo, keeping the signal keys. False when `fd`
// is not a terminal (nothing is changed then).
bool enter_per_key_mode(int fd);

// Turns the kitty keyboard protocol on for the rest of the run (and after each
// continue), off again on every way out.
void push_keyboard_flags();

// Whether the kitty keyboard protocol is on now.
bool keyboard_flags_pushed();

// Puts everything back as found and removes the signal handlers; does nothing the
// second time.
void leave_per_key_mode() noexcept;

// Puts the terminal back as far as it can and ends the process at once with a
// non-zero status: for a terminal that has hung up.
[[noreturn]] void end_on_lost_terminal() noexcept;

// Whether, since the last call, the terminal was resized or the program continued
// after a stop (the shell may have written meanwhile): the screen is not the one
// the device tracks, and its size and cursor must be taken again.
bool take_screen_change();

// The signal that `character` stands for under `settings` (interrupt, quit,
// suspend), as the terminal driver decides it; none when it is no signal key.
std::optional<int> signal_for_key(const termios& settings, unsigned char character);

// For keys that reach the program as key reports instead of signals: when the
// settings found at start-up make `character` a signal key, does what the driver
// would have done (flushes the queued input unless NOFLSH, signals the terminal's
// foreground process group) and answers true: the key is used up.
bool send_signal_for_key(unsigned char character);

}  // namespace platform::terminal
