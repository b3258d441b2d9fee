// A virtual X display of the test's own (Xvfb on a free display number), and its
// keyboard, driven by xdotool as real key events.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "processes.hpp"

namespace real {

// Whether a key held down repeats, as on a desktop, or stays one press.
enum class KeyRepeat { off, on };

class XDisplay {
public:
    // Starts Xvfb and waits until it takes clients; its output goes to `log`.
    explicit XDisplay(const std::string& log, KeyRepeat repeat = KeyRepeat::off);
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    // ":N", for DISPLAY.
    [[nodiscard]] const std::string& name() const { return name_; }
    [[nodiscard]] pid_t pid() const { return server_->pid(); }

    // Runs xdotool with these arguments on this display; gives what it printed.
    std::string xdotool(const std::vector<std::string>& arguments) const;

    // The top-level window that process `pid` shows, once it is mapped (only a mapped
    // window may take the keyboard).
    std::string window_of(pid_t pid) const;
    // Gives the keyboard to `window`: no window manager here, so nothing else does.
    void focus(const std::string& window) const;

    // Key events, in xdotool's keysym names (case-sensitive: "Alt_L", "KP_6", "ctrl+c").
    void press(const std::vector<std::string>& keys) const;
    // As press(), each key released about a millisecond after it went down.
    void tap(const std::vector<std::string>& keys) const;
    // As press(), each key pressed about `milliseconds` after the one before.
    void press_apart(const std::vector<std::string>& keys, int milliseconds) const;
    void hold(const std::string& key) const;
    void release(const std::string& key) const;
    // Characters on the keyboard map (ASCII), one key press each.
    void type(const std::string& text) const;
    // Makes the keyboard map that of `layout` (setxkbmap's names: "us", "ca").
    void set_layout(const std::string& layout) const;

private:
    std::unique_ptr<Child> server_;
    std::string name_;
};

}  // namespace real
