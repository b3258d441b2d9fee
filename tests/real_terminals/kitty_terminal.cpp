// kitty, read and resized through its remote control socket. The socket protocol is
// used directly: each `kitty @` command would start a Python interpreter.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "terminal.hpp"
#include "terminals.hpp"

namespace real {
namespace {

using e2e::append_utf8;

// Starts kitty with a config written for the test, then talks to it in JSON wrapped in terminal
// escape sequences. Screen reads and resizes both go through command(), which opens a new
// connection for each request and returns the raw answer. A screen read cuts the text out of that
// answer, decodes its JSON escapes, splits it into rows and remembers them for failure messages.
// Keys take another path: they come from the X display, and a marker file shows when kitty has
// handled them. open_kitty() hands the terminal over only after one screen read has worked.
constexpr std::string_view kCommandStart = "\x1bP@kitty-cmd";
constexpr std::string_view kCommandEnd = "\x1b\\";

// The JSON string that starts at `at` (just past its opening quote), decoded.
std::string json_string_at(std::string_view json, std::size_t at)
{
    // The loop ends at the first quote that is not escaped, because an escaped one is consumed
    // together with its backslash. If the text is cut off before a closing quote, what was decoded
    // so far is returned.
    std::string text;
    unsigned high_surrogate = 0;
    while (at < json.size() && json[at] != '"') {
        char c = json[at++];
        if (c != '\\' || at >= json.size()) {
            text += c;
            continue;
        }
        c = json[at++];
        switch (c) {
        case 'n': text += '\n'; break;
        case 'r': text += '\r'; break;
        case 't': text += '\t'; break;
        case 'b': text += '\b'; break;
        case 'f': text += '\f'; break;
        case 'u': {
            const unsigned unit =
                static_cast<unsigned>(std::stoul(std::string(json.substr(at, 4)), nullptr, 16));
            at += 4;
            if (unit >= 0xD800 && unit < 0xDC00) {
                high_surrogate = unit;
            } else if (unit >= 0xDC00 && unit < 0xE000 && high_surrogate != 0) {
                append_utf8(text, 0x10000 + ((high_surrogate - 0xD800) << 10) + (unit - 0xDC00));
                high_surrogate = 0;
            } else {
                append_utf8(text, unit);
            }
            break;
        }
        default: text += c; break;  // \" \\ \/
        }
    }
    return text;
}

// Adds to RealTerminal the three things that differ for kitty: how to read the screen, how to ask
// for a size and how to tell that keys were taken.
class KittyTerminal : public RealTerminal {
public:
    KittyTerminal(const std::string& directory, const Environment& shell_environment)
        : RealTerminal(directory, "kitty"),
          socket_(directory + "/kitty.sock"),
          marker_(directory + "/keys-taken")
    {
        const std::string config = directory + "/kitty.conf";
        // The stream is a temporary, closed at the end of this statement, so the whole file is on
        // disk before start() launches kitty with it.
        std::ofstream(config) << "allow_remote_control yes\n"
                                 "shell_integration disabled\n"
                                 "initial_window_width 80c\n"
                                 "initial_window_height 24c\n"
                                 "remember_window_size no\n"
                                 "confirm_os_window_close 0\n"
                                 "enable_audio_bell no\n"
                                 "update_check_interval 0\n"
                                 // A key that proves every key event before it has been taken.
                                 "map f12 launch --type=background touch "
                              << marker_ << "\n";
        Environment environment = shell_environment;
        environment.set["LIBGL_ALWAYS_SOFTWARE"] = "1";
        environment.set["KITTY_CONFIG_DIRECTORY"] = directory;
        environment.set["KITTY_CACHE_DIRECTORY"] = directory + "/cache";
        // bash is kitty's direct child here, which shell_pid() relies on to find it. The socket
        // path must be the one that command() connects to.
        start(
            {"kitty", "--config", config, "--listen-on", "unix:" + socket_, "bash", "--norc", "--noprofile"},
            environment);
    }

    Screen screen() override
    {
        const std::string answer = command("get-text", R"({"extent": "screen"})");
        constexpr std::string_view kData = "\"data\": \"";
        const auto data = answer.find(kData);
        // Quotes inside the screen text arrive escaped, so a program that prints "ok": true cannot
        // satisfy this search. The exception also covers an empty answer, and open_kitty() counts
        // on it to know that it must try again.
        if (answer.find("\"ok\": true") == std::string::npos || data == std::string::npos) {
            throw std::runtime_error("kitty did not give its screen: " + answer);
        }
        Screen rows = rows_of(json_string_at(answer, data + kData.size()));
        remember(rows);
        return rows;
    }

protected:
    bool wait_until_keys_taken() override
    {
        // A marker left by an earlier call would end the wait at once, so it goes before the key
        // is sent. kitty handles keys in order: once F12 has run touch, the keys sent before it
        // have been handled. The mapping also keeps F12 itself from reaching the shell.
        std::filesystem::remove(marker_);
        keys().press({"F12"});
        return poll_until([&] { return std::filesystem::exists(marker_); }, kHangGuard);
    }

    void ask_for_rows(int rows) override
    {
        // The answer is not looked at: resize() finds out whether the request worked by watching
        // the terminal device and the screen.
        command("resize-os-window", R"({"action": "resize", "unit": "cells", "width": 80, "height": )" +
                                        std::to_string(rows) + "}");
    }

private:
    // Sends one command and gives kitty's answer.
    std::string command(const std::string& name, const std::string& payload) const
    {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socket_.c_str(), sizeof address.sun_path - 1);
        if (fd < 0 || connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            if (fd >= 0) {
                close(fd);
            }
            throw std::runtime_error("cannot reach kitty at " + socket_);
        }
        // The payload is pasted in as it stands, so callers must pass valid JSON. A screen read
        // sends {"cmd": "get-text", "version": [0, 26, 0], "payload": {"extent": "screen"}}
        // between the two markers.
        const std::string message = std::string(kCommandStart) + R"({"cmd": ")" + name +
                                    R"(", "version": [0, 26, 0], "payload": )" + payload + "}" +
                                    std::string(kCommandEnd);
        std::string answer;
        // MSG_NOSIGNAL turns a connection closed by kitty into a failed send instead of a SIGPIPE
        // that would end the test. A failed or partial send leaves the answer empty.
        if (send(fd, message.data(), message.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(message.size())) {
            const auto deadline = Clock::now() + kHangGuard;
            // One answer may arrive in several pieces, so reading goes on until the end marker.
            // Each poll waits at most a second, which lets the deadline be checked even when
            // nothing arrives. After a timeout or a closed connection the caller gets whatever had
            // come in.
            while (!answer.ends_with(kCommandEnd) && Clock::now() < deadline) {
                pollfd ready{fd, POLLIN, 0};
                if (poll(&ready, 1, 1000) <= 0) {
                    continue;
                }
                char buffer[8192];
                const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
                if (got <= 0) {
                    break;
                }
                answer.append(buffer, static_cast<std::size_t>(got));
            }
        }
        close(fd);
        return answer;
    }

    std::string socket_;
    std::string marker_;
};

}  // namespace

std::unique_ptr<RealTerminal> open_kitty(const std::string& directory, const Environment& shell_environment)
{
    auto terminal = std::make_unique<KittyTerminal>(directory, shell_environment);
    // Its socket may come a little after its window.
    if (!poll_until(
            [&] {
                // A refused connection and an unusable answer both throw runtime_error, and both
                // mean "not yet" here. Exceptions of other types are not caught and end the wait.
                try {
                    terminal->screen();
                    return true;
                } catch (const std::runtime_error&) {
                    return false;
                }
            },
            kHangGuard)) {
        throw std::runtime_error("kitty's remote control did not answer\n" + terminal->logs());
    }
    return terminal;
}

}  // namespace real
