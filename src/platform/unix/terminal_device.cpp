// The console over a Unix terminal. The device keeps the console's cursor itself and
// moves the terminal's cursor only relative to where it stands (cursor_planner), so
// that the dialogue looks right even on a terminal that never says where its cursor
// is. Everything a push sends goes out in one write, when the push puts the cursor
// in its place or before the device looks at the input.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "platform/platform.hpp"
#include "platform/unix/input/key_decoder.hpp"
#include "platform/unix/output/cursor_planner.hpp"
#include "platform/unix/output/text_encoding.hpp"
#include "platform/unix/terminal/terminal_io.hpp"
#include "platform/unix/terminal/terminal_mode.hpp"
#include "platform/unix/terminal/terminal_queries.hpp"

namespace platform {
namespace {

using terminal::CursorPlanner;
using terminal::KeyDecoder;
using terminal::TerminalKind;
using terminal::TerminalQueries;
using Clock = KeyDecoder::Clock;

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
    TerminalDevice(int in, int out, TerminalKind kind, const std::string& charset, int owned = -1)
        : io_(in, out),
          owned_(owned),
          kind_(kind),
          window_(terminal_window(in, out)),
          planner_(kind, window_),
          glyphs_(charset),
          decoder_(terminal::input_charset(charset))
    {
        // A dumb terminal is asked nothing: it would show the questions as text.
        const bool per_key = terminal::enter_per_key_mode(in, out);
        if (!(per_key && kind_ == TerminalKind::ansi && ask(TerminalQueries::Asking::startup))) {
            start_afresh();
        }
        (void)terminal::take_screen_change();  // the screen is the one just found
        cursor_ = planner_.position();
        (void)flush();
    }

    ~TerminalDevice() override
    {
        (void)flush();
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
        return window_;
    }

    conlib::Attribute startup_attribute() const override { return kDefaultColours; }

    conlib::IoError get_cursor(conlib::Coord& at) override
    {
        at = cursor_;
        return 0;
    }

    // Every push ends here, so this is where its bytes go out.
    conlib::IoError set_cursor(conlib::Coord at) override
    {
        cursor_ = at;
        planner_.move_to(pending_, cursor_);
        return flush();
    }

    // The terminal's default colours stand for every attribute.
    conlib::IoError draw_cells(conlib::Coord at, std::span<const std::uint8_t> bytes,
                               conlib::Attribute) override
    {
        cells_.clear();
        for (const std::uint8_t byte : bytes) {
            cells_.emplace_back(glyphs_[byte]);
        }
        planner_.draw(pending_, at, cells_);
        return 0;
    }

    // The terminal's own scroll, at its bottom row.
    conlib::IoError scroll_window_up(conlib::Attribute) override
    {
        planner_.scroll(pending_);
        return 0;
    }

    conlib::IoError next_event(std::optional<conlib::InputEvent>& event) override
    {
        if (const conlib::IoError error = flush(); error != 0) {
            return error;
        }
        // Right after a wait, the terminal has just been read: no need to look again.
        bool read_already = std::exchange(read_by_wait_, false);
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
            if (!std::exchange(read_already, false) && read_input(std::chrono::milliseconds(0))) {
                continue;
            }
            decoder_.settle(Clock::now());
            if (auto item = decoder_.next()) {
                take(*item);
                continue;
            }
            event.reset();
            return input_failure_;  // once what came before it is taken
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

    // Waits on the terminal itself, and reads what arrives at once; bytes that wait
    // for the rest of a sequence are settled when their time comes.
    void wait_for_input() override
    {
        if (!keys_.empty()) {
            return;
        }
        auto timeout = std::chrono::milliseconds(1);
        if (const auto settle_time = decoder_.settle_time()) {
            timeout = std::clamp(std::chrono::ceil<std::chrono::milliseconds>(*settle_time - Clock::now()),
                                 std::chrono::milliseconds(0), timeout);
        }
        read_input(timeout);
        read_by_wait_ = true;
    }

private:
    // Sends the queries and takes the answers that come within the wait; keys typed
    // meanwhile are kept for later, in order. True when the cursor was reported.
    bool ask(TerminalQueries::Asking asking)
    {
        TerminalQueries queries(asking);
        pending_ += queries.queries();
        {
            // A way out before the answers are in takes them, so the shell never reads them.
            const terminal::AnswersAwaited awaited;
            if (flush() != 0) {
                return false;
            }
            take_answers(queries);
        }
        if (asking == TerminalQueries::Asking::startup) {
            answers_queries_ = queries.complete();
            if (queries.kitty_keyboard()) {
                terminal::push_keyboard_flags();
            }
        }
        const auto at = queries.cursor();
        if (at) {
            planner_.start_at({std::clamp(at->x, window_.left, window_.right),
                               std::clamp(at->y, window_.top, window_.bottom)});
        }
        return at.has_value();
    }

    void take_answers(TerminalQueries& queries)
    {
        decoder_.expect_cursor_report(true);
        const auto deadline = Clock::now() + TerminalQueries::answer_wait;
        for (auto now = Clock::now(); !queries.complete() && now < deadline && input_failure_ == 0;
             now = Clock::now()) {
            read_input(std::chrono::ceil<std::chrono::milliseconds>(deadline - now));
            decoder_.settle(Clock::now());
            while (auto item = decoder_.next()) {
                if (!queries.take(*item)) {
                    take(*item);
                }
            }
        }
        decoder_.expect_cursor_report(false);
    }

    // Where the cursor is not known: its row is taken as the bottom row. Every later
    // move is relative, so the text still lines up wherever the cursor really is.
    void start_afresh()
    {
        pending_ += '\r';
        planner_.start_at({window_.left, window_.bottom});
    }

    void find_screen_again()
    {
        (void)flush();
        window_ = terminal_window(io_.input(), io_.output());
        planner_.set_window(window_);
        if (!(answers_queries_ && ask(TerminalQueries::Asking::cursor_again))) {
            start_afresh();
        }
        cursor_ = planner_.position();
    }

    // A key goes to the queue; a late or unasked answer is dropped.
    void take(const terminal::Decoded& item)
    {
        const auto* key = std::get_if<conlib::KeyEvent>(&item);
        if (key == nullptr) {
            return;
        }
        if (is_signal_key(*key) && terminal::send_signal_for_key(key->character)) {
            return;
        }
        keys_.push_back(*key);
    }

    // Ctrl+C and the other signal keys come as keys, from any terminal.
    static bool is_signal_key(const conlib::KeyEvent& key)
    {
        return key.key_down && key.character < 0x20 &&
               (key.control_keys & conlib::control_key::any_ctrl) != 0 &&
               (key.control_keys & conlib::control_key::any_alt) == 0;
    }

    // Reads what has arrived, waiting at most `timeout` for its first byte; false when
    // nothing has. It reads one byte at a time and stops once the decoder has a key or
    // an answer: no byte past the last key the program uses is taken from the
    // terminal, so what is typed after it is left for the shell. A read that fails is
    // kept, for the next event to report.
    bool read_input(std::chrono::milliseconds timeout)
    {
        std::uint8_t byte = 0;
        if (!read_byte(byte, timeout)) {
            return false;
        }
        for (;;) {
            const bool more = input_waiting();
            decoder_.feed(std::span(&byte, 1), Clock::now(),
                          more ? KeyDecoder::More::waiting : KeyDecoder::More::none_waiting);
            if (!more || decoder_.has_next() || !read_byte(byte, std::chrono::milliseconds(0))) {
                return true;
            }
        }
    }

    bool read_byte(std::uint8_t& byte, std::chrono::milliseconds timeout)
    {
        std::size_t got = 0;
        if (const conlib::IoError error = io_.read(std::span(&byte, 1), timeout, got); error != 0) {
            input_failure_ = error;
        }
        return got == 1;
    }

    // Whether the terminal has more bytes ready to be read.
    bool input_waiting() const
    {
        int count = 0;
        return ::ioctl(io_.input(), FIONREAD, &count) == 0 && count > 0;
    }

    conlib::IoError flush()
    {
        if (pending_.empty()) {
            return 0;
        }
        const conlib::IoError error = io_.write(pending_);
        pending_.clear();
        return error;
    }

    terminal::TerminalIo io_;
    const int owned_;
    const TerminalKind kind_;
    conlib::Rect window_;
    CursorPlanner planner_;
    const terminal::GlyphTable glyphs_;
    KeyDecoder decoder_;
    std::deque<conlib::KeyEvent> keys_;

    conlib::Coord cursor_{};  // the console's cursor, as the library set it
    std::string pending_;     // bytes of the push under way, not written yet
    std::vector<std::string_view> cells_;
    unsigned output_code_page_ = kWindows1252;
    bool answers_queries_ = false;
    bool read_by_wait_ = false;          // the last wait read what the terminal had
    conlib::IoError input_failure_ = 0;  // the read that failed: the terminal is gone
};

// A terminal that cannot take escape sequences: an editor's shell buffer, a log.
TerminalKind terminal_kind()
{
    const char* name = std::getenv("TERM");
    return name == nullptr || *name == '\0' || std::string_view(name) == "dumb" ? TerminalKind::dumb
                                                                                : TerminalKind::ansi;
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

// When only one standard stream is the terminal, the device talks to the terminal
// itself both ways: neither a query, its answer nor the echo may go through the
// redirected stream, and the one that is the terminal may be open one way only.
std::unique_ptr<conlib::ConsoleDevice> open_console_device()
{
    const bool input_is_terminal = ::isatty(STDIN_FILENO) == 1;
    const bool output_is_terminal = ::isatty(STDOUT_FILENO) == 1;
    if (!(input_is_terminal && output_is_terminal)) {
        const int terminal = open_controlling_terminal();
        if (terminal >= 0) {
            return std::make_unique<TerminalDevice>(terminal, terminal, terminal_kind(),
                                                    terminal::locale_charset(), terminal);
        }
    }
    const int in = input_is_terminal ? STDIN_FILENO : STDOUT_FILENO;
    const int out = output_is_terminal ? STDOUT_FILENO : STDIN_FILENO;
    return std::make_unique<TerminalDevice>(in, out, terminal_kind(), terminal::locale_charset());
}

}  // namespace platform
