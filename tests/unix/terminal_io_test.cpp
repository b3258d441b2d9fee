// The terminal's reads and writes over pipes: a descriptor left non-blocking only
// makes them wait, and a terminal that has gone away ends the program with status 5.
#include "platform/unix/terminal_io.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <string>
#include <thread>

namespace {

using platform::terminal::TerminalIo;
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
    EXPECT_EQ(io.read(buffer, 0ms), 0u);
    ASSERT_EQ(write(input.write_end, "ab", 2), 2);
    EXPECT_EQ(io.read(buffer, 1000ms), 2u);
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

using TerminalIoDeathTest = testing::Test;

// The end of a terminal's input: the program ends at once, with status 5.
void read_from_a_pipe_with_no_writer()
{
    const Pipe input;
    close(input.write_end);
    TerminalIo io(input.read_end, STDOUT_FILENO);
    std::array<std::uint8_t, 16> buffer{};
    io.read(buffer, 1000ms);
}

TEST(TerminalIoDeathTest, InputThatEndsIsATerminalGone)
{
    EXPECT_EXIT(read_from_a_pipe_with_no_writer(), testing::ExitedWithCode(5), "");
}

}  // namespace
