// The processes a real-terminal test starts and looks at: each started one ended by its
// pid when the test is over, whatever way it ends, and the others seen through /proc.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace real {

using Clock = std::chrono::steady_clock;

// Only guards against a hang: no test depends on how long anything takes, and a
// loaded machine (kitty draws in software here) may take a while.
inline constexpr std::chrono::seconds kHangGuard{30};

// Checks `condition` until it holds, a few milliseconds apart; false once `timeout` has passed.
bool poll_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout);

struct Environment {
    std::map<std::string, std::string> set;
    std::vector<std::string> unset;
};

// A process of the test's own, in a process group of its own.
class Child {
public:
    struct Options {
        std::string directory;  // where it starts; this process's own when empty
        std::string log;        // a file that gets its output; this process's own when empty
        int inherited_fd = -1;  // stays open in the child under the same number
    };
    Child(const std::vector<std::string>& command, const Environment& environment, const Options& options);
    // Ends it (see end()).
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    [[nodiscard]] pid_t pid() const { return pid_; }
    // False once it has ended (and has been reaped).
    [[nodiscard]] bool running();
    // Asks it to end, then kills it if it is still there after a while; reaps it.
    void end();

private:
    pid_t pid_ = -1;
    bool reaped_ = false;
};

enum class ErrorOutput { shown, dropped };

// Runs `command` to its end and gives what it wrote on standard output; throws when
// it cannot be started or does not end with status 0.
std::string run(const std::vector<std::string>& command, const Environment& environment,
                ErrorOutput errors = ErrorOutput::shown);

// Every process below `root` (children, their children...), from /proc.
std::vector<pid_t> descendants(pid_t root);
// The parent of `pid`, or none when it is gone.
std::optional<pid_t> parent_of(pid_t pid);
// The one-letter state in /proc/PID/stat ('S', 'R', 'T', 'Z'...), or none when it is gone.
std::optional<char> state_of(pid_t pid);
// The path of the program that `pid` runs, or empty.
std::string executable_of(pid_t pid);

}  // namespace real
