// The console over a Unix terminal. The device keeps the console's cursor itself and
// moves the terminal's cursor only relative to where it stands (cursor_planner), so
// that the dialogue looks right even on a terminal that never says where its cursor
// is. Its screen side (device_screen) sends each push in one write; its input side
// (device_input) reads the keys; the device asks the terminal where its cursor is, at
// start-up and after a resize.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/platform.hpp"
#include "platform/unix/charset/charset.hpp"
#include "platform/unix/device_input.hpp"
#include "platform/unix/device_screen.hpp"
#include "platform/unix/terminal/terminal_io.hpp"
#include "platform/unix/terminal/terminal_mode.hpp"
#include "platform/unix/terminal/terminal_queries.hpp"

namespace platform::posix {
namespace {

using output::TerminalControls;
using terminal::TerminalQueries;

constexpr unsigned kWindows1252 = 1252;

class TerminalDevice final : public conlib::ConsoleDevice {
public:
    // `owned` is a descriptor that the device opened itself and closes at the end.
    TerminalDevice(int in, int out, TerminalControls controls, const std::string& charset, int owned = -1)
        : io_(in, out),
          owned_(owned),
          controls_(controls),
          screen_(io_, controls, charset),
          input_(io_, charset)
    {
        // A dumb terminal is asked nothing: it would show the questions as text. The
        // others are asked as soon as the terminal is in per-key mode, so that the
        // answers are on their way while the signal handlers are installed.
        TerminalQueries queries(TerminalQueries::Asking::startup);
        bool asked = false;
        {
            const auto until = DeviceInput::Clock::now() + TerminalQueries::answer_wait;
            std::optional<terminal::AnswersAwaited> awaited;  // a way out meanwhile takes them
            if (controls_ == TerminalControls::ansi) {
                awaited.emplace(until);
            }
            (void)terminal::enter_per_key_mode(in, out, [&] {
                if (awaited) {
                    screen_.send(queries.queries());
                    asked = screen_.flush() == 0;
                }
            });
            if (asked) {
                input_.take_answers(queries, until);
            }
        }
        if (!(asked && take_in(queries))) {
            screen_.start_afresh();
        }
        (void)terminal::take_screen_change();  // the screen is the one just found
        (void)screen_.flush();
    }

    ~TerminalDevice() override
    {
        (void)screen_.flush();
        terminal::leave_per_key_mode();
        if (owned_ >= 0) {
            ::close(owned_);
        }
    }

    TerminalDevice(const TerminalDevice&) = delete;
    TerminalDevice& operator=(const TerminalDevice&) = delete;

    // The terminal reflows its own screen when resized, so the size and the cursor
    // are taken again before the next push.
    conlib::Rect window() override
    {
        if (terminal::take_screen_change()) {
            find_screen_again();
        }
        return screen_.window();
    }

    conlib::Attribute startup_attribute() const override { return conlib::default_attribute; }

    bool screen_found_again() override
    {
        (void)window();
        return std::exchange(found_again_, false);
    }

    conlib::IoError get_cursor(conlib::Coord& at) override
    {
        at = screen_.cursor();
        return 0;
    }

    conlib::IoError set_cursor(conlib::Coord at) override { return screen_.move_cursor(at); }

    // The terminal's default colours stand for every attribute.
    conlib::IoError draw_cells(conlib::Coord at, std::span<const std::uint8_t> bytes,
                               conlib::Attribute) override
    {
        screen_.draw(at, bytes);
        return 0;
    }

    conlib::IoError scroll_window_up(conlib::Attribute) override
    {
        screen_.scroll();
        return 0;
    }

    conlib::IoError next_event(std::optional<conlib::InputEvent>& event) override
    {
        if (const conlib::IoError error = screen_.flush(); error != 0) {
            return error;
        }
        std::optional<conlib::KeyEvent> key;
        const conlib::IoError error = input_.next_key(key);
        event.reset();
        if (key) {
            event = conlib::InputEvent{conlib::InputEvent::Kind::key, *key};
        }
        return error;
    }

    conlib::IoError get_output_code_page(unsigned& code_page) override
    {
        code_page = output_code_page_;
        return 0;
    }
    conlib::IoError set_output_code_page(unsigned code_page) override
    {
        output_code_page_ = code_page;
        return 0;
    }
    unsigned ansi_code_page() const override { return kWindows1252; }

    void wait_for_input() override { input_.wait(); }

private:
    // Sends the queries and takes the answers that come within the wait; keys typed
    // meanwhile are kept for later, in order. True when the cursor was reported.
    bool ask(TerminalQueries::Asking asking)
    {
        TerminalQueries queries(asking);
        screen_.send(queries.queries());
        {
            // A way out before the answers are in takes them, so the shell never reads them.
            const auto until = DeviceInput::Clock::now() + TerminalQueries::answer_wait;
            const terminal::AnswersAwaited awaited(until);
            if (screen_.flush() != 0) {
                return false;
            }
            input_.take_answers(queries, until);
        }
        return take_in(queries);
    }

    // What the answers that came say: where the cursor is and, at start-up, whether
    // the terminal speaks the kitty protocol. True when the cursor was reported.
    bool take_in(const TerminalQueries& queries)
    {
        if (!queries.complete()) {
            input_.owe_answers();
        }
        if (queries.asking() == TerminalQueries::Asking::startup) {
            answers_queries_ = queries.complete();
            if (queries.kitty_keyboard()) {
                terminal::push_keyboard_flags();
                if (terminal::keyboard_flags_pushed()) {
                    input_.keys_come_as_reports();
                }
            }
        }
        const auto at = queries.cursor();
        if (at) {
            const conlib::Rect window = screen_.window();
            screen_.start_at(
                {std::clamp(at->x, window.left, window.right), std::clamp(at->y, window.top, window.bottom)});
        }
        return at.has_value();
    }

    void find_screen_again()
    {
        found_again_ = true;
        (void)screen_.flush();
        screen_.measure_window();
        if (!(answers_queries_ && ask(TerminalQueries::Asking::cursor_again))) {
            screen_.start_afresh();
        }
    }

    terminal::TerminalIo io_;
    const int owned_;
    const TerminalControls controls_;
    DeviceScreen screen_;
    DeviceInput input_;
    unsigned output_code_page_ = kWindows1252;
    bool answers_queries_ = false;
    bool found_again_ = false;
};

// A terminal that cannot take escape sequences: an editor's shell buffer, a log.
TerminalControls terminal_controls()
{
    const char* name = std::getenv("TERM");
    return name == nullptr || *name == '\0' || std::string_view(name) == "dumb" ? TerminalControls::dumb
                                                                                : TerminalControls::ansi;
}

// Never into descriptors 0, 1 or 2: a closed standard stream must stay closed.
int open_controlling_terminal()
{
    const int terminal = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal < 0 || terminal > STDERR_FILENO) {
        return terminal;
    }
    const int moved = ::fcntl(terminal, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    ::close(terminal);
    return moved;
}

}  // namespace
}  // namespace platform::posix

namespace platform {

// When only one standard stream is the terminal, the device talks to the terminal
// itself both ways: neither a query, its answer nor the echo may go through the
// redirected stream, and the one that is the terminal may be open one way only.
std::unique_ptr<conlib::ConsoleDevice> open_console_device()
{
    const bool input_is_terminal = ::isatty(STDIN_FILENO) == 1;
    const bool output_is_terminal = ::isatty(STDOUT_FILENO) == 1;
    if (!(input_is_terminal && output_is_terminal)) {
        const int terminal = posix::open_controlling_terminal();
        if (terminal >= 0) {
            return std::make_unique<posix::TerminalDevice>(terminal, terminal, posix::terminal_controls(),
                                                           posix::charset::locale_charset(), terminal);
        }
    }
    if (!input_is_terminal && !output_is_terminal) {
        return nullptr;  // no terminal on either side, and none of the process's own
    }
    const int in = input_is_terminal ? STDIN_FILENO : STDOUT_FILENO;
    const int out = output_is_terminal ? STDOUT_FILENO : STDIN_FILENO;
    return std::make_unique<posix::TerminalDevice>(in, out, posix::terminal_controls(),
                                                   posix::charset::locale_charset());
}

}  // namespace platform
