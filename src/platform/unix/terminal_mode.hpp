// The terminal's settings as the program found them, and the per-key mode it runs
// in. The settings are put back on every way out: the normal end, the fatal signals,
// a stop (and taken again on continuing), and a terminal that has gone away.
#pragma once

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

// How many times the program has been continued in the foreground after a stop;
// the shell may have written to the terminal meanwhile.
unsigned continued_count();

// For keys that reach the program as key reports instead of signals: when the saved
// settings make `character` a signal key (interrupt, quit, suspend), raises that
// signal, whose default action then runs, and answers true: the key is used up.
bool raise_signal_for_key(unsigned char character);

}  // namespace platform::terminal
