// The terminal's reads and writes over pipes and pseudo-terminals: a descriptor left
// non-blocking only makes them wait, and a terminal that has gone away makes them fail
// with EIO, the failure that the dialogue reports.
#include "platform/unix/terminal/terminal_io.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <string>
#include <thread>

namespace {

using platform::posix::terminal::TerminalIo;
using namespace std::chrono_literals;

struct Pipe {
    Pipe()
    {
        int ends[2];
        EXPECT_EQ(pipe(ends), 0);
        read_end = ends[0];
        write_end = ends[1];
    }
    ~Pipe()
    {
        close(read_end);
        close(write_end);
    }
    void make_non_blocking(int end) const { fcntl(end, F_SETFL, fcntl(end, F_GETFL) | O_NONBLOCK); }
    int read_end = -1;
    int write_end = -1;
};

TEST(TerminalIo, NonBlockingInputThatIsEmptyIsNothingYet)
{
    const Pipe input;
    input.make_non_blocking(input.read_end);
    TerminalIo io(input.read_end, STDOUT_FILENO);
    std::array<std::uint8_t, 16> buffer{};
    std::size_t count = 1;
    EXPECT_EQ(io.read(buffer, 0ms, count), 0);
    EXPECT_EQ(count, 0u);
    ASSERT_EQ(write(input.write_end, "ab", 2), 2);
    EXPECT_EQ(io.read(buffer, 1000ms, count), 0);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(buffer[0], 'a');
}

// A full non-blocking pipe: the write waits until the other side has read.
TEST(TerminalIo, NonBlockingOutputThatIsFullWaits)
{
    const Pipe output;
    output.make_non_blocking(output.write_end);
    TerminalIo io(STDIN_FILENO, output.write_end);
    const std::string bytes(1 << 20, 'x');
    std::size_t drained = 0;
    std::thread reader([&] {
        std::array<char, 4096> buffer{};
        while (drained < bytes.size()) {
            const ssize_t got = read(output.read_end, buffer.data(), buffer.size());
            if (got <= 0) {
                break;
            }
            drained += static_cast<std::size_t>(got);
        }
    });
    EXPECT_EQ(io.write(bytes), 0);
    reader.join();
    EXPECT_EQ(drained, bytes.size());
}

TEST(TerminalIo, AWriteThatFailsGivesItsErrorNumber)
{
    const int full = open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    TerminalIo io(STDIN_FILENO, full);
    EXPECT_EQ(io.write("x"), ENOSPC);
    close(full);
}

// The end of a terminal's input is the terminal gone.
TEST(TerminalIo, InputThatEndsFails)
{
    const Pipe input;
    close(input.write_end);
    TerminalIo io(input.read_end, STDOUT_FILENO);
    std::array<std::uint8_t, 16> buffer{};
    std::size_t count = 1;
    EXPECT_EQ(io.read(buffer, 1000ms, count), EIO);
    EXPECT_EQ(count, 0u);
}

// The master side closed: reading and writing fail as a hung-up terminal makes them,
// but a write of nothing is no failure.
TEST(TerminalIo, ATerminalThatHasHungUpFails)
{
    int master = -1;
    int slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    close(master);
    TerminalIo io(slave, slave);
    std::array<std::uint8_t, 16> buffer{};
    std::size_t count = 1;
    EXPECT_EQ(io.read(buffer, 1000ms, count), EIO);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(io.write("x"), EIO);
    EXPECT_EQ(io.write(""), 0);
    close(slave);
}

// In per-key mode a read returns at once: bytes counted as waiting but taken by
// another reader of the terminal meanwhile are nothing yet, never a wait and never a
// failure.
TEST(TerminalIo, CountedBytesTakenMeanwhileAreNothingYet)
{
    int master = -1;
    int slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios per_key{};
    ASSERT_EQ(tcgetattr(slave, &per_key), 0);
    cfmakeraw(&per_key);
    per_key.c_cc[VMIN] = 0;
    per_key.c_cc[VTIME] = 0;
    ASSERT_EQ(tcsetattr(slave, TCSANOW, &per_key), 0);
    ASSERT_EQ(write(master, "a", 1), 1);
    TerminalIo io(slave, slave);
    std::array<std::uint8_t, 1> buffer{};
    std::size_t count = 1;
    ASSERT_EQ(io.read(buffer, 1000ms, count), 0);
    EXPECT_EQ(count, 1u);

    ASSERT_EQ(write(master, "b", 1), 1);
    const int other_reader = open(ttyname(slave), O_RDONLY | O_NOCTTY);
    ASSERT_GE(other_reader, 0);
    std::this_thread::sleep_for(50ms);
    char taken = 0;
    ASSERT_EQ(read(other_reader, &taken, 1), 1);
    count = 1;
    EXPECT_EQ(io.read_waiting(buffer, count), 0);
    EXPECT_EQ(count, 0u);
    count = 1;
    EXPECT_EQ(io.read(buffer, 0ms, count), 0);
    EXPECT_EQ(count, 0u);
    close(other_reader);
    close(slave);
    close(master);
}

}  // namespace
