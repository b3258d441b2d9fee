// A real terminal emulator (kitty or xterm) on an X display of its own, running an
// interactive bash with a clean start-up and a prompt of its own. Keys reach it as X
// key events; its screen is read back through the terminal itself.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "processes.hpp"
#include "x_display.hpp"

namespace real {

enum class TerminalKind { kitty, xterm };
void PrintTo(TerminalKind kind, std::ostream* out);

// The shell's prompt, as a screen row shows it (without its trailing blank).
inline constexpr const char* kShellPrompt = "ready>";

using Screen = std::vector<std::string>;

class RealTerminal {
public:
    // 80x24, the shell started in `directory`, which also gets the logs.
    static std::unique_ptr<RealTerminal> open(TerminalKind kind, const std::string& directory);
    // Ends, by their pids, whatever runs in the terminal, the terminal, and the X server.
    virtual ~RealTerminal();
    RealTerminal(const RealTerminal&) = delete;
    RealTerminal& operator=(const RealTerminal&) = delete;

    [[nodiscard]] const XDisplay& keys() const { return display_; }

    // The rows on screen now, without their trailing blanks.
    virtual Screen screen() = 0;
    // Waits until the screen satisfies `condition`; false after the hang guard.
    bool wait_for_screen(const std::function<bool(const Screen&)>& condition);
    // The last screen read, with numbered rows, for failure messages.
    [[nodiscard]] std::string dump() const;

    // Waits for the shell's prompt as the last row shown, then types `line` and Enter.
    bool enter_command(const std::string& line);
    // True when the shell's prompt is the last row shown.
    [[nodiscard]] static bool shows_prompt(const Screen& screen);

    // Makes the window `rows` rows high (80 columns); waits until the terminal device has that size.
    bool resize(int rows);

    // Returns once every key event sent so far has been taken by the terminal and its
    // bytes read by the program from the terminal device; false after the hang guard.
    bool wait_until_keys_read();

    // The interactive shell, and its terminal device.
    [[nodiscard]] pid_t shell_pid();
    [[nodiscard]] std::string device();
    // The processes that run in the terminal, started from the shell (none is the shell).
    [[nodiscard]] std::vector<pid_t> jobs();
    // One of them that runs `program` (an absolute path), if there is one.
    [[nodiscard]] std::optional<pid_t> process_running(const std::string& program);

    // What the X server and the terminal wrote on their output, for failure messages.
    [[nodiscard]] std::string logs() const;

protected:
    RealTerminal(const std::string& directory, const std::string& name);
    void start(const std::vector<std::string>& command, const Environment& environment);

    // Returns once the terminal has taken every key event sent before.
    virtual bool wait_until_keys_taken() = 0;
    virtual void ask_for_rows(int rows) = 0;

    [[nodiscard]] const std::string& window() const { return window_; }
    void remember(const Screen& screen) { last_screen_ = screen; }

private:
    std::string directory_;
    std::string log_;
    XDisplay display_;
    std::unique_ptr<Child> terminal_;
    std::string window_;
    pid_t shell_ = -1;
    Screen last_screen_;
};

}  // namespace real
