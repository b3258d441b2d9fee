/*
 * Starts programs with a chosen environment and looks up processes in /proc. Child keeps a
 * long-running process and owns its pid until it is reaped, while run() waits for a short one and
 * collects its output. Both prepare the command before fork() and call exec() on it in the new
 * process. The lookups build on parent_of(), from which descendants() assembles the process tree.
 * They see a moving system, so a process that vanishes midway gives an empty result rather than an
 * error.
 */
#include "processes.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "terminal.hpp"

namespace real {
namespace {

// `command` with `environment` as the pty harness launches it, for its PreparedCommand.
e2e::Launch launch_of(const std::vector<std::string>& command, const Environment& environment)
{
    e2e::Launch launch;
    launch.command = command;
    launch.environment = environment.set;
    launch.unset = environment.unset;
    return launch;
}

void input_from_null()
{
    const int null = open("/dev/null", O_RDONLY);
    if (null >= 0) {
        dup2(null, STDIN_FILENO);
        close(null);
    }
}

std::string describe_status(int status)
{
    // waitpid() is called without asking for stopped children, so a status that is not an exit
    // means death by a signal.
    if (WIFEXITED(status)) {
        return "exit status " + std::to_string(WEXITSTATUS(status));
    }
    return "signal " + std::to_string(WTERMSIG(status));
}

}  // namespace

bool poll_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    // The condition is tried before the clock is looked at, so it runs at least once even with a
    // zero timeout. A slow condition is not interrupted and can stretch the wait past the
    // deadline.
    const auto deadline = Clock::now() + timeout;
    while (!condition()) {
        if (Clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The constructor returns right after the fork, so a command that fails to start shows up later as
// a child that is no longer running. Linux sends the parent-death signal when the thread that
// forked ends, so that thread must live as long as the child is needed.
Child::Child(const std::vector<std::string>& command, const Environment& environment, const Options& options)
{
    e2e::PreparedCommand prepared(launch_of(command, environment));
    pid_ = fork();
    if (pid_ < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid_ == 0) {
        setsid();
        // Ended with the test even when the test itself is killed (a CTest timeout).
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        input_from_null();
        if (!options.log.empty()) {
            // Opened before the change of directory, so a relative log path counts from this
            // process's directory. Appending keeps earlier contents, and both output streams share
            // the one file.
            const int log = open(options.log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            if (log >= 0) {
                dup2(log, STDOUT_FILENO);
                dup2(log, STDERR_FILENO);
                close(log);
            }
        }
        if (options.inherited_fd >= 0) {
            // Clears close-on-exec so that the descriptor survives exec(). This happens after the
            // fork, so the parent's own flag stays as it was.
            fcntl(options.inherited_fd, F_SETFD, 0);
        }
        if (!options.directory.empty() && chdir(options.directory.c_str()) != 0) {
            // _exit() skips the exit handlers and the buffered output that the child copied from
            // the test process.
            _exit(126);
        }
        prepared.exec();
    }
}

Child::~Child() { end(); }

bool Child::running()
{
    // waitpid() gives 0 while the child still runs and its pid once it has ended. After that it
    // must not be asked again, because the system may give the number to another process.
    if (!reaped_) {
        int status = 0;
        reaped_ = waitpid(pid_, &status, WNOHANG) == pid_;
    }
    return !reaped_;
}

// May be called more than once: after the child is reaped it returns without sending a signal, so
// a reused pid is never hit. The destructor depends on this when end() was called before.
void Child::end()
{
    if (pid_ <= 0 || !running()) {
        return;
    }
    kill(pid_, SIGTERM);
    // running() does the reaping while this polls. SIGKILL cannot be ignored, so the blocking wait
    // below is only used where the child is bound to end.
    if (!poll_until([this] { return !running(); }, std::chrono::seconds(5))) {
        kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
        reaped_ = true;
    }
}

std::string run(const std::vector<std::string>& command, const Environment& environment, ErrorOutput errors)
{
    e2e::PreparedCommand prepared(launch_of(command, environment));
    int output[2];
    // Close-on-exec keeps both pipe ends out of the program. The copy that dup2() makes on
    // standard output does not carry the flag and stays open.
    if (pipe2(output, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    const pid_t pid = fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        input_from_null();
        dup2(output[1], STDOUT_FILENO);
        if (errors == ErrorOutput::dropped) {
            const int null = open("/dev/null", O_WRONLY);
            if (null >= 0) {
                dup2(null, STDERR_FILENO);
                close(null);
            }
        }
        prepared.exec();
    }
    // The parent's write end has to go, or read() would never report the end of the output.
    close(output[1]);
    std::string text;
    char buffer[4096];
    ssize_t got = 0;
    // The output is drained before waitpid(): a child that fills the pipe would otherwise block on
    // writing while this process waits for it. An interrupted read is tried again.
    while ((got = read(output[0], buffer, sizeof buffer)) != 0) {
        if (got > 0) {
            text.append(buffer, static_cast<std::size_t>(got));
        } else if (errno != EINTR) {
            break;
        }
    }
    close(output[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::string named;
        for (const std::string& word : command) {
            named += (named.empty() ? "" : " ") + word;
        }
        throw std::runtime_error(named + " ended with " + describe_status(status));
    }
    return text;
}

std::vector<pid_t> descendants(pid_t root)
{
    std::multimap<pid_t, pid_t> children;
    if (DIR* proc = opendir("/proc")) {
        while (const dirent* entry = readdir(proc)) {
            // Names that are not numbers, such as "self", become 0 here and are skipped.
            const pid_t pid = static_cast<pid_t>(std::strtol(entry->d_name, nullptr, 10));
            if (const auto parent = pid > 0 ? parent_of(pid) : std::nullopt) {
                children.emplace(*parent, pid);
            }
        }
        closedir(proc);
    }
    std::vector<pid_t> found;
    // The root itself is not in the result, and a parent comes before its children. With 11 and 12
    // under root 10, and 13 under 11, the result is 11, 12, 13.
    std::vector<pid_t> to_visit{root};
    while (!to_visit.empty()) {
        const pid_t parent = to_visit.back();
        to_visit.pop_back();
        const auto [first, last] = children.equal_range(parent);
        for (auto it = first; it != last; ++it) {
            found.push_back(it->second);
            to_visit.push_back(it->second);
        }
    }
    return found;
}

namespace {

// The fields of /proc/PID/stat after "pid (name)": the name may hold anything, but no ')' follows it.
std::optional<std::istringstream> stat_fields(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line) || line.rfind(')') == std::string::npos) {
        return std::nullopt;
    }
    // Searching from the right copes with a ')' in the name: "42 (a) b) S 7 ..." leaves " S 7
    // ...", from which the callers read the state S and then the parent 7.
    return std::istringstream(line.substr(line.rfind(')') + 1));
}

}  // namespace

std::optional<pid_t> parent_of(pid_t pid)
{
    auto fields = stat_fields(pid);
    char state = 0;
    pid_t parent = 0;
    if (!fields || !(*fields >> state >> parent)) {
        return std::nullopt;
    }
    return parent;
}

std::optional<char> state_of(pid_t pid)
{
    auto fields = stat_fields(pid);
    char state = 0;
    if (!fields || !(*fields >> state)) {
        return std::nullopt;
    }
    return state;
}

std::string executable_of(pid_t pid)
{
    char path[PATH_MAX];
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    // readlink() adds no terminating null, so the string is built from the returned length. A
    // process that is gone, or whose link may not be read, gives -1 and so an empty string.
    const ssize_t length = readlink(link.c_str(), path, sizeof path - 1);
    return length > 0 ? std::string(path, static_cast<std::size_t>(length)) : std::string();
}

}  // namespace real
