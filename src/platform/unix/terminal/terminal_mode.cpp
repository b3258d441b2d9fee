#include "platform/unix/terminal/terminal_mode.hpp"

#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "platform/unix/descriptors/wait_ready.hpp"
#include "platform/unix/descriptors/write_all.hpp"
#include "platform/unix/terminal/signal_handlers.hpp"

namespace platform::terminal {
namespace {

// Disambiguate, event types, alternate keys, all keys as escape codes, and the text
// they type, so that characters follow the user's own keyboard layout.
constexpr std::string_view kPushFlags = "\x1b[>31u";
// The primary device attributes query after the pop: its answer comes after every key
// report that the terminal encoded before it took the pop.
constexpr std::string_view kPopFlagsThenAskAttributes = "\x1b[<u\x1b[c";
// How long a way out waits for the answers still due, all of them together.
constexpr int kAnswersWaitMs = 500;

// Shared with the signal handlers, through the hooks that restore_terminal and
// take_terminal_again give them: they only read these and call async-signal-safe
// functions.
int g_in = -1;
int g_out = -1;
termios g_saved{};
termios g_per_key{};
volatile std::sig_atomic_t g_active = 0;
volatile std::sig_atomic_t g_per_key_applied = 0;
volatile std::sig_atomic_t g_flags_wanted = 0;
volatile std::sig_atomic_t g_flags_pushed = 0;
// Answers to questions the device has sent are on their way.
volatile std::sig_atomic_t g_answers_awaited = 0;
// Set when the terminal's screen may no longer be what the device tracks: it was
// resized, or the program was continued and the shell has written meanwhile.
volatile std::sig_atomic_t g_screen_changed = 0;
struct sigaction g_previous_window_change {};

// Best effort: a terminal that refuses these bytes leaves nothing better to do.
bool write_to_terminal(std::string_view bytes) noexcept
{
    return write_all(g_out, std::as_bytes(std::span(bytes))) == 0;
}

void set_attributes(const termios& settings) noexcept
{
    while (::tcsetattr(g_in, TCSANOW, &settings) != 0 && errno == EINTR) {
    }
}

long long monotonic_ms() noexcept
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

// Reads and drops the input up to the end of the `answers`-th answer to the
// attributes query (CSI ? ... c), one byte at a time so that what the terminal sends
// after it stays queued: what comes before it (answers to earlier questions, key
// reports in the protocol's encoding) would reach the next program to read the
// terminal, which could not read it.
void drop_input_through_answers(int answers) noexcept
{
    // A read from the background fails instead of stopping the program.
    sigset_t background_read;
    sigset_t previous;
    sigemptyset(&background_read);
    sigaddset(&background_read, SIGTTIN);
    ::sigprocmask(SIG_BLOCK, &background_read, &previous);
    const long long deadline = monotonic_ms() + kAnswersWaitMs;
    constexpr std::string_view kAnswerStart = "\x1b[?";
    std::size_t matched = 0;
    for (long long left = kAnswersWaitMs; answers > 0 && left > 0; left = deadline - monotonic_ms()) {
        const Readiness seen = wait_ready(g_in, POLLIN, static_cast<int>(left));
        if (seen.error == EINTR) {
            continue;
        }
        char byte = 0;
        if (seen.events == 0 || ::read(g_in, &byte, 1) != 1) {
            break;  // no answer in time, or the terminal is no longer the program's
        }
        if (matched == kAnswerStart.size()) {
            if (byte == 'c') {
                --answers;
                matched = 0;
                continue;
            }
            if ((byte >= '0' && byte <= '9') || byte == ';') {
                continue;
            }
            matched = 0;
        }
        if (byte == kAnswerStart[matched]) {
            ++matched;
        } else {
            matched = byte == kAnswerStart[0] ? 1 : 0;
        }
    }
    ::sigprocmask(SIG_SETMASK, &previous, nullptr);
}

void restore_terminal() noexcept
{
    int answers_due = g_answers_awaited != 0 ? 1 : 0;
    g_answers_awaited = 0;
    if (g_flags_pushed != 0) {
        g_flags_pushed = 0;
        if (write_to_terminal(kPopFlagsThenAskAttributes)) {
            ++answers_due;
        }
    }
    // Still in per-key mode, so that each byte can be read as it comes.
    if (answers_due > 0) {
        drop_input_through_answers(answers_due);
    }
    if (g_per_key_applied != 0) {
        set_attributes(g_saved);
        g_per_key_applied = 0;
    }
}

// Whether this process may take the terminal: it is in the terminal's foreground, or
// the terminal is not its controlling one (it was given a terminal of another session,
// which has no job control for it, so nothing else stands in the foreground there).
bool in_the_foreground() noexcept
{
    const int saved_errno = errno;
    const pid_t foreground = ::tcgetpgrp(g_in);
    const bool ours = foreground == -1 ? errno == ENOTTY : foreground == ::getpgrp();
    errno = saved_errno;
    return ours;
}

// After a continue: only a process in the foreground may take the terminal.
void take_terminal_again() noexcept
{
    if (g_active == 0 || !in_the_foreground()) {
        return;
    }
    set_attributes(g_per_key);
    g_per_key_applied = 1;
    if (g_flags_wanted != 0 && g_flags_pushed == 0) {
        g_flags_pushed = write_to_terminal(kPushFlags) ? 1 : 0;
    }
    g_screen_changed = 1;
}

void on_window_change(int) { g_screen_changed = 1; }

void leave_at_exit() { leave_per_key_mode(); }

}  // namespace

AnswersAwaited::AnswersAwaited() noexcept { g_answers_awaited = 1; }

AnswersAwaited::~AnswersAwaited() { g_answers_awaited = 0; }

bool enter_per_key_mode(int in, int out)
{
    if (g_active != 0 || ::tcgetattr(in, &g_saved) != 0) {
        return false;
    }
    g_in = in;
    g_out = out;
    g_per_key = g_saved;
    // The signal keys come in as keys, and the program sends their signals itself
    // (send_signal_for_key): a stop then finds the terminal already given back when
    // the shell takes it, where the driver's own signal would reach the shell first.
    g_per_key.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN | ISIG);
    g_per_key.c_iflag &=
        ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | ISTRIP | BRKINT | PARMRK | INPCK);
    g_per_key.c_cc[VMIN] = 1;
    g_per_key.c_cc[VTIME] = 0;
    install_signal_handlers({restore_terminal, take_terminal_again});

    // Every handled signal but SIGTTOU waits while the change and its record are made:
    // a program started in the background stops here until it is in the foreground.
    sigset_t held = handled_signals();
    sigset_t previous;
    sigdelset(&held, SIGTTOU);
    ::sigprocmask(SIG_BLOCK, &held, &previous);
    g_active = 1;
    set_attributes(g_per_key);
    g_per_key_applied = 1;
    struct sigaction window_change {};
    window_change.sa_handler = on_window_change;
    sigemptyset(&window_change.sa_mask);
    window_change.sa_flags = SA_RESTART;
    ::sigaction(SIGWINCH, &window_change, &g_previous_window_change);
    ::sigprocmask(SIG_SETMASK, &previous, nullptr);
    static const bool registered = std::atexit(leave_at_exit) == 0;
    (void)registered;
    return true;
}

void push_keyboard_flags()
{
    if (g_active == 0) {
        return;
    }
    const HandledSignalsHeld held;
    g_flags_wanted = 1;
    g_flags_pushed = write_to_terminal(kPushFlags) ? 1 : 0;
}

bool keyboard_flags_pushed() { return g_flags_pushed != 0; }

void leave_per_key_mode() noexcept
{
    if (g_active == 0) {
        return;
    }
    const HandledSignalsHeld held;
    g_active = 0;
    g_flags_wanted = 0;
    restore_terminal();
    remove_signal_handlers();
    ::sigaction(SIGWINCH, &g_previous_window_change, nullptr);
}

bool take_screen_change()
{
    // Cleared before the caller looks at the terminal again, so that a change that
    // comes meanwhile is either seen by that look or reported by the next call.
    if (g_screen_changed == 0) {
        return false;
    }
    g_screen_changed = 0;
    return true;
}

std::optional<int> signal_for_key(const termios& settings, unsigned char character)
{
    if ((settings.c_lflag & ISIG) == 0 || character == _POSIX_VDISABLE) {
        return std::nullopt;
    }
    for (const auto& [key, signal_number] :
         {std::pair{VINTR, SIGINT}, std::pair{VQUIT, SIGQUIT}, std::pair{VSUSP, SIGTSTP}}) {
        if (character == settings.c_cc[key]) {
            return signal_number;
        }
    }
    return std::nullopt;
}

bool send_signal_for_key(unsigned char character, const std::function<void()>& drop_earlier_input)
{
    if (g_active == 0) {
        return false;
    }
    const std::optional<int> signal_number = signal_for_key(g_saved, character);
    if (!signal_number) {
        return false;
    }
    // As the line discipline does: the input queued before the key goes, unless NOFLSH
    // keeps it. The program reads the terminal a byte at a time, so what the terminal
    // still holds came after the key, and stays.
    if ((g_saved.c_lflag & NOFLSH) == 0) {
        drop_earlier_input();
    }
    // A stop hands the terminal to the shell as soon as the job's first process stops:
    // the keyboard goes back to how it was while the terminal is still the program's.
    if (*signal_number == SIGTSTP && signal_handler_installed(SIGTSTP)) {
        const HandledSignalsHeld held;
        restore_terminal();
    }
    // The whole foreground job gets it (a wrapper script too), as from the driver.
    const pid_t foreground = ::tcgetpgrp(g_in);
    if (foreground <= 0 || ::kill(-foreground, *signal_number) != 0) {
        ::raise(*signal_number);
    }
    return true;
}

}  // namespace platform::terminal
