/*
 * Runs a virtual X server as a child process and drives it with command-line tools, one process
 * for each request. The constructor learns the display number through a pipe and makes `name_`
 * from it; the later calls pass that name on, so they reach this server and no other display. Key
 * events go to the window that has the focus, so a caller finds the window with window_of() and
 * gives it to focus() before sending keys.
 */
#include "x_display.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <stdexcept>

namespace real {
namespace {

// Xvfb writes the display number it took, then a newline, once it is ready.
std::string read_display_number(int fd)
{
    std::string number;
    // One deadline for the whole number, so bytes that trickle in do not extend the wait.
    const auto deadline = Clock::now() + kHangGuard;
    while (number.empty() || number.back() != '\n') {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd ready{fd, POLLIN, 0};
        // The time left is tested before the call because poll() takes a negative timeout as no
        // limit.
        if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
            throw std::runtime_error("Xvfb did not start");
        }
        char c = 0;
        // A read of 0 bytes means that no process holds the write end any more.
        if (read(fd, &c, 1) != 1) {
            throw std::runtime_error("Xvfb ended before it was ready");
        }
        number += c;
    }
    number.pop_back();
    return number;
}

}  // namespace

XDisplay::XDisplay(const std::string& log, KeyRepeat repeat)
{
    int ready[2];
    // Close-on-exec keeps both ends out of other programs started meanwhile; the server gets its
    // end through `inherited_fd`.
    if (pipe2(ready, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    try {
        std::vector<std::string> command{"Xvfb",      "-displayfd", std::to_string(ready[1]),
                                         "-screen",   "0",          "1024x768x24",
                                         "-nolisten", "tcp",        "-noreset"};
        if (repeat == KeyRepeat::off) {
            command.emplace_back("-r");  // a key held while the test looks at the screen stays one press
        }
        server_ = std::make_unique<Child>(
            command, Environment{}, Child::Options{.directory = "", .log = log, .inherited_fd = ready[1]});
        // Must come before the read: while this process holds a write end, the death of the server
        // would not show as end of file, and the wait would last until the deadline.
        close(ready[1]);
        name_ = ":" + read_display_number(ready[0]);
    } catch (...) {
        close(ready[0]);
        throw;
    }
    close(ready[0]);
}

std::string XDisplay::xdotool(const std::vector<std::string>& arguments) const
{
    std::vector<std::string> command{"xdotool"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return run(command, Environment{.set = {{"DISPLAY", name_}}, .unset = {}});
}

std::string XDisplay::window_of(pid_t pid) const
{
    std::string found;
    poll_until(
        [&] {
            try {
                // Quiet: a window that goes while xdotool looks at it makes it report an X error.
                found = run({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid)},
                            Environment{.set = {{"DISPLAY", name_}}, .unset = {}}, ErrorOutput::dropped);
            } catch (const std::runtime_error&) {
                found.clear();  // none yet: xdotool says so by its exit status
            }
            return !found.empty();
        },
        kHangGuard);
    if (found.empty()) {
        throw std::runtime_error("the terminal showed no window");
    }
    // xdotool prints one window to a line; the first is taken, so "123\n456\n" gives "123".
    return found.substr(0, found.find('\n'));
}

void XDisplay::focus(const std::string& window) const { xdotool({"windowfocus", "--sync", window}); }

// A delay of 20 keeps each key down for about 10 ms and leaves about 10 ms before the next.
void XDisplay::press(const std::vector<std::string>& keys) const
{
    std::vector<std::string> arguments{"key", "--delay", "20"};
    arguments.insert(arguments.end(), keys.begin(), keys.end());
    xdotool(arguments);
}

void XDisplay::tap(const std::vector<std::string>& keys) const
{
    std::vector<std::string> arguments{"key", "--delay", "2"};
    arguments.insert(arguments.end(), keys.begin(), keys.end());
    xdotool(arguments);
}

// With 40 ms, a key is down for about 20 ms and the next press comes about 20 ms after its
// release.
void XDisplay::press_apart(const std::vector<std::string>& keys, int milliseconds) const
{
    // xdotool waits half the delay after a key's press and half after its release.
    std::vector<std::string> arguments{"key", "--delay", std::to_string(milliseconds)};
    arguments.insert(arguments.end(), keys.begin(), keys.end());
    xdotool(arguments);
}

// The key stays down until release() is called with the same name.
void XDisplay::hold(const std::string& key) const { xdotool({"keydown", key}); }

void XDisplay::release(const std::string& key) const { xdotool({"keyup", key}); }

void XDisplay::type(const std::string& text) const { xdotool({"type", "--delay", "20", text}); }

void XDisplay::set_layout(const std::string& layout) const
{
    // The display is given as an argument, so the environment needs no DISPLAY.
    run({"setxkbmap", "-display", name_, layout}, Environment{});
}

}  // namespace real
