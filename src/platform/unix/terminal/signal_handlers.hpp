// The handlers that give the terminal back on every way out by a signal: each signal
// whose default action ends the process puts the terminal back first and then ends it
// by that signal; a stop puts it back, stops, and takes it again on continuing. What
// "back" and "again" mean is the terminal mode's (terminal_mode.cpp).
#pragma once

#include <signal.h>

namespace platform::posix::terminal {

// What the handlers do with the terminal; both must be async-signal-safe.
struct SignalHooks {
    void (*give_terminal_back)() noexcept = nullptr;
    void (*take_terminal_again)() noexcept = nullptr;
};

// Installs the handlers, on a stack of their own (so that a fault that overflowed
// the program's stack still restores), one call a signal. A signal that the program
// was started with ignored stays ignored: the caller holds the handled signals back
// meanwhile, so that one that comes before its disposition is put back is dropped.
void install_signal_handlers(SignalHooks hooks) noexcept;

// Puts back the handlers and the signal stack that were there before.
void remove_signal_handlers() noexcept;

// Whether `signal_number` is handled now.
bool signal_handler_installed(int signal_number) noexcept;

// The signals that the handlers take.
const sigset_t& handled_signals() noexcept;

// Holds back, for as long as it lives, every signal whose handler writes to the
// terminal or changes its settings: a handler's bytes never land inside a write
// under way, nor between a change to the terminal and the record of it.
class HandledSignalsHeld {
public:
    HandledSignalsHeld() noexcept;
    ~HandledSignalsHeld();
    HandledSignalsHeld(const HandledSignalsHeld&) = delete;
    HandledSignalsHeld& operator=(const HandledSignalsHeld&) = delete;

private:
    sigset_t previous_{};
};

}  // namespace platform::posix::terminal
