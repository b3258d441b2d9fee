// A program run in a pseudo-terminal whose screen is kept by libvterm, for tests that
// drive a console program as a user would: send key bytes, wait until the screen shows
// something, read its rows and cursor, and collect the exit status.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace e2e {

struct Launch {
    // The program and its arguments; found on PATH when it has no slash.
    std::vector<std::string> command;
    // Set (or replaced) on top of this process's environment.
    std::map<std::string, std::string> environment;
    // Removed from the environment.
    std::vector<std::string> unset;
    int rows = 24;
    int columns = 80;
    // The program's standard input left non-blocking, as a careless parent may.
    bool non_blocking_input = false;
    // Changes or drops the emulator's answers to the program's queries before they
    // reach it, to play another terminal; none sends them as they are.
    std::function<std::string(std::string answers)> rewrite_answers;
};

// Appends `code_point` to `out` as UTF-8.
void append_utf8(std::string& out, std::uint32_t code_point);

// A launch's command line and environment (this process's, less `unset`, with
// `environment` on top), made before a fork so that the child only has to exec.
class PreparedCommand {
public:
    explicit PreparedCommand(const Launch& launch);
    PreparedCommand(const PreparedCommand&) = delete;
    PreparedCommand& operator=(const PreparedCommand&) = delete;

    // Runs the program in place of this process; when it cannot, says so on standard
    // error and ends with status 127.
    [[noreturn]] void exec();

private:
    std::vector<std::string> arguments_;
    std::vector<std::string> environment_;
    std::vector<char*> argv_;
    std::vector<char*> envp_;
};

struct ExitStatus {
    bool exited = true;  // false: ended by a signal
    int code = 0;        // the exit code, or the signal's number
    [[nodiscard]] std::string describe() const;
    friend bool operator==(const ExitStatus&, const ExitStatus&) = default;
    friend void PrintTo(const ExitStatus& status, std::ostream* out) { *out << status.describe(); }
};

// The line discipline's modes, as the program has set them on its side.
struct LineModes {
    bool canonical = true;  // input is handed over a line at a time
    bool echo = true;       // typed bytes are echoed by the system
    bool signals = true;    // Ctrl+C and the like raise signals
};

struct CursorPosition {
    int row = 0;
    int column = 0;
    friend bool operator==(const CursorPosition&, const CursorPosition&) = default;
};

class Terminal {
public:
    // Starts the program; throws std::runtime_error when the terminal cannot be made.
    explicit Terminal(const Launch& launch);
    // Kills whatever of the program still runs (its whole process group) and reaps it.
    ~Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // Types `bytes` as if they came from the keyboard.
    void send(std::string_view bytes);

    // Resizes the terminal as a user dragging its window would: the screen keeps what
    // fits (this emulator does not reflow), and the program gets SIGWINCH.
    void resize(int rows, int columns);

    // Follows the program's output until `condition` holds; false if it still does
    // not once `timeout` has passed. The condition is checked first, at once.
    bool wait_until(const std::function<bool(const Terminal&)>& condition, std::chrono::milliseconds timeout);
    // Until the program has taken the terminal out of line mode (no line editing, no
    // echo): keys sent before then would be the line discipline's.
    bool wait_for_per_key_mode(std::chrono::milliseconds timeout);
    bool wait_for_text(std::string_view text, std::chrono::milliseconds timeout);
    bool wait_for_row(int index, std::string_view text, std::chrono::milliseconds timeout);

    // The exit status, once the program has ended; none if it still runs after `timeout`.
    std::optional<ExitStatus> wait_for_exit(std::chrono::milliseconds timeout);
    [[nodiscard]] bool running();

    // One row as UTF-8, without its trailing blanks.
    [[nodiscard]] std::string row(int index) const;
    [[nodiscard]] std::vector<std::string> rows() const;
    [[nodiscard]] bool contains(std::string_view text) const;
    [[nodiscard]] CursorPosition cursor() const;
    [[nodiscard]] int row_count() const { return rows_; }
    [[nodiscard]] int column_count() const { return columns_; }

    // What the program set through the terminal's own controls.
    [[nodiscard]] const std::string& title() const { return title_; }
    [[nodiscard]] const std::string& icon_name() const { return icon_name_; }
    [[nodiscard]] bool cursor_visible() const { return cursor_visible_; }
    [[nodiscard]] bool alternate_screen() const { return alternate_screen_; }
    [[nodiscard]] int mouse_mode() const { return mouse_mode_; }
    [[nodiscard]] LineModes line_modes() const;
    [[nodiscard]] int bells() const { return bells_; }
    // The program's process (the leader of the terminal's session) and the terminal's
    // side of the pseudo-terminal, for tests of signals and terminal modes.
    [[nodiscard]] pid_t pid() const { return child_; }
    [[nodiscard]] int master_fd() const { return master_; }

    // Every byte the program has written to the terminal, in order.
    [[nodiscard]] const std::string& transcript() const { return transcript_; }

    // The screen with numbered rows and the cursor, for failure messages.
    [[nodiscard]] std::string dump() const;

private:
    // Takes in what the program wrote, waiting at most `timeout` for the first byte.
    void pump(std::chrono::milliseconds timeout);
    void write_all(std::string_view bytes);
    void reap(int options);
    void take_property(int property, const void* value);

    int rows_;
    int columns_;
    int master_ = -1;
    pid_t child_ = -1;
    std::optional<ExitStatus> exit_status_;
    VTerm* vterm_ = nullptr;
    VTermScreen* screen_ = nullptr;

    std::string title_;
    std::string icon_name_;
    bool cursor_visible_ = true;
    bool alternate_screen_ = false;
    int mouse_mode_ = 0;
    int bells_ = 0;
    std::string transcript_;
    std::function<std::string(std::string)> rewrite_answers_;
    std::string answers_;  // the terminal's replies, sent once libvterm has returned
    bool hung_up_ = false;

    friend struct TerminalCallbacks;
};

}  // namespace e2e
