#include "platform/unix/terminal/terminal_mode.hpp"

#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "platform/unix/descriptors/write_all.hpp"

namespace platform::terminal {
namespace {

// What the handler does with a signal.
enum class Handling : std::uint8_t {
    none,    // nothing: the signal keeps the disposition the program was started with
    end,     // puts the terminal back, then ends the process by the signal's default action
    stop,    // puts the terminal back, stops, and takes the terminal again on continuing
    resume,  // takes the terminal again, after a stop by a signal that cannot be caught
};

// Every signal whose default action ends the process, but SIGKILL, which cannot be
// caught, and SIGPIPE, which the program ignores so that a write to a closed pipe
// fails with an error number and is reported.
Handling handling_of(int signal_number) noexcept
{
    switch (signal_number) {
    case SIGTSTP:
    case SIGTTIN:
    case SIGTTOU: return Handling::stop;
    case SIGCONT: return Handling::resume;
    case SIGHUP:
    case SIGINT:
    case SIGQUIT:
    case SIGILL:
    case SIGTRAP:
    case SIGABRT:
    case SIGBUS:
    case SIGFPE:
    case SIGUSR1:
    case SIGSEGV:
    case SIGUSR2:
    case SIGALRM:
    case SIGTERM:
    case SIGXCPU:
    case SIGXFSZ:
    case SIGVTALRM:
    case SIGPROF:
    case SIGSYS:
#if defined(__linux__)
    // Other systems ignore some of these by default.
    case SIGPOLL:
    case SIGSTKFLT:
    case SIGPWR:
#endif
#ifdef SIGEMT
    case SIGEMT:
#endif
        return Handling::end;
    default: break;
    }
#ifdef SIGRTMIN
    if (signal_number >= SIGRTMIN && signal_number <= SIGRTMAX) {
        return Handling::end;
    }
#endif
    return Handling::none;
}

const sigset_t& handled_signals() noexcept
{
    static const sigset_t handled = [] {
        sigset_t set;
        sigemptyset(&set);
        for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
            if (handling_of(signal_number) != Handling::none) {
                sigaddset(&set, signal_number);
            }
        }
        return set;
    }();
    return handled;
}

// Disambiguate, event types, alternate keys, all keys as escape codes, and the text
// they type, so that characters follow the user's own keyboard layout.
constexpr std::string_view kPushFlags = "\x1b[>31u";
// The primary device attributes query after the pop: its answer comes after every key
// report that the terminal encoded before it took the pop.
constexpr std::string_view kPopFlagsThenAskAttributes = "\x1b[<u\x1b[c";
// How long a way out waits for the answers still due, all of them together.
constexpr int kAnswersWaitMs = 500;
// Enough for the handlers, whatever the program's own stack had left.
constexpr std::size_t kSignalStackSize = std::size_t{64} * 1024;

// Shared with the signal handlers, which only read these and call async-signal-safe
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
struct sigaction g_action {};
std::array<Handling, NSIG> g_handling{};
std::array<struct sigaction, NSIG> g_previous{};
std::array<bool, NSIG> g_installed{};
struct sigaction g_previous_window_change {};
// The handlers run here, so that a fault that overflowed the stack still restores.
alignas(std::max_align_t) std::array<std::byte, kSignalStackSize> g_signal_stack{};
stack_t g_previous_stack{};
bool g_signal_stack_installed = false;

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
        pollfd ready{g_in, POLLIN, 0};
        const int polled = ::poll(&ready, 1, static_cast<int>(left));
        if (polled < 0 && errno == EINTR) {
            continue;
        }
        char byte = 0;
        if (polled <= 0 || ::read(g_in, &byte, 1) != 1) {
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

// After a continue: only a process in the foreground may take the terminal.
void take_terminal_again() noexcept
{
    if (g_active == 0 || ::tcgetpgrp(g_in) != ::getpgrp()) {
        return;
    }
    set_attributes(g_per_key);
    g_per_key_applied = 1;
    if (g_flags_wanted != 0 && g_flags_pushed == 0) {
        g_flags_pushed = write_to_terminal(kPushFlags) ? 1 : 0;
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
    switch (g_handling[static_cast<std::size_t>(signal_number)]) {
    case Handling::resume: take_terminal_again(); break;
    case Handling::stop:
        run_default_action(signal_number);  // returns once continued
        set_blocked(signal_number, SIG_BLOCK);
        ::sigaction(signal_number, &g_action, nullptr);
        take_terminal_again();
        break;
    case Handling::end:
    case Handling::none: run_default_action(signal_number); break;
    }
    errno = saved_errno;
}

// Where a stack for the handlers is set already (a sanitizer's, say), it stays.
void use_signal_stack() noexcept
{
    stack_t current{};
    if (::sigaltstack(nullptr, &current) != 0 || (current.ss_flags & SS_DISABLE) == 0) {
        return;
    }
    stack_t ours{};
    ours.ss_sp = g_signal_stack.data();
    ours.ss_size = g_signal_stack.size();
    g_signal_stack_installed = ::sigaltstack(&ours, &g_previous_stack) == 0;
}

void leave_signal_stack() noexcept
{
    if (g_signal_stack_installed) {
        ::sigaltstack(&g_previous_stack, nullptr);
        g_signal_stack_installed = false;
    }
}

void install_handlers() noexcept
{
    g_action = {};
    g_action.sa_handler = on_signal;
    // No handler runs inside another; SIGTTOU held too, so that a process in the
    // background may still put the terminal back.
    g_action.sa_mask = handled_signals();
    g_action.sa_flags = SA_RESTART | SA_ONSTACK;
    for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
        const auto index = static_cast<std::size_t>(signal_number);
        g_handling[index] = handling_of(signal_number);
        g_installed[index] = false;
        // A signal that the program was started with ignored stays ignored.
        if (g_handling[index] != Handling::none &&
            ::sigaction(signal_number, nullptr, &g_previous[index]) == 0 &&
            g_previous[index].sa_handler != SIG_IGN) {
            g_installed[index] = ::sigaction(signal_number, &g_action, nullptr) == 0;
        }
    }
}

void leave_at_exit() { leave_per_key_mode(); }

}  // namespace

HandledSignalsHeld::HandledSignalsHeld() noexcept
{
    ::sigprocmask(SIG_BLOCK, &handled_signals(), &previous_);
}

HandledSignalsHeld::~HandledSignalsHeld() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }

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
    use_signal_stack();
    install_handlers();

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
    for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
        const auto index = static_cast<std::size_t>(signal_number);
        if (g_installed[index]) {
            ::sigaction(signal_number, &g_previous[index], nullptr);
            g_installed[index] = false;
        }
    }
    ::sigaction(SIGWINCH, &g_previous_window_change, nullptr);
    leave_signal_stack();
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
        ::tcflush(g_in, TCIFLUSH);
    }
    // A stop hands the terminal to the shell as soon as the job's first process stops:
    // the keyboard goes back to how it was while the terminal is still the program's.
    if (*signal_number == SIGTSTP && g_installed[SIGTSTP]) {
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
