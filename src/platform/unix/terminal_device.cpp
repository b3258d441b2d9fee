// The console over a Unix terminal on standard input and output, driven with ECMA-48
// sequences. The device keeps the console's cursor itself and moves the terminal's
// cursor only relative to where it stands, so that the dialogue looks right even on a
// terminal that never says where its cursor is.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <deque>
#include <string>
#include <string_view>
#include <thread>
#include <variant>

#include "platform/consoles.hpp"
#include "platform/unix/key_decoder.hpp"
#include "platform/unix/terminal_mode.hpp"
#include "platform/unix/text_encoding.hpp"

namespace platform {
namespace {

using terminal::KeyDecoder;
using Clock = KeyDecoder::Clock;

// The cursor position, the kitty keyboard flags, then the device attributes, whose
// answer marks the end of the answers.
constexpr std::string_view kStartupQueries = "\x1b[6n\x1b[?u\x1b[c";
// Long enough for a terminal at the far end of a slow link; every terminal that
// answers at all answers the device attributes last, which ends the wait at once.
constexpr auto kAnswerWait = std::chrono::milliseconds(1000);
constexpr unsigned kWindows1252 = 1252;
constexpr conlib::Attribute kDefaultColours = 0x07;

conlib::Rect terminal_window(int in, int out)
{
    winsize size{};
    if ((::ioctl(out, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) &&
        (::ioctl(in, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0)) {
        size.ws_col = 80;
        size.ws_row = 24;
    }
    return {0, 0, size.ws_col - 1, size.ws_row - 1};
}

class TerminalDevice final : public conlib::ConsoleDevice {
public:
    // `owned` is a descriptor that the device opened itself and closes at the end.
    TerminalDevice(int in, int out, const std::string& charset, int owned = -1)
        : in_(in), out_(out), owned_(owned), window_(terminal_window(in, out)), glyphs_(charset),
          decoder_(terminal::input_charset(charset))
    {
        if (terminal::enter_per_key_mode(in_)) {
            ask_terminal();
        }
        if (!position_known_) {
            // Taken as the bottom row: every later move is relative, so the text still
            // lines up wherever the terminal's cursor really is.
            cursor_ = {window_.left, window_.bottom};
            (void)send("\r");
        }
        terminal_cursor_ = cursor_;
        continued_seen_ = terminal::continued_count();
    }

    ~TerminalDevice() override
    {
        terminal::leave_per_key_mode();
        if (owned_ >= 0) {
            ::close(owned_);
        }
    }

    TerminalDevice(const TerminalDevice&) = delete;
    TerminalDevice& operator=(const TerminalDevice&) = delete;

    conlib::Rect window() const override { return window_; }
    conlib::Attribute startup_attribute() const override { return kDefaultColours; }

    conlib::IoError get_cursor(conlib::Coord& at) override
    {
        at = cursor_;
        return 0;
    }

    conlib::IoError set_cursor(conlib::Coord at) override
    {
        cursor_ = at;
        std::string sequence;
        move_to(sequence, cursor_);
        return send(sequence);
    }

    // The terminal's default colours stand for every attribute.
    conlib::IoError draw_cells(conlib::Coord at, std::span<const std::uint8_t> bytes,
                               conlib::Attribute) override
    {
        std::string sequence;
        move_to(sequence, at);
        for (const std::uint8_t byte : bytes) {
            sequence += glyphs_[byte];
        }
        terminal_cursor_.x = at.x + static_cast<int>(bytes.size());
        // The terminal holds the wrap after the last column until the next character.
        wrap_pending_ = terminal_cursor_.x > window_.right;
        if (wrap_pending_) {
            terminal_cursor_.x = window_.right;
        }
        move_to(sequence, cursor_);
        return send(sequence);
    }

    // Only the whole window is ever scrolled; the terminal's own scroll does that.
    // Another area is left alone: the cells are not kept here to redraw them.
    conlib::IoError scroll_up(conlib::Rect area, conlib::Attribute) override
    {
        if (area != window_) {
            return 0;
        }
        std::string sequence;
        move_to(sequence, {terminal_cursor_.x, window_.bottom});
        sequence += "\r\n";
        terminal_cursor_ = {window_.left, window_.bottom};
        move_to(sequence, cursor_);
        return send(sequence);
    }

    conlib::IoError next_event(std::optional<conlib::InputEvent>& event) override
    {
        for (;;) {
            if (!keys_.empty()) {
                event = conlib::InputEvent{conlib::InputEvent::Kind::key, keys_.front()};
                keys_.pop_front();
                return 0;
            }
            if (auto item = decoder_.next()) {
                take(*item);
                continue;
            }
            if (!read_input(0)) {
                decoder_.settle(Clock::now());
                if (auto item = decoder_.next()) {
                    take(*item);
                    continue;
                }
                event.reset();
                return 0;
            }
        }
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

    void sleep_one_millisecond() override { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

private:
    // Sends the start-up queries and takes the answers that come within a short
    // wait; keys typed meanwhile are kept for later, in order.
    void ask_terminal()
    {
        decoder_.expect_cursor_report(true);
        if (send(kStartupQueries) != 0) {
            return;
        }
        asking_ = true;
        const auto deadline = Clock::now() + kAnswerWait;
        while (!attributes_answered_) {
            const auto now = Clock::now();
            if (now >= deadline) {
                break;
            }
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
            read_input(static_cast<int>(left.count()));
            decoder_.settle(Clock::now());
            while (auto item = decoder_.next()) {
                take(*item);
            }
        }
        asking_ = false;
        if (keyboard_flags_answered_) {
            terminal::push_keyboard_flags();
        }
    }

    void take(const terminal::Decoded& item)
    {
        if (const auto* key = std::get_if<conlib::KeyEvent>(&item)) {
            if (is_signal_key(*key) && terminal::raise_signal_for_key(key->character)) {
                return;
            }
            keys_.push_back(*key);
        } else if (const auto* report = std::get_if<terminal::CursorReport>(&item)) {
            decoder_.expect_cursor_report(false);
            if (asking_ && !attributes_answered_ && !position_known_) {
                position_known_ = true;
                cursor_ = {std::clamp(report->column - 1, window_.left, window_.right),
                           std::clamp(report->row - 1, window_.top, window_.bottom)};
            }
        } else if (std::holds_alternative<terminal::KeyboardFlagsReport>(item)) {
            keyboard_flags_answered_ = keyboard_flags_answered_ || (asking_ && !attributes_answered_);
        } else {
            attributes_answered_ = true;
        }
    }

    // Under the kitty protocol Ctrl+C and the other signal keys come as key reports.
    static bool is_signal_key(const conlib::KeyEvent& key)
    {
        return terminal::keyboard_flags_pushed() && key.key_down && key.character < 0x20 &&
               (key.control_keys & conlib::control_key::any_ctrl) != 0 &&
               (key.control_keys & conlib::control_key::any_alt) == 0;
    }

    // Reads what has arrived, waiting at most `timeout_ms`; false when nothing has.
    bool read_input(int timeout_ms)
    {
        pollfd watched{in_, POLLIN, 0};
        const int ready = ::poll(&watched, 1, timeout_ms);
        if (ready <= 0) {
            return false;
        }
        if ((watched.revents & POLLIN) == 0) {
            terminal::end_on_lost_terminal();  // hung up
        }
        std::uint8_t buffer[4096];
        const ssize_t got = ::read(in_, buffer, sizeof buffer);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
            return false;
        }
        if (got <= 0) {
            terminal::end_on_lost_terminal();
        }
        decoder_.feed(std::span(buffer, static_cast<std::size_t>(got)), Clock::now());
        return true;
    }

    // Appends the relative moves that take the terminal's cursor to `target`.
    void move_to(std::string& sequence, conlib::Coord target)
    {
        if (const unsigned continued = terminal::continued_count(); continued != continued_seen_) {
            // After a stop the shell has written its own lines; start again from column 0.
            continued_seen_ = continued;
            wrap_pending_ = true;
        }
        if (wrap_pending_ || (target.x == window_.left && terminal_cursor_.x != window_.left)) {
            sequence += '\r';
            terminal_cursor_.x = window_.left;
            wrap_pending_ = false;
        }
        append_move(sequence, target.y - terminal_cursor_.y, 'B', 'A');
        append_move(sequence, target.x - terminal_cursor_.x, 'C', 'D');
        terminal_cursor_ = target;
    }

    static void append_move(std::string& sequence, int distance, char forward, char back)
    {
        if (distance != 0) {
            sequence += "\x1b[" + std::to_string(distance > 0 ? distance : -distance) +
                        (distance > 0 ? forward : back);
        }
    }

    // Writes all of `bytes` at once; a terminal that has hung up ends the program.
    conlib::IoError send(std::string_view bytes)
    {
        while (!bytes.empty()) {
            const ssize_t written = ::write(out_, bytes.data(), bytes.size());
            if (written >= 0) {
                bytes.remove_prefix(static_cast<std::size_t>(written));
            } else if (errno == EAGAIN) {
                pollfd watched{out_, POLLOUT, 0};
                ::poll(&watched, 1, -1);
            } else if (errno == EIO) {
                terminal::end_on_lost_terminal();
            } else if (errno != EINTR) {
                return static_cast<conlib::IoError>(errno);
            }
        }
        return 0;
    }

    const int in_;
    const int out_;
    const int owned_;
    const conlib::Rect window_;
    const terminal::GlyphTable glyphs_;
    KeyDecoder decoder_;
    std::deque<conlib::KeyEvent> keys_;

    conlib::Coord cursor_{};           // the console's cursor, as the library set it
    conlib::Coord terminal_cursor_{};  // where the terminal's cursor stands
    bool wrap_pending_ = false;
    unsigned continued_seen_ = 0;
    unsigned output_code_page_ = kWindows1252;

    // Answers count only while they are awaited; a late one is dropped.
    bool asking_ = false;
    bool position_known_ = false;
    bool keyboard_flags_answered_ = false;
    bool attributes_answered_ = false;
};

}  // namespace

// When only one standard stream is the terminal, the device talks to the terminal
// itself both ways: neither a query, its answer nor the echo may go through the
// redirected stream, and the one that is the terminal may be open one way only.
std::unique_ptr<conlib::ConsoleDevice> open_console_device()
{
    const bool input_is_terminal = ::isatty(STDIN_FILENO) == 1;
    const bool output_is_terminal = ::isatty(STDOUT_FILENO) == 1;
    if (!(input_is_terminal && output_is_terminal)) {
        const int terminal = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (terminal >= 0) {
            return std::make_unique<TerminalDevice>(terminal, terminal,
                                                    terminal::locale_charset(), terminal);
        }
    }
    const int in = input_is_terminal ? STDIN_FILENO : STDOUT_FILENO;
    const int out = output_is_terminal ? STDOUT_FILENO : STDIN_FILENO;
    return std::make_unique<TerminalDevice>(in, out, terminal::locale_charset());
}

}  // namespace platform
