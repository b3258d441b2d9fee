#include "platform/unix/terminal/signal_handlers.hpp"

#include <signal.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>

namespace platform::posix::terminal {
namespace {

// What the handler does with a signal.
enum class Handling : std::uint8_t {
    none,    // nothing: the signal keeps the disposition the program was started with
    end,     // puts the terminal back, then ends the process by the signal's default action
    stop,    // puts the terminal back, stops, and takes the terminal again on continuing
    resume,  // takes the terminal again, after a stop by a signal that cannot be caught
};

struct SignalHandling {
    int signal_number;
    Handling handling;
};

// The signals that the handlers take: the stops, SIGCONT, and every signal whose
// default action ends the process, but SIGKILL, which cannot be caught, and SIGPIPE,
// which the program ignores so that a write to a closed pipe fails with an error
// number and is reported. The real-time signals, whose numbers are known only at run
// time, are taken apart.
// clang-format off
constexpr auto kSignalHandlings = std::to_array<SignalHandling>({
    {SIGTSTP, Handling::stop},
    {SIGTTIN, Handling::stop},
    {SIGTTOU, Handling::stop},
    {SIGCONT, Handling::resume},
    {SIGHUP, Handling::end},
    {SIGINT, Handling::end},
    {SIGQUIT, Handling::end},
    {SIGILL, Handling::end},
    {SIGTRAP, Handling::end},
    {SIGABRT, Handling::end},
    {SIGBUS, Handling::end},
    {SIGFPE, Handling::end},
    {SIGUSR1, Handling::end},
    {SIGSEGV, Handling::end},
    {SIGUSR2, Handling::end},
    {SIGALRM, Handling::end},
    {SIGTERM, Handling::end},
    {SIGXCPU, Handling::end},
    {SIGXFSZ, Handling::end},
    {SIGVTALRM, Handling::end},
    {SIGPROF, Handling::end},
    {SIGSYS, Handling::end},
#if defined(__linux__)
    // Other systems ignore some of these by default.
    {SIGPOLL, Handling::end},
    {SIGSTKFLT, Handling::end},
    {SIGPWR, Handling::end},
#endif
#ifdef SIGEMT
    {SIGEMT, Handling::end},
#endif
});
// clang-format on

// Whether `signal_number` is a real-time signal, on a system that has them: its
// default action ends the process too.
#ifdef SIGRTMIN
bool is_real_time(int signal_number) noexcept
{
    return signal_number >= SIGRTMIN && signal_number <= SIGRTMAX;
}
#else
constexpr bool is_real_time(int /*signal_number*/) noexcept { return false; }
#endif

Handling handling_of(int signal_number) noexcept
{
    for (const auto& [number, handling] : kSignalHandlings) {
        if (number == signal_number) {
            return handling;
        }
    }
    return is_real_time(signal_number) ? Handling::end : Handling::none;
}

}  // namespace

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

namespace {

// Enough for the handlers, whatever the program's own stack had left.
constexpr std::size_t kSignalStackSize = std::size_t{64} * 1024;

// Shared with the handlers, which only read these and call async-signal-safe functions.
SignalHooks g_hooks{};
struct sigaction g_action {};
std::array<Handling, NSIG> g_handling{};
std::array<struct sigaction, NSIG> g_previous{};
std::array<bool, NSIG> g_installed{};
// The handlers run here, so that a fault that overflowed the stack still restores.
alignas(std::max_align_t) std::array<std::byte, kSignalStackSize> g_signal_stack{};
stack_t g_previous_stack{};
bool g_signal_stack_installed = false;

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
    g_hooks.give_terminal_back();
    ::signal(signal_number, SIG_DFL);
    set_blocked(signal_number, SIG_UNBLOCK);
    ::raise(signal_number);
}

void on_signal(int signal_number)
{
    const int saved_errno = errno;
    switch (g_handling[static_cast<std::size_t>(signal_number)]) {
    case Handling::resume: g_hooks.take_terminal_again(); break;
    case Handling::stop:
        run_default_action(signal_number);  // returns once continued
        set_blocked(signal_number, SIG_BLOCK);
        ::sigaction(signal_number, &g_action, nullptr);
        g_hooks.take_terminal_again();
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
        if (g_handling[index] == Handling::none ||
            ::sigaction(signal_number, &g_action, &g_previous[index]) != 0) {
            continue;
        }
        // A signal that the program was started with ignored stays ignored. The caller
        // holds the signals back meanwhile, and one that came is dropped with the
        // disposition put back.
        if (g_previous[index].sa_handler == SIG_IGN) {
            ::sigaction(signal_number, &g_previous[index], nullptr);
        } else {
            g_installed[index] = true;
        }
    }
}

}  // namespace

void install_signal_handlers(SignalHooks hooks) noexcept
{
    g_hooks = hooks;
    use_signal_stack();
    install_handlers();
}

void remove_signal_handlers() noexcept
{
    for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
        const auto index = static_cast<std::size_t>(signal_number);
        if (g_installed[index]) {
            ::sigaction(signal_number, &g_previous[index], nullptr);
            g_installed[index] = false;
        }
    }
    leave_signal_stack();
}

bool signal_handler_installed(int signal_number) noexcept
{
    return signal_number > 0 && signal_number < NSIG && g_installed[static_cast<std::size_t>(signal_number)];
}

HandledSignalsHeld::HandledSignalsHeld() noexcept
{
    ::sigprocmask(SIG_BLOCK, &handled_signals(), &previous_);
}

HandledSignalsHeld::~HandledSignalsHeld() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }

}  // namespace platform::posix::terminal
