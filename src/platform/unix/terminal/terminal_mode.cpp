#include "platform/unix/terminal/terminal_mode.hpp"

#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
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

namespace platform::posix::terminal {
namespace {

// Disambiguate, event types, alternate keys, all keys as escape codes, and the text
// they type, so that characters follow the user's own keyboard layout.
constexpr std::string_view kPushFlags = "\x1b[>31u";
// The primary device attributes query after the pop: its answer comes after every key
// report that the terminal encoded before it took the pop.
constexpr std::string_view kPopFlagsThenAskAttributes = "\x1b[<u\x1b[c";
// How long a way out waits for the answer to the attributes query sent with the pop.
constexpr long long kPopAnswerWaitMs = 500;
// Keys typed while a way out waits for answers, given back to the terminal afterwards.
constexpr std::size_t kMostKeptBytes = 256;
// Past this many bytes, what looked like the start of an answer is keys.
constexpr std::size_t kLongestAnswer = 32;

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
// Until when (CLOCK_MONOTONIC, in ms) answers to questions the device has sent may
// come; 0 when none are on their way.
std::atomic<long long> g_answers_until{0};
static_assert(std::atomic<long long>::is_always_lock_free);
// Set when the terminal's screen may no longer be what the device tracks: it was
// resized, or the program was continued and the shell has written meanwhile.
volatile std::sig_atomic_t g_screen_changed = 0;
struct sigaction g_previous_window_change {};
// The signal that each character is under the settings found, 0 for none: looked up
// for every key.
std::array<int, 256> g_signal_of{};

// Best effort: a terminal that refuses these bytes leaves nothing better to do.
bool write_to_terminal(std::string_view bytes) noexcept
{
    return descriptors::write_all(g_out, std::as_bytes(std::span(bytes))) == 0;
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

// The bytes read on a way out, told apart: the terminal's answers (CSI row;col R,
// CSI ? flags u, CSI ? ... c) and what the user typed meanwhile, kept in order.
class AnswerSieve {
public:
    explicit AnswerSieve(bool keep_keys) noexcept : keep_keys_(keep_keys) {}

    // True when `byte` ended an answer to the attributes query.
    bool take(char byte) noexcept
    {
        if (length_ == 0 ? byte != '\x1b' : !continues_answer(byte)) {
            keep_open_bytes();
            if (byte != '\x1b') {
                keep(byte);
                return false;
            }
        }
        open_[length_++] = byte;
        if (length_ < 3 || !ends_answer(byte)) {
            if (length_ == kLongestAnswer) {
                keep_open_bytes();
            }
            return false;
        }
        const bool attributes = byte == 'c';
        length_ = 0;
        return attributes;
    }

    // What was typed, the start of an answer left open included.
    [[nodiscard]] std::string_view kept() noexcept
    {
        keep_open_bytes();
        return {kept_, kept_length_};
    }

private:
    [[nodiscard]] bool continues_answer(char byte) const noexcept
    {
        if (length_ == 1) {
            return byte == '[';
        }
        if (length_ == 2 && byte == '?') {
            return true;
        }
        return (byte >= '0' && byte <= '9') || byte == ';' || ends_answer(byte);
    }
    [[nodiscard]] bool ends_answer(char byte) const noexcept
    {
        const bool private_marker = open_[2] == '?';
        return length_ >= 3 && (private_marker ? byte == 'u' || byte == 'c' : byte == 'R');
    }
    void keep_open_bytes() noexcept
    {
        for (std::size_t at = 0; at < length_; ++at) {
            keep(open_[at]);
        }
        length_ = 0;
    }
    void keep(char byte) noexcept
    {
        if (keep_keys_ && kept_length_ < kMostKeptBytes) {
            kept_[kept_length_++] = byte;
        }
    }

    bool keep_keys_;
    char open_[kLongestAnswer]{};
    std::size_t length_ = 0;
    char kept_[kMostKeptBytes]{};
    std::size_t kept_length_ = 0;
};

// Reads the input up to the end of the `answers`-th answer to the attributes query, or
// until `until` (CLOCK_MONOTONIC ms), one byte at a time so that what the terminal sends
// after it stays queued: the answers would reach the next program to read the
// terminal, which could not read them. The keys typed meanwhile go to `sieve`.
void take_answers_through(int answers, long long until, AnswerSieve& sieve) noexcept
{
    // A read from the background fails instead of stopping the program.
    sigset_t background_read;
    sigset_t previous;
    sigemptyset(&background_read);
    sigaddset(&background_read, SIGTTIN);
    ::sigprocmask(SIG_BLOCK, &background_read, &previous);
    for (long long left = until - monotonic_ms(); answers > 0 && left > 0; left = until - monotonic_ms()) {
        const descriptors::Readiness seen = descriptors::wait_ready(g_in, POLLIN, static_cast<int>(left));
        if (seen.error == EINTR) {
            continue;
        }
        char byte = 0;
        if (seen.events == 0 || ::read(g_in, &byte, 1) != 1) {
            break;  // no answer in time, or the terminal is no longer the program's
        }
        if (sieve.take(byte)) {
            --answers;
        }
    }
    ::sigprocmask(SIG_SETMASK, &previous, nullptr);
}

// The keys typed while the answers were awaited go back to the terminal's input, for
// the shell, as they would have stayed had the program not read them.
void give_back(std::string_view typed) noexcept
{
    for (const char byte : typed) {
        if (::ioctl(g_in, TIOCSTI, &byte) != 0) {
            return;  // the system allows it no more, or the terminal is not ours
        }
    }
}

void restore_terminal() noexcept
{
    long long until = g_answers_until.exchange(0);
    int answers_due = until != 0 ? 1 : 0;
    // Once the kitty flags are popped, the keys typed before the pop came as reports,
    // which the shell could not read: they go with the answers.
    const bool flags_were_pushed = g_flags_pushed != 0;
    if (flags_were_pushed) {
        g_flags_pushed = 0;
        if (write_to_terminal(kPopFlagsThenAskAttributes)) {
            ++answers_due;
            until = std::max(until, monotonic_ms() + kPopAnswerWaitMs);
        }
    }
    // Still in per-key mode, so that each byte can be read as it comes.
    AnswerSieve sieve(!flags_were_pushed);
    if (answers_due > 0) {
        take_answers_through(answers_due, until, sieve);
    }
    if (g_per_key_applied != 0) {
        set_attributes(g_saved);
        g_per_key_applied = 0;
    }
    give_back(sieve.kept());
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

AnswersAwaited::AnswersAwaited(std::chrono::steady_clock::time_point until) noexcept
{
    // The steady clock is CLOCK_MONOTONIC, which the handlers read.
    g_answers_until = std::chrono::floor<std::chrono::milliseconds>(until.time_since_epoch()).count();
}

AnswersAwaited::~AnswersAwaited() { g_answers_until = 0; }

bool enter_per_key_mode(int in, int out, const std::function<void()>& then)
{
    if (g_active != 0 || ::tcgetattr(in, &g_saved) != 0) {
        return false;
    }
    g_in = in;
    g_out = out;
    for (std::size_t character = 0; character < g_signal_of.size(); ++character) {
        g_signal_of[character] = signal_for_key(g_saved, static_cast<unsigned char>(character)).value_or(0);
    }
    g_per_key = g_saved;
    // The signal keys come in as keys, and the program sends their signals itself
    // (send_signal_for_key): a stop then finds the terminal already given back when
    // the shell takes it, where the driver's own signal would reach the shell first.
    g_per_key.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN | ISIG);
    g_per_key.c_iflag &=
        ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | ISTRIP | BRKINT | PARMRK | INPCK);
    // A read returns at once with what is there, none included: the program waits in
    // poll, and reads the bytes it counted without asking again.
    g_per_key.c_cc[VMIN] = 0;
    g_per_key.c_cc[VTIME] = 0;

    // Every handled signal but SIGTTOU waits while the change, its record and the
    // handlers are made: a program started in the background stops here until it is
    // in the foreground, and one that comes meanwhile finds the handlers in place.
    sigset_t held = handled_signals();
    sigset_t previous;
    sigdelset(&held, SIGTTOU);
    ::sigprocmask(SIG_BLOCK, &held, &previous);
    g_active = 1;
    set_attributes(g_per_key);
    g_per_key_applied = 1;
    if (then) {
        then();
    }
    install_signal_handlers({restore_terminal, take_terminal_again});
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

bool is_signal_key(unsigned char character) { return g_active != 0 && g_signal_of[character] != 0; }

bool send_signal_for_key(unsigned char character, const std::function<void()>& drop_earlier_input)
{
    if (!is_signal_key(character)) {
        return false;
    }
    const int signal_number = g_signal_of[character];
    // As the line discipline does: the input queued before the key goes, unless NOFLSH
    // keeps it. The program reads the terminal a byte at a time, so what the terminal
    // still holds came after the key, and stays.
    if ((g_saved.c_lflag & NOFLSH) == 0) {
        drop_earlier_input();
    }
    // A stop hands the terminal to the shell as soon as the job's first process stops:
    // the keyboard goes back to how it was while the terminal is still the program's.
    if (signal_number == SIGTSTP && signal_handler_installed(SIGTSTP)) {
        const HandledSignalsHeld held;
        restore_terminal();
    }
    // The whole foreground job gets it (a wrapper script too), as from the driver.
    const pid_t foreground = ::tcgetpgrp(g_in);
    if (foreground <= 0 || ::kill(-foreground, signal_number) != 0) {
        ::raise(signal_number);
    }
    return true;
}

}  // namespace platform::posix::terminal
