/*
 * Holds what is the same for every terminal: the clean environment, start and shutdown, typing,
 * and waiting for results. open() picks the terminal, whose class calls start() to launch it on
 * the private display, find its window and focus it. From then on keys go in through the display,
 * and screen() of the derived class gives the rows to check. The shell's pid leads to the terminal
 * device, which is asked directly for its size and unread input. Waiting is done by polling under
 * the hang guard, so most failures come back as false.
 */
#include "real_terminal.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "terminals.hpp"

namespace real {
namespace {

// Opens the terminal device without making it anyone's controlling terminal.
class Device {
public:
    // A failed open leaves -1, and both queries then give no value. The polls compare that with a
    // number, which is false, so they just try again.
    explicit Device(const std::string& path)
        : fd_(open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC))
    {
    }
    ~Device()
    {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    [[nodiscard]] std::optional<int> unread_bytes() const
    {
        int count = 0;
        return fd_ >= 0 && ioctl(fd_, TIOCINQ, &count) == 0 ? std::optional<int>(count) : std::nullopt;
    }
    [[nodiscard]] std::optional<int> rows() const
    {
        winsize size{};
        return fd_ >= 0 && ioctl(fd_, TIOCGWINSZ, &size) == 0 ? std::optional<int>(size.ws_row)
                                                              : std::nullopt;
    }

private:
    int fd_;
};

std::string tail_of_file(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    const std::string all = text.str();
    constexpr std::size_t kShown = 3000;
    // Keeps the end of the file, where the latest messages are: of 5000 bytes, the last 3000 are
    // shown after "...". A file that cannot be opened gives an empty string.
    return all.size() > kShown ? "..." + all.substr(all.size() - kShown) : all;
}

}  // namespace

void PrintTo(TerminalKind kind, std::ostream* out)
{
    *out << (kind == TerminalKind::kitty ? "kitty" : "xterm");
}

std::unique_ptr<RealTerminal> RealTerminal::open(TerminalKind kind, const std::string& directory)
{
    // LC_ALL and the LC_ variables would override LANG, so they are removed for C.UTF-8 to take
    // effect. The prompt ends in a blank here, while kShellPrompt has none because screen rows are
    // compared after trimming.
    Environment environment{.set = {{"PS1", std::string(kShellPrompt) + " "},
                                    {"PS2", ""},
                                    {"HISTFILE", "/dev/null"},
                                    {"LANG", "C.UTF-8"}},
                            // Nothing of the test's own terminal, and no Wayland display or input method to
                            // come between the X keyboard and the terminal.
                            .unset = {"LC_ALL",
                                      "LC_CTYPE",
                                      "LC_MESSAGES",
                                      "PROMPT_COMMAND",
                                      "BASH_ENV",
                                      "ENV",
                                      "COLUMNS",
                                      "LINES",
                                      "TERM",
                                      "TMUX",
                                      "WINDOWID",
                                      "KITTY_WINDOW_ID",
                                      "KITTY_PID",
                                      "KITTY_LISTEN_ON",
                                      "KITTY_PUBLIC_KEY",
                                      "WAYLAND_DISPLAY",
                                      "XMODIFIERS",
                                      "GTK_IM_MODULE",
                                      "QT_IM_MODULE",
                                      "GLFW_IM_MODULE"}};
    if (kind == TerminalKind::kitty) {
        return open_kitty(directory, environment);
    }
    return open_xterm(directory, environment);
}

// Sets up the display but launches no terminal: a derived constructor must call start() before the
// other methods are used.
RealTerminal::RealTerminal(const std::string& directory, const std::string& name)
    : directory_(directory), log_(directory + "/" + name + ".log"), display_(directory + "/xvfb.log")
{
}

RealTerminal::~RealTerminal()
{
    // The pointer is null if start() never got as far as launching. Descendants are killed first
    // because they are found through the terminal's pid: once it has ended they get another parent
    // and can no longer be reached from it.
    if (terminal_) {
        for (const pid_t pid : descendants(terminal_->pid())) {
            kill(pid, SIGKILL);
        }
        terminal_->end();
    }
}

void RealTerminal::start(const std::vector<std::string>& command, const Environment& environment)
{
    Environment with_display = environment;
    with_display.set["DISPLAY"] = display_.name();
    terminal_ =
        std::make_unique<Child>(command, with_display, Child::Options{.directory = directory_, .log = log_});
    // The window is looked up by the pid of the process just started, and it needs the focus
    // before keys are sent to it.
    window_ = display_.window_of(terminal_->pid());
    display_.focus(window_);
}

bool RealTerminal::wait_for_screen(const std::function<bool(const Screen&)>& condition)
{
    // Reads the screen anew on each try. An exception from screen() is not caught here and ends
    // the wait.
    return poll_until([&] { return condition(screen()); }, kHangGuard);
}

std::string RealTerminal::dump() const
{
    // Uses the remembered rows instead of reading again, so it still works when the terminal no
    // longer answers. Row 3 holding the prompt is printed as " 3|ready>".
    std::string text = "screen:\n";
    for (std::size_t row = 0; row < last_screen_.size(); ++row) {
        text += (row < 10 ? " " : "") + std::to_string(row) + "|" + last_screen_[row] + "\n";
    }
    return text;
}

bool RealTerminal::shows_prompt(const Screen& screen)
{
    // Goes up from the bottom past empty rows to the last one with text. Rows "ready> ls", "a",
    // "ready>", "" give true, while "ready> ls" alone gives false, since a typed command makes the
    // row differ. A wholly empty screen gives false.
    for (auto row = screen.rbegin(); row != screen.rend(); ++row) {
        if (!row->empty()) {
            return *row == kShellPrompt;
        }
    }
    return false;
}

bool RealTerminal::enter_command(const std::string& line)
{
    if (!wait_for_screen(shows_prompt)) {
        return false;
    }
    // Typing starts only at a waiting prompt, so the keys do not go to a program that is still
    // running. The method returns once the keys are sent, not when the command is done.
    display_.type(line);
    display_.press({"Return"});
    return true;
}

bool RealTerminal::resize(int rows)
{
    ask_for_rows(rows);
    // The device's size is what programs in the terminal see, and the screen is what the terminal
    // reports, and the two need not change at the same moment. Both must match before a test goes
    // on.
    return poll_until([&] { return Device(device()).rows() == rows; }, kHangGuard) &&
           wait_for_screen(
               [rows](const Screen& screen) { return screen.size() == static_cast<std::size_t>(rows); });
}

bool RealTerminal::wait_until_keys_read()
{
    // The order matters: an empty input queue proves nothing while the terminal may still hold
    // keys whose bytes it has not written.
    return wait_until_keys_taken() &&
           poll_until([&] { return Device(device()).unread_bytes() == 0; }, kHangGuard);
}

pid_t RealTerminal::shell_pid()
{
    // Looked up once and then kept. If no shell is found in time the result is -1, and the next
    // call searches again.
    if (shell_ < 0) {
        poll_until(
            [&] {
                for (const pid_t pid : descendants(terminal_->pid())) {
                    // The shell must be a direct child of the terminal, which leaves out any bash
                    // started from within it.
                    if (parent_of(pid) == terminal_->pid() && executable_of(pid).ends_with("/bash")) {
                        shell_ = pid;
                    }
                }
                return shell_ >= 0;
            },
            kHangGuard);
    }
    return shell_;
}

std::string RealTerminal::device()
{
    char path[256];
    // Descriptor 0 of the shell is its terminal, so the link names a device such as /dev/pts/3.
    // The result is empty if the link cannot be read.
    const std::string link = "/proc/" + std::to_string(shell_pid()) + "/fd/0";
    const ssize_t length = readlink(link.c_str(), path, sizeof path - 1);
    return length > 0 ? std::string(path, static_cast<std::size_t>(length)) : std::string();
}

std::vector<pid_t> RealTerminal::jobs() { return descendants(shell_pid()); }

std::optional<pid_t> RealTerminal::process_running(const std::string& program)
{
    for (const pid_t pid : jobs()) {
        // The whole path has to match, as /proc gives it after symbolic links are resolved, so a
        // path that goes through a link is not found.
        if (executable_of(pid) == program) {
            return pid;
        }
    }
    return std::nullopt;
}

Screen rows_of(const std::string& text)
{
    Screen rows;
    std::istringstream lines(text);
    std::string row;
    while (std::getline(lines, row)) {
        // For "ab  " the last non-blank is at index 1, so 2 characters are kept. In a row of
        // blanks nothing is found, and npos + 1 wraps round to 0, which gives an empty row.
        rows.push_back(row.substr(0, row.find_last_not_of(' ') + 1));
    }
    // "a\n" thus becomes two rows, "a" and "", which keeps the row count equal to the screen's
    // height when the last row is empty. Empty text gives no rows at all.
    if (!text.empty() && text.back() == '\n') {
        rows.emplace_back();  // getline gives no row after the last line end
    }
    return rows;
}

std::string RealTerminal::logs() const
{
    return "terminal's output:\n" + tail_of_file(log_) + "\nX server's output:\n" +
           tail_of_file(directory_ + "/xvfb.log");
}

}  // namespace real
