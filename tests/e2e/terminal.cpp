/*
 * Runs a program on a pseudo-terminal and keeps its screen with libvterm, all on the caller's
 * thread. Output comes in through pump alone: bytes read from the master side go to the
 * transcript, then to libvterm, whose callbacks record properties, count bells and gather the
 * replies that pump writes back. Nothing reads in the background, so the rows, cursor and title
 * are those of the last pump; sending, resizing and waiting pump for themselves. The exit status
 * is collected once by reap and kept, and while it is missing the destructor still has a child to
 * kill.
 */
#include "terminal.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <utility>

extern char** environ;

namespace e2e {

// libvterm calls plain functions with a `user` pointer, which is the Terminal given at
// registration. That object must stay at one address while the emulator lives, which its deleted
// copy operations ensure.
struct TerminalCallbacks {
    static int set_property(VTermProp property, VTermValue* value, void* user)
    {
        static_cast<Terminal*>(user)->take_property(property, value);
        return 1;
    }

    static int bell(void* user)
    {
        ++static_cast<Terminal*>(user)->bells_;
        return 1;
    }

    // The terminal's answers to the program's queries (cursor position, device
    // attributes) go back to the program, as a real terminal's would.
    static void answer(const char* bytes, std::size_t length, void* user)
    {
        // Only gathered here, because libvterm is still in the middle of parsing; pump writes them
        // out after it returns.
        static_cast<Terminal*>(user)->answers_.append(bytes, length);
    }
};

namespace {

using Clock = std::chrono::steady_clock;

// The result points into the strings themselves and ends with the null that exec needs. Adding to,
// moving or changing `strings` afterwards would leave the pointers dangling.
std::vector<char*> pointers_to(std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    for (auto& text : strings) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// Clamped at zero because poll takes a negative timeout as "wait for ever". Fractions are cut off,
// so 0.9 ms left counts as 0.
std::chrono::milliseconds remaining_until(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? left : std::chrono::milliseconds(0);
}

}  // namespace

// The lead byte carries the top bits and each following byte six more: U+00E9 gives C3 A9, and
// U+20AC gives E2 82 AC.
void append_utf8(std::string& out, std::uint32_t code_point)
{
    if (code_point < 0x80) {
        out += static_cast<char>(code_point);
    } else if (code_point < 0x800) {
        out += static_cast<char>(0xC0 | (code_point >> 6));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else if (code_point < 0x10000) {
        out += static_cast<char>(0xE0 | (code_point >> 12));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code_point >> 18));
        out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    }
}

// The map keeps one value per name, and the order of the steps decides conflicts: a name both
// unset and set in the launch ends up set. Entries split at their first '=', so "A=b=c" is A with
// the value "b=c". The pointer lists come last, since growing the string vectors would invalidate
// them.
PreparedCommand::PreparedCommand(const Launch& launch) : arguments_(launch.command)
{
    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        const auto equals = text.find('=');
        if (equals != std::string_view::npos) {
            variables[std::string(text.substr(0, equals))] = std::string(text.substr(equals + 1));
        }
    }
    for (const auto& name : launch.unset) {
        variables.erase(name);
    }
    for (const auto& [name, value] : launch.environment) {
        variables[name] = value;
    }
    for (const auto& [name, value] : variables) {
        environment_.push_back(name + "=" + value);
    }
    argv_ = pointers_to(arguments_);
    envp_ = pointers_to(environment_);
}

// Meant for the forked child: it replaces `environ`, as execvp takes no environment of its own, so
// PATH is also looked up in the prepared variables. execvp returns only on failure; _exit then
// skips the exit handlers and stdio buffers inherited from the parent.
void PreparedCommand::exec()
{
    environ = envp_.data();
    execvp(argv_[0], argv_.data());
    const char message[] = "e2e terminal: cannot start the program\r\n";
    (void)!write(STDERR_FILENO, message, sizeof message - 1);
    _exit(127);
}

std::string ExitStatus::describe() const
{
    return exited ? "exit status " + std::to_string(code) : "killed by signal " + std::to_string(code);
}

Terminal::Terminal(const Launch& launch)
    : rows_(launch.rows), columns_(launch.columns), rewrite_answers_(launch.rewrite_answers)
{
    if (launch.command.empty()) {
        throw std::runtime_error("e2e terminal: no program to run");
    }
    PreparedCommand command(launch);

    vterm_ = vterm_new(rows_, columns_);
    vterm_set_utf8(vterm_, 1);
    vterm_output_set_callback(vterm_, &TerminalCallbacks::answer, this);
    screen_ = vterm_obtain_screen(vterm_);
    // Static because libvterm keeps the pointer rather than a copy of the table.
    static const VTermScreenCallbacks callbacks = {
        .damage = nullptr,
        .moverect = nullptr,
        .movecursor = nullptr,
        .settermprop = &TerminalCallbacks::set_property,
        .bell = &TerminalCallbacks::bell,
        .resize = nullptr,
        .sb_pushline = nullptr,
        .sb_popline = nullptr,
    };
    vterm_screen_set_callbacks(screen_, &callbacks, this);
    // Without this libvterm has no second buffer, and a program's switch to the alternate screen
    // would be ignored.
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);

    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows_);
    size.ws_col = static_cast<unsigned short>(columns_);
    // The size is passed here so that the program finds it right from its first query, with no
    // resize to race against.
    child_ = forkpty(&master_, nullptr, nullptr, &size);
    if (child_ < 0) {
        // errno is saved before the cleanup can change it. The emulator is freed by hand because a
        // destructor does not run when its constructor throws.
        const int error = errno;
        vterm_free(vterm_);
        throw std::runtime_error(std::string("e2e terminal: forkpty failed: ") + std::strerror(error));
    }
    if (child_ == 0) {
        if (launch.non_blocking_input) {
            // The flag belongs to the open terminal, which the child's standard output and error
            // share, so their writes become non-blocking too.
            fcntl(STDIN_FILENO, F_SETFL, fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK);
        }
        command.exec();
    }
    // Lets pump read until nothing is left, and lets write_all give up on a program that does not
    // read.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

Terminal::~Terminal()
{
    // No status means the child was not reaped, so its process id cannot have passed to another
    // process.
    if (!exit_status_) {
        // The child leads its own session, so its process group holds all it started
        // in this terminal.
        kill(-child_, SIGKILL);
        reap(0);
    }
    close(master_);
    vterm_free(vterm_);
}

// Pumping first sends the replies to queries already waiting, so they reach the program ahead of
// the new keys.
void Terminal::send(std::string_view bytes)
{
    pump(std::chrono::milliseconds(0));
    write_all(bytes);
}

// Output already waiting is laid out at the old size. The emulator then changes before the kernel
// does, so what the program redraws on SIGWINCH meets a screen of the new size.
void Terminal::resize(int rows, int columns)
{
    pump(std::chrono::milliseconds(0));
    rows_ = rows;
    columns_ = columns;
    vterm_set_size(vterm_, rows, columns);
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    ioctl(master_, TIOCSWINSZ, &size);
}

void Terminal::write_all(std::string_view bytes)
{
    // A program that reads nothing for this long is stuck; the wait after the send
    // then reports it.
    const auto give_up = Clock::now() + std::chrono::seconds(10);
    while (!bytes.empty() && Clock::now() < give_up) {
        const ssize_t written = write(master_, bytes.data(), bytes.size());
        if (written > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
        } else if (written < 0 && (errno == EINTR || errno == EAGAIN)) {
            // The program has not read what came before yet.
            pollfd watch{master_, POLLOUT, 0};
            poll(&watch, 1, 10);
        } else {
            return;  // the terminal is gone: nothing more can be typed
        }
    }
}

// The timeout covers only the wait for the first byte; after that it reads until the terminal is
// empty or hung up. A hang-up also wakes poll, and the read then reports it.
void Terminal::pump(std::chrono::milliseconds timeout)
{
    pollfd watch{master_, POLLIN, 0};
    if (poll(&watch, 1, static_cast<int>(timeout.count())) <= 0) {
        return;
    }
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(master_, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0 && errno == EAGAIN) {
            return;  // drained for now
        }
        if (got <= 0) {
            hung_up_ = true;  // EIO: nobody holds the terminal any more
            return;
        }
        const auto length = static_cast<std::size_t>(got);
        transcript_.append(buffer, length);
        // A sequence or character cut between two reads is fine: libvterm keeps its parser state
        // from call to call.
        vterm_input_write(vterm_, buffer, length);
        // Emptied as it is taken, so no reply is sent twice. A rewrite function is called after
        // every read and must accept an empty string.
        std::string answers = std::exchange(answers_, {});
        write_all(rewrite_answers_ ? rewrite_answers_(std::move(answers)) : answers);
    }
}

// The condition is tested again after the last pump and before the deadline or a hang-up ends the
// wait, so final output still counts. Pumps last at most 50 ms because a condition may depend on
// something that brings no output, such as the line modes: a silent 120 ms wait pumps for about
// 50, 50 and 20.
bool Terminal::wait_until(const std::function<bool(const Terminal&)>& condition,
                          std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    pump(std::chrono::milliseconds(0));
    while (!condition(*this)) {
        if (Clock::now() >= deadline) {
            return false;
        }
        if (hung_up_) {
            return false;  // nobody holds the terminal any more: the screen is final
        }
        pump(std::min(remaining_until(deadline), std::chrono::milliseconds(50)));
    }
    return true;
}

bool Terminal::wait_for_per_key_mode(std::chrono::milliseconds timeout)
{
    return wait_until(
        [](const Terminal& t) {
            const LineModes modes = t.line_modes();
            return !modes.canonical && !modes.echo;
        },
        timeout);
}

// The text must lie within one row, as contains does not join rows.
bool Terminal::wait_for_text(std::string_view text, std::chrono::milliseconds timeout)
{
    return wait_until([text](const Terminal& t) { return t.contains(text); }, timeout);
}

// The whole row must match, and its trailing blanks are cut, so a `text` that ends in a space
// never does.
bool Terminal::wait_for_row(int index, std::string_view text, std::chrono::milliseconds timeout)
{
    return wait_until([index, text](const Terminal& t) { return t.row(index) == text; }, timeout);
}

// With WNOHANG a child that still runs gives 0 and leaves the status unset. A child can be
// collected only once, hence the callers' check of `exit_status_` first.
void Terminal::reap(int options)
{
    int status = 0;
    pid_t result = 0;
    do {
        result = waitpid(child_, &status, options);
    } while (result < 0 && errno == EINTR);
    if (result == child_) {
        exit_status_ =
            WIFEXITED(status) ? ExitStatus{true, WEXITSTATUS(status)} : ExitStatus{false, WTERMSIG(status)};
    }
}

bool Terminal::running()
{
    if (!exit_status_) {
        reap(WNOHANG);
    }
    return !exit_status_;
}

// Output is taken in while waiting, since a program blocked on a full terminal would never end.
// After a hang-up poll would return at once, so a short sleep keeps the loop from spinning until
// the process is gone.
std::optional<ExitStatus> Terminal::wait_for_exit(std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    while (running() && Clock::now() < deadline) {
        if (hung_up_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } else {
            pump(std::min(remaining_until(deadline), std::chrono::milliseconds(20)));
        }
    }
    // What the program wrote just before it ended is still in the terminal.
    pump(std::chrono::milliseconds(0));
    return exit_status_;
}

std::string Terminal::row(int index) const
{
    std::string text;
    for (int column = 0; column < columns_; ++column) {
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen_, VTermPos{index, column}, &cell);
        if (cell.chars[0] == 0) {
            text += ' ';
        } else {
            // A cell holds its base character and any combining marks after it.
            for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
                append_utf8(text, cell.chars[i]);
            }
        }
        // The cell after a wide character is only a placeholder, not text, so it is skipped.
        if (cell.width > 1) {
            column += cell.width - 1;
        }
    }
    // On a blank row the search gives npos, and npos + 1 wraps to 0, which erases everything.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

std::vector<std::string> Terminal::rows() const
{
    std::vector<std::string> all;
    for (int index = 0; index < rows_; ++index) {
        all.push_back(row(index));
    }
    return all;
}

bool Terminal::contains(std::string_view text) const
{
    for (int index = 0; index < rows_; ++index) {
        if (row(index).find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

CursorPosition Terminal::cursor() const
{
    VTermPos position{};
    vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &position);
    return CursorPosition{position.row, position.col};
}

LineModes Terminal::line_modes() const
{
    // A pseudo-terminal has one set of modes, read from either side.
    termios modes{};
    if (tcgetattr(master_, &modes) != 0) {
        // The defaults say line mode with echo, so a failed query cannot pass for per-key mode.
        return LineModes{};
    }
    return LineModes{(modes.c_lflag & ICANON) != 0, (modes.c_lflag & ECHO) != 0, (modes.c_lflag & ISIG) != 0};
}

std::string Terminal::dump() const
{
    const CursorPosition at = cursor();
    std::string text =
        "screen (cursor at row " + std::to_string(at.row) + ", column " + std::to_string(at.column) + "):\n";
    for (int index = 0; index < rows_; ++index) {
        char number[16];
        std::snprintf(number, sizeof number, "%2d |", index);
        text += number + row(index) + "\n";
    }
    return text;
}

// VTermValue is a union, so each case must read the member that belongs to its property. Strings
// are copied, as libvterm's are only good during the callback.
void Terminal::take_property(int property, const void* value)
{
    const auto& v = *static_cast<const VTermValue*>(value);
    switch (property) {
    case VTERM_PROP_TITLE: title_ = v.string != nullptr ? v.string : ""; break;
    case VTERM_PROP_ICONNAME: icon_name_ = v.string != nullptr ? v.string : ""; break;
    case VTERM_PROP_CURSORVISIBLE: cursor_visible_ = v.boolean != 0; break;
    case VTERM_PROP_ALTSCREEN: alternate_screen_ = v.boolean != 0; break;
    case VTERM_PROP_MOUSE: mouse_mode_ = v.number; break;
    default: break;
    }
}

}  // namespace e2e
