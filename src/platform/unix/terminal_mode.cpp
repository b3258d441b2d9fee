#include "platform/unix/terminal_mode.hpp"

#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "platform/unix/write_all.hpp"

namespace platform::terminal {
namespace {

constexpr std::array<int, 6> kHandledSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT};
constexpr std::size_t kStopSignalIndex = 4;
static_assert(kHandledSignals[kStopSignalIndex] == SIGTSTP);
// Disambiguate, event types, alternate keys, all keys as escape codes, and the text
// they type, so that characters follow the user's own keyboard layout.
constexpr std::string_view kPushFlags = "\x1b[>31u";
// The primary device attributes query after the pop: its answer comes after every key
// report that the terminal encoded before it took the pop.
constexpr std::string_view kPopFlagsThenAskAttributes = "\x1b[<u\x1b[c";
constexpr int kAnswerAfterPopWaitMs = 500;
constexpr int kLostTerminalStatus = EIO;

// Shared with the signal handlers, which only read these and call async-signal-safe
// functions.
int g_fd = -1;
termios g_saved{};
termios g_per_key{};
volatile std::sig_atomic_t g_active = 0;
volatile std::sig_atomic_t g_per_key_applied = 0;
volatile std::sig_atomic_t g_flags_wanted = 0;
volatile std::sig_atomic_t g_flags_pushed = 0;
// Set when the terminal's screen may no longer be what the device tracks: it was
// resized, or the program was continued and the shell has written meanwhile.
volatile std::sig_atomic_t g_screen_changed = 0;
std::array<struct sigaction, kHandledSignals.size()> g_previous{};
std::array<bool, kHandledSignals.size()> g_installed{};
struct sigaction g_previous_window_change {};

// Best effort: a terminal that refuses these bytes leaves nothing better to do.
void write_to_terminal(std::string_view bytes) noexcept
{
    (void)write_all(g_fd, std::as_bytes(std::span(bytes)));
}

void set_attributes(const termios& settings) noexcept
{
    while (::tcsetattr(g_fd, TCSANOW, &settings) != 0 && errno == EINTR) {
    }
}

long long monotonic_ms() noexcept
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

// Reads and drops the input up to the answer to the attributes query (CSI ? ... c),
// one byte at a time so that what the terminal sends after it stays queued: the key
// reports before it (the release of the last key, above all) are in the protocol's
// encoding, which the next program to read the terminal could not read.
void drop_key_reports_before_answer() noexcept
{
    // A read from the background fails instead of stopping the program.
    sigset_t background_read;
    sigset_t previous;
    sigemptyset(&background_read);
    sigaddset(&background_read, SIGTTIN);
    ::sigprocmask(SIG_BLOCK, &background_read, &previous);
    const long long deadline = monotonic_ms() + kAnswerAfterPopWaitMs;
    constexpr std::string_view kAnswerStart = "\x1b[?";
    std::size_t matched = 0;
    for (long long left = kAnswerAfterPopWaitMs; left > 0; left = deadline - monotonic_ms()) {
        pollfd ready{g_fd, POLLIN, 0};
        const int polled = ::poll(&ready, 1, static_cast<int>(left));
        if (polled < 0 && errno == EINTR) {
            continue;
        }
        char byte = 0;
        if (polled <= 0 || ::read(g_fd, &byte, 1) != 1) {
            break;  // no answer in time, or the terminal is no longer the program's
        }
        if (matched == kAnswerStart.size()) {
            if (byte == 'c') {
                break;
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
    if (g_flags_pushed != 0) {
        write_to_terminal(kPopFlagsThenAskAttributes);
        g_flags_pushed = 0;
        drop_key_reports_before_answer();
    }
    if (g_per_key_applied != 0) {
        set_attributes(g_saved);
        g_per_key_applied = 0;
    }
}

// After a continue: only a process in the foreground may take the terminal.
void take_terminal_again() noexcept
{
    if (g_active == 0 || ::tcgetpgrp(g_fd) != ::getpgrp()) {
        return;
    }
    set_attributes(g_per_key);
    g_per_key_applied = 1;
    if (g_flags_wanted != 0 && g_flags_pushed == 0) {
        write_to_terminal(kPushFlags);
        g_flags_pushed = 1;
    }
    g_screen_changed = 1;
}

void set_blocked(int signal_number, int how) noexcept
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal_number);
    ::sigprocmask(how, &set, nullptr);
}

// Holds the handled signals back while a change to the terminal and the flag that
// records it are made together, so that a handler never sees one without the other.
class HandledSignalsHeld {
public:
    HandledSignalsHeld() noexcept
    {
        sigset_t handled;
        sigemptyset(&handled);
        for (const int signal_number : kHandledSignals) {
            sigaddset(&handled, signal_number);
        }
        ::sigprocmask(SIG_BLOCK, &handled, &previous_);
    }
    ~HandledSignalsHeld() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }
    HandledSignalsHeld(const HandledSignalsHeld&) = delete;
    HandledSignalsHeld& operator=(const HandledSignalsHeld&) = delete;

private:
    sigset_t previous_{};
};

void on_signal(int signal_number);

void install(std::size_t index) noexcept
{
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    for (const int other : kHandledSignals) {
        sigaddset(&action.sa_mask, other);
    }
    sigaddset(&action.sa_mask, SIGTTOU);  // so that a background process may still restore
    action.sa_flags = SA_RESTART;
    ::sigaction(kHandledSignals[index], &action, nullptr);
}

// The default action of `signal_number`, with the terminal as found while it runs.
void run_default_action(int signal_number) noexcept
{
    restore_terminal();
    ::signal(signal_number, SIG_DFL);
    set_blocked(signal_number, SIG_UNBLOCK);
    ::raise(signal_number);
}

void on_window_change(int) { g_screen_changed = 1; }

void on_signal(int signal_number)
{
    const int saved_errno = errno;
    if (signal_number == SIGCONT) {
        take_terminal_again();
    } else if (signal_number == SIGTSTP) {
        run_default_action(SIGTSTP);  // returns once continued
        set_blocked(SIGTSTP, SIG_BLOCK);
        install(kStopSignalIndex);
        take_terminal_again();
    } else {
        run_default_action(signal_number);
    }
    errno = saved_errno;
}

void leave_at_exit() { leave_per_key_mode(); }

}  // namespace

bool enter_per_key_mode(int fd)
{
    if (g_active != 0 || ::tcgetattr(fd, &g_saved) != 0) {
        return false;
    }
    g_fd = fd;
    g_per_key = g_saved;
    g_per_key.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
    g_per_key.c_iflag &=
        ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | ISTRIP | BRKINT | PARMRK | INPCK);
    g_per_key.c_cc[VMIN] = 1;
    g_per_key.c_cc[VTIME] = 0;

    for (std::size_t i = 0; i < kHandledSignals.size(); ++i) {
        ::sigaction(kHandledSignals[i], nullptr, &g_previous[i]);
        // A signal that the program was started with ignored stays ignored.
        g_installed[i] = g_previous[i].sa_handler != SIG_IGN;
        if (g_installed[i]) {
            install(i);
        }
    }
    const HandledSignalsHeld held;
    g_active = 1;
    set_attributes(g_per_key);
    g_per_key_applied = 1;
    struct sigaction window_change {};
    window_change.sa_handler = on_window_change;
    sigemptyset(&window_change.sa_mask);
    window_change.sa_flags = SA_RESTART;
    ::sigaction(SIGWINCH, &window_change, &g_previous_window_change);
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
    write_to_terminal(kPushFlags);
    g_flags_pushed = 1;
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
    for (std::size_t i = 0; i < kHandledSignals.size(); ++i) {
        if (g_installed[i]) {
            ::sigaction(kHandledSignals[i], &g_previous[i], nullptr);
            g_installed[i] = false;
        }
    }
    ::sigaction(SIGWINCH, &g_previous_window_change, nullptr);
}

void end_on_lost_terminal() noexcept
{
    g_active = 0;
    restore_terminal();
    ::_exit(kLostTerminalStatus);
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

bool send_signal_for_key(unsigned char character)
{
    if (g_active == 0) {
        return false;
    }
    const std::optional<int> signal_number = signal_for_key(g_saved, character);
    if (!signal_number) {
        return false;
    }
    // As the line discipline does: the queued input goes, unless NOFLSH keeps it.
    if ((g_saved.c_lflag & NOFLSH) == 0) {
        ::tcflush(g_fd, TCIFLUSH);
    }
    // A stop hands the terminal to the shell as soon as the job's first process stops:
    // the keyboard goes back to how it was while the terminal is still the program's.
    if (*signal_number == SIGTSTP && g_installed[kStopSignalIndex]) {
        const HandledSignalsHeld held;
        restore_terminal();
    }
    // The whole foreground job gets it (a wrapper script too), as from the driver.
    const pid_t foreground = ::tcgetpgrp(g_fd);
    if (foreground <= 0 || ::kill(-foreground, *signal_number) != 0) {
        ::raise(*signal_number);
    }
    return true;
}

}  // namespace platform::terminal
