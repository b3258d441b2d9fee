// The per-key mode's signal handling, each case in a child process of its own at a
// pseudo-terminal that this process plays: what a handler writes never lands inside a
// write in progress, a fault that overflows the stack still puts the terminal back,
// and the keyboard flags count as pushed only once they were written.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include "platform/unix/terminal/terminal_io.hpp"
#include "platform/unix/terminal/terminal_mode.hpp"

namespace {

namespace terminal = platform::posix::terminal;

constexpr std::string_view kPushFlags = "\x1b[>31u";
constexpr std::string_view kPopFlagsThenAskAttributes = "\x1b[<u\x1b[c";
constexpr std::string_view kAttributesAnswer = "\x1b[?62;22c";

// A child process at the slave side of a pseudo-terminal; this process holds the
// master side and answers the attributes query as a terminal does.
class ChildAtTerminal {
public:
    explicit ChildAtTerminal(const std::function<void(int terminal)>& body)
    {
        int slave = -1;
        winsize size{24, 80, 0, 0};
        if (openpty(&master_, &slave, nullptr, nullptr, &size) != 0) {
            ADD_FAILURE() << "openpty: " << std::strerror(errno);
            return;
        }
        tcgetattr(slave, &found_);
        pid_ = fork();
        if (pid_ == 0) {
            close(master_);
            const rlimit no_core{0, 0};
            setrlimit(RLIMIT_CORE, &no_core);
            body(slave);
            _exit(0);
        }
        close(slave);
    }
    ~ChildAtTerminal()
    {
        if (pid_ > 0 && !status_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(master_);
    }
    ChildAtTerminal(const ChildAtTerminal&) = delete;
    ChildAtTerminal& operator=(const ChildAtTerminal&) = delete;

    // Reads what the child writes until `done` holds (or, with none, until the child
    // has closed the terminal); false when that takes too long.
    bool read(const std::function<bool(const std::string&)>& done = {})
    {
        for (int idle = 0; idle < 3000 && !(done && done(output_));) {
            pollfd ready{master_, POLLIN, 0};
            if (poll(&ready, 1, 10) != 1) {
                ++idle;
                continue;
            }
            char buffer[4096];
            const ssize_t got = ::read(master_, buffer, sizeof buffer);
            if (got <= 0) {
                return !done;  // every slave side is closed: the child has ended
            }
            output_.append(buffer, static_cast<std::size_t>(got));
            if (output_.find(kPopFlagsThenAskAttributes, answered_from_) != std::string::npos) {
                answered_from_ = output_.size();
                (void)!write(master_, kAttributesAnswer.data(), kAttributesAnswer.size());
            }
        }
        return done && done(output_);
    }

    // How the child ended.
    int wait()
    {
        int status = 0;
        waitpid(pid_, &status, 0);
        status_ = status;
        return status;
    }

    [[nodiscard]] pid_t pid() const { return pid_; }
    [[nodiscard]] const std::string& output() const { return output_; }
    // Empty when the terminal's modes are those it had before the child started.
    [[nodiscard]] std::string modes_changed() const
    {
        termios now{};
        tcgetattr(master_, &now);
        return now.c_lflag == found_.c_lflag && now.c_iflag == found_.c_iflag &&
                       std::memcmp(now.c_cc, found_.c_cc, sizeof now.c_cc) == 0
                   ? ""
                   : "the terminal was left in per-key mode";
    }

private:
    int master_ = -1;
    pid_t pid_ = -1;
    termios found_{};
    std::string output_;
    std::size_t answered_from_ = 0;
    std::optional<int> status_;
};

// Far more than a pseudo-terminal holds: the write is still under way when the
// terminal has read the start of it.
std::string long_run_of_moves()
{
    std::string moves;
    for (int i = 0; i < 1 << 18; ++i) {
        moves += "\x1b[1C";
    }
    return moves;
}

TEST(SignalHandling, AHandlerWaitsForTheWriteUnderWay)
{
    const std::string moves = long_run_of_moves();
    ChildAtTerminal child([&](int slave) {
        terminal::enter_per_key_mode(slave, slave);
        terminal::push_keyboard_flags();
        (void)terminal::TerminalIo(slave, slave).write(moves);
    });
    ASSERT_TRUE(child.read([](const std::string& output) { return output.size() > 2 * kPushFlags.size(); }));
    kill(child.pid(), SIGTERM);
    ASSERT_TRUE(child.read());
    const int status = child.wait();
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    const auto pop = child.output().find(kPopFlagsThenAskAttributes);
    EXPECT_EQ(pop, kPushFlags.size() + moves.size())
        << "the handler wrote inside the write, after "
        << (pop == std::string::npos ? 0 : pop - kPushFlags.size()) << " of its " << moves.size() << " bytes";
    EXPECT_TRUE(child.output() == std::string(kPushFlags) + moves + std::string(kPopFlagsThenAskAttributes))
        << "the terminal got " << child.output().size() << " bytes";
    EXPECT_EQ(child.modes_changed(), "");
}

// Never ends, as far as the compiler can tell, and takes a page of stack each time.
volatile int g_deepest = -1;

[[gnu::noinline]] int descend(int depth)
{
    volatile char frame[4096];
    frame[0] = static_cast<char>(depth);
    if (depth == g_deepest) {
        return frame[0];
    }
    return descend(depth + 1) + frame[0];
}

TEST(SignalHandling, AStackOverflowStillPutsTheTerminalBack)
{
    ChildAtTerminal child([](int slave) {
        rlimit stack{};
        getrlimit(RLIMIT_STACK, &stack);
        stack.rlim_cur = rlim_t{1} << 20;  // soon reached, whatever the limit was
        setrlimit(RLIMIT_STACK, &stack);
        terminal::enter_per_key_mode(slave, slave);
        terminal::push_keyboard_flags();
        (void)descend(0);
    });
    ASSERT_TRUE(child.read());
    const int status = child.wait();
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV) << status;
    EXPECT_EQ(child.output(), std::string(kPushFlags) + std::string(kPopFlagsThenAskAttributes));
    EXPECT_EQ(child.modes_changed(), "");
}

// The flags count as pushed only once their push was written: a way out then pops
// nothing, and waits for no answer to a question it could not ask.
TEST(SignalHandling, FlagsWhosePushFailedAreNotPushed)
{
    ChildAtTerminal child([](int slave) {
        terminal::enter_per_key_mode(slave, open("/dev/full", O_WRONLY));
        terminal::push_keyboard_flags();
        const bool pushed = terminal::keyboard_flags_pushed();
        terminal::leave_per_key_mode();
        _exit(pushed ? 1 : 0);
    });
    ASSERT_TRUE(child.read());
    const int status = child.wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "counted as pushed: " << status;
    EXPECT_EQ(child.output(), "");
    EXPECT_EQ(child.modes_changed(), "");
}

}  // namespace
