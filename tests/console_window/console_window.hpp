// The Windows program in Wine's own console window: `wineconsole` runs a batch of the
// test's own in a console window drawn on an X display of the test's own, in a Wine
// prefix of the test's own (linked from a prefix made once). Keys reach the window as X
// key events; the console is read back by console_peer, a program that attaches to it.
//
// The batch switches cmd's output code page to 850, runs the lines a test gives, runs
// the program, shows its status, has console_peer write what the console holds right
// after the program ended (records still queued included), reads one more line with
// `set /p` and shows it, and has console_peer write the console once more.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console_snapshot.hpp"
#include "processes.hpp"
#include "x_display.hpp"

namespace console_window {

// A copy of the Wine prefix `from` whose files are links to its files, except the
// registry, which Wine rewrites in place: each copy has a registry and a Wine server of
// its own, so that Wine runs side by side.
void link_prefix(const std::filesystem::path& from, const std::filesystem::path& to);

// The programs and the prefix that every window of a run shares.
struct Setup {
    std::string program;  // greeting.exe
    std::string peer;     // console_peer.exe
    std::string prefix;   // a Wine prefix, made once; each window links its own copy
    std::string scratch;  // a folder on the prefix's file system, for each window's files
};
// From the test program's command line; throws std::runtime_error when it lacks one.
const Setup& setup();
// Reads the setup after GoogleTest has taken its flags; gives what it could not understand.
std::string take_setup_arguments(int argc, char** argv);
// The setup of a program that finds these paths its own way.
void use_setup(const Setup& given);

// The program's cmd, before it runs and after.
inline constexpr unsigned kCmdCodePage = 850;

struct WindowOptions {
    int window_columns = 80;
    int window_rows = 25;
    int buffer_columns = 80;
    int buffer_rows = 150;
    real::KeyRepeat key_repeat = real::KeyRepeat::off;
    std::vector<std::string> batch_lines{};  // run before the program
    // The program runs under console_peer's `run`, which outlives a Ctrl+C: Wine's cmd
    // does not (it ends with the program), and so shows no status then.
    bool run_under_peer = false;
};

class ConsoleWindow {
public:
    // Starts the window; returns once the program runs and the window has the keyboard.
    explicit ConsoleWindow(const WindowOptions& options);
    // Ends every process of its prefix (the Wine server's), the X server, and removes its files.
    ~ConsoleWindow();
    ConsoleWindow(const ConsoleWindow&) = delete;
    ConsoleWindow& operator=(const ConsoleWindow&) = delete;

    [[nodiscard]] const real::XDisplay& keys() const { return *display_; }

    // The console now, read by attaching to the program's console; none once it has ended.
    std::optional<Snapshot> snapshot();
    // Reads the console until `condition` holds; the last snapshot read, or none if it never held.
    std::optional<Snapshot> wait_for(const std::function<bool(const Snapshot&)>& condition);
    // The last snapshot read, for failure messages.
    [[nodiscard]] std::string last_seen() const;

    [[nodiscard]] bool program_running();
    // Holds the program still (SIGSTOP to its Wine process) and lets it go on: what is typed
    // meanwhile stays in the console's queue.
    void stop_program();
    void continue_program();

    // As another program on the console: moves its cursor; writes text into its cells.
    void move_cursor(Position to);
    void write_cells(Position at, const std::string& text);

    // What console_peer wrote right after the program ended, and when the batch ended;
    // console_peer's `run` report (run_under_peer). Each waits for it; none after the hang guard.
    std::optional<Snapshot> after_program();
    std::optional<Snapshot> at_the_end();
    std::optional<Snapshot> run_report();

private:
    [[nodiscard]] real::Environment wine_environment() const;
    std::string wine(const std::vector<std::string>& arguments);
    std::string peer(const std::vector<std::string>& arguments);
    std::optional<Snapshot> written_snapshot(const std::string& name);
    [[nodiscard]] std::string windows_path(const std::string& path) const;
    void write_batch(const WindowOptions& options) const;
    void write_console_settings(const WindowOptions& options) const;
    std::string process_list();
    std::optional<std::string> program_windows_pid();
    [[nodiscard]] std::optional<pid_t> program_unix_pid() const;
    std::string find_window();

    std::string directory_;
    std::string prefix_;
    std::unique_ptr<real::XDisplay> display_;
    std::unique_ptr<real::Child> console_;
    std::string program_pid_;  // Windows pid, once found
    std::optional<Snapshot> last_;
};

}  // namespace console_window
