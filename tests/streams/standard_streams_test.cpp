// The program run as a child process with its standard streams on real pipes, files
// and devices, never a terminal. Usage:
//   standard_streams_tests --program PATH [--wine WINE] [--env NAME=VALUE]...
// (program_under_test.hpp); the Windows build, run by Wine, has error numbers of its own.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "printers.hpp"
#include "program_under_test.hpp"

namespace {

// The end of the notice, which a non-blocking pipe waits for.
constexpr std::string_view kPrompt = "Quel est votre nom ? :\r\n";

// A hang guard only: a run that works takes well under a second, under Wine too.
constexpr auto kTimeBound = std::chrono::seconds(120);

// A non-blocking pipe is one the parent left O_NONBLOCK, and stays empty until the
// prompt is out, so that the program finds it empty first.
// A socket is read as a stream that can neither be looked into nor put back.
enum class Input { pipe, pipe_held_open, non_blocking_pipe, socket, file, null_device, directory, closed };
enum class Output { pipe, file, full_device, closed_pipe };

struct Case {
    const char* name;
    Input input;
    std::string input_bytes;
    Output output;
    // All that reaches standard output, before the failure report if there is one.
    std::string expected;
    // Exit status of each build; a failure status also means a failure report follows
    // (where the output can be seen). No value: the case does not apply to that build.
    std::optional<int> native_status;
    std::optional<int> windows_status;
    // What the next reader of the same input gets once the program has ended.
    std::optional<std::string> left_over = std::nullopt;
};

using testing_support::PrintTo;

struct RunResult {
    std::string output;
    std::string errors;
    std::string left_over;
    int status = -1;  // the exit status, or minus the signal that ended it
    bool timed_out = false;
};

// Closes a descriptor when it goes out of scope.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        reset(std::exchange(other.fd_, -1));
        return *this;
    }
    ~Descriptor() { reset(); }
    void reset(int fd = -1)
    {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = fd;
    }
    [[nodiscard]] int get() const { return fd_; }

private:
    int fd_ = -1;
};

struct Pipe {
    Descriptor read_end;
    Descriptor write_end;
};

Pipe make_pipe()
{
    std::array<int, 2> ends{};
    if (::pipe2(ends.data(), O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe2: " << std::strerror(errno);
    }
    return {Descriptor(ends[0]), Descriptor(ends[1])};
}

std::string temporary_path(const char* what)
{
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir != nullptr ? dir : "/tmp") + "/greeting-streams-" + std::to_string(::getpid()) +
           "-" + what;
}

std::string read_whole_file(const std::string& path)
{
    std::string bytes;
    Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    std::array<char, 65536> buffer{};
    ssize_t got = 0;
    while ((got = ::read(file.get(), buffer.data(), buffer.size())) > 0) {
        bytes.append(buffer.data(), static_cast<std::size_t>(got));
    }
    return bytes;
}

void write_whole_file(const std::string& path, const std::string& bytes)
{
    Descriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(file.get(), bytes.data() + done, bytes.size() - done);
        ASSERT_GT(put, 0) << std::strerror(errno);
        done += static_cast<std::size_t>(put);
    }
}

// Reads what is there now, without waiting; false once the other end is closed.
bool drain(int fd, std::string& into)
{
    std::array<char, 65536> buffer{};
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got > 0) {
            into.append(buffer.data(), static_cast<std::size_t>(got));
            continue;
        }
        return got < 0 && (errno == EAGAIN || errno == EINTR);
    }
}

// Closes `fd` once the other end is closed, so that it is not watched any more.
void drain_until_closed(Descriptor& fd, std::string& into)
{
    if (fd.get() >= 0 && !drain(fd.get(), into)) {
        fd.reset();
    }
}

void set_non_blocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Starts the program with `in` and `out` as its standard input and output (-1: closed)
// and stderr on `err`.
pid_t start_program(int in, int out, int err)
{
    e2e::PreparedCommand program(e2e::program_under_test().launch());
    const pid_t child = ::fork();
    if (child == 0) {
        // Every descriptor of the test is close-on-exec; only these three are passed.
        if (in >= 0) {
            ::dup2(in, STDIN_FILENO);
        } else {
            ::close(STDIN_FILENO);
        }
        ::dup2(out, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        ::signal(SIGPIPE, SIG_DFL);
        program.exec();
    }
    return child;
}

RunResult run(const Case& c)
{
    RunResult result;
    const std::string input_path = temporary_path("input");
    const std::string output_path = temporary_path("output");

    Pipe input_pipe;
    Descriptor child_input;
    switch (c.input) {
    case Input::pipe:
    case Input::pipe_held_open:
    case Input::non_blocking_pipe:
        input_pipe = make_pipe();
        child_input = std::move(input_pipe.read_end);
        set_non_blocking(input_pipe.write_end.get());
        if (c.input == Input::non_blocking_pipe) {
            set_non_blocking(child_input.get());
        }
        break;
    case Input::socket: {
        std::array<int, 2> ends{};
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends.data()) != 0) {
            ADD_FAILURE() << "socketpair: " << std::strerror(errno);
        }
        child_input = Descriptor(ends[0]);
        input_pipe.write_end = Descriptor(ends[1]);
        set_non_blocking(input_pipe.write_end.get());
        break;
    }
    case Input::file:
        write_whole_file(input_path, c.input_bytes);
        child_input = Descriptor(::open(input_path.c_str(), O_RDONLY | O_CLOEXEC));
        break;
    case Input::null_device: child_input = Descriptor(::open("/dev/null", O_RDONLY | O_CLOEXEC)); break;
    case Input::directory: child_input = Descriptor(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC)); break;
    case Input::closed: break;
    }

    Pipe output_pipe;
    Descriptor child_output;
    switch (c.output) {
    case Output::pipe:
        output_pipe = make_pipe();
        child_output = std::move(output_pipe.write_end);
        set_non_blocking(output_pipe.read_end.get());
        break;
    case Output::file:
        child_output =
            Descriptor(::open(output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        break;
    case Output::full_device: child_output = Descriptor(::open("/dev/full", O_WRONLY | O_CLOEXEC)); break;
    case Output::closed_pipe:
        output_pipe = make_pipe();
        output_pipe.read_end.reset();  // nobody will ever read
        child_output = std::move(output_pipe.write_end);
        break;
    }

    Pipe error_pipe = make_pipe();
    set_non_blocking(error_pipe.read_end.get());

    // The next reader shares the program's open input: the same pipe, the same file position.
    Descriptor next_reader;
    if (c.left_over) {
        next_reader = Descriptor(::fcntl(child_input.get(), F_DUPFD_CLOEXEC, 0));
    }
    const pid_t child = start_program(child_input.get(), child_output.get(), error_pipe.write_end.get());
    child_input.reset();
    child_output.reset();
    error_pipe.write_end.reset();

    std::size_t input_sent = 0;
    const auto deadline = std::chrono::steady_clock::now() + kTimeBound;
    for (;;) {
        const bool input_due =
            c.input != Input::non_blocking_pipe || result.output.find(kPrompt) != std::string::npos;
        if (input_due && input_pipe.write_end.get() >= 0 && input_sent < c.input_bytes.size()) {
            const ssize_t put = ::write(input_pipe.write_end.get(), c.input_bytes.data() + input_sent,
                                        c.input_bytes.size() - input_sent);
            if (put > 0) {
                input_sent += static_cast<std::size_t>(put);
            } else if (put < 0 && errno != EAGAIN && errno != EINTR) {
                input_pipe.write_end.reset();  // the program stopped reading
            }
        }
        if (input_sent == c.input_bytes.size() && c.input != Input::pipe_held_open) {
            input_pipe.write_end.reset();
        }
        drain_until_closed(output_pipe.read_end, result.output);
        drain_until_closed(error_pipe.read_end, result.errors);

        int status = 0;
        if (::waitpid(child, &status, WNOHANG) == child) {
            drain_until_closed(output_pipe.read_end, result.output);
            drain_until_closed(error_pipe.read_end, result.errors);
            result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            result.timed_out = true;
            break;
        }
        std::vector<pollfd> watched;
        for (const Descriptor* from : {&output_pipe.read_end, &error_pipe.read_end}) {
            if (from->get() >= 0) {
                watched.push_back({from->get(), POLLIN, 0});
            }
        }
        if (input_pipe.write_end.get() >= 0 && input_sent < c.input_bytes.size()) {
            watched.push_back({input_pipe.write_end.get(), POLLOUT, 0});
        }
        ::poll(watched.data(), watched.size(), 20);
    }
    if (c.output == Output::file) {
        result.output = read_whole_file(output_path);
    }
    if (next_reader.get() >= 0) {
        // What the program left unread of a pipe is all there, in the pipe's buffer.
        if (input_pipe.write_end.get() >= 0 && input_sent < c.input_bytes.size()) {
            (void)!::write(input_pipe.write_end.get(), c.input_bytes.data() + input_sent,
                           c.input_bytes.size() - input_sent);
        }
        input_pipe.write_end.reset();
        set_non_blocking(next_reader.get());
        (void)drain(next_reader.get(), result.left_over);
    }
    ::unlink(input_path.c_str());
    ::unlink(output_path.c_str());
    return result;
}

const std::string kNotice = "Produit par :\r\nLe compilateur Tessaroline\r\n\r\nQuel est votre nom ? :\r\n";

std::string greeted(const std::string& shown_name) { return kNotice + "Bonjour, " + shown_name + " !\r\n"; }

// The greeting of a name too long for the exclamation mark to fit.
std::string greeted_cut(char repeated) { return kNotice + "Bonjour, " + std::string(246, repeated) + "\r\n"; }

std::string byte_range(int first, int last)
{
    std::string bytes;
    for (int b = first; b <= last; ++b) {
        if (b != '\r' && b != '\n' && b != 26) {
            bytes += static_cast<char>(b);
        }
    }
    return bytes;
}

const std::string kMegabyte(1 << 20, 'y');

// Error numbers: Linux's errno, and what the Windows build gets under Wine.
constexpr int kNoSpaceNative = 28;       // ENOSPC
constexpr int kNoSpaceWindows = 112;     // ERROR_DISK_FULL
constexpr int kBrokenPipeNative = 32;    // EPIPE
constexpr int kBrokenPipeWindows = 233;  // ERROR_PIPE_NOT_CONNECTED, as Wine reports it
constexpr int kDirectoryNative = 21;     // EISDIR
constexpr int kDirectoryWindows = 1;     // ERROR_INVALID_FUNCTION
constexpr int kClosedNative = 9;         // EBADF

// clang-format off
const std::vector<Case> kCases = {
    // Plain dialogues: the name line, however it ends and wherever it comes from.
    {"crlf_pipe_to_file", Input::pipe, "Ada\r\n", Output::file, greeted("Ada"), 0, 0},
    {"lf_pipe_to_pipe", Input::pipe, "Ada\n", Output::pipe, greeted("Ada"), 0, 0},
    {"file_with_more_lines", Input::file, "Ada\r\nBob\r\n", Output::pipe, greeted("Ada"), 0, 0},
    {"no_line_end", Input::pipe, "Ada", Output::pipe, greeted("Ada"), 0, 0},
    {"null_device", Input::null_device, "", Output::pipe, greeted(""), 0, 0},
    {"empty_pipe", Input::pipe, "", Output::file, greeted(""), 0, 0},
    // An empty non-blocking pipe is input still to come, not a failure.
    {"non_blocking_pipe", Input::non_blocking_pipe, "Ada\r\n", Output::pipe, greeted("Ada"), 0, std::nullopt},
    // What follows the line ends the wait although the pipe stays open.
    {"key_after_the_line", Input::pipe_held_open, "Ada\r\nk", Output::pipe, greeted("Ada"), 0, 0},
    // Bad input: too long, every byte value, a megabyte with and without a line end.
    {"longer_than_capacity", Input::pipe, std::string(300, 'x') + "\r\nBob\r\n", Output::pipe,
     greeted_cut('x'), 0, 0},
    {"low_bytes", Input::pipe, byte_range(0, 127) + "\r\n", Output::pipe,
     greeted(byte_range(0, 127)), 0, 0},
    {"high_bytes", Input::file, byte_range(128, 255) + "\n", Output::file,
     greeted(byte_range(128, 255)), 0, 0},
    {"megabyte_line_pipe", Input::pipe, kMegabyte + "\r\nBob\r\n", Output::pipe,
     greeted_cut('y'), 0, 0},
    {"megabyte_no_line_end_file", Input::file, kMegabyte, Output::file, greeted_cut('y'), 0, 0},
    // The program takes the name's line and one byte for the wait, and leaves the rest
    // to whatever reads the input next, as `(greeting; cat) < file` does.
    {"file_leaves_what_follows_the_key", Input::file, "Ada\nqls\n", Output::pipe, greeted("Ada"), 0, 0,
     "ls\n"},
    {"pipe_leaves_what_follows_the_key", Input::pipe, "Ada\r\nqls\r\n", Output::file, greeted("Ada"), 0, 0,
     "ls\r\n"},
    {"file_leaves_what_follows_a_megabyte_line", Input::file, kMegabyte + "\nqls\n", Output::pipe,
     greeted_cut('y'), 0, 0, "ls\n"},
    {"pipe_leaves_what_follows_a_megabyte_line", Input::pipe, kMegabyte + "\r\nqls\n", Output::pipe,
     greeted_cut('y'), 0, 0, "ls\n"},
    {"socket_leaves_what_follows_the_key", Input::socket, "Ada\nqls\n", Output::pipe, greeted("Ada"), 0, 0,
     "ls\n"},
    {"socket_leaves_what_follows_a_megabyte_line", Input::socket, kMegabyte + "\nqls\n", Output::pipe,
     greeted_cut('y'), 0, 0, "ls\n"},
    {"file_leaves_the_lines_after_the_key", Input::file, "Ada\rBob\nq\nls\n", Output::file, greeted("Ada"), 0, 0,
     "\nls\n"},
    // Failures: output that cannot be written, input that cannot be read.
    {"full_device", Input::file, "Ada\r\n", Output::full_device, "", kNoSpaceNative,
     kNoSpaceWindows},
    {"closed_pipe", Input::null_device, "", Output::closed_pipe, "", kBrokenPipeNative,
     kBrokenPipeWindows},
    {"unreadable_input", Input::directory, "", Output::pipe, kNotice, kDirectoryNative,
     kDirectoryWindows},
    {"no_standard_input", Input::closed, "", Output::file, kNotice, kClosedNative, std::nullopt},
};
// clang-format on

class StandardStreams : public ::testing::TestWithParam<Case> {};

TEST_P(StandardStreams, EndsWithTheExpectedBytesAndStatus)
{
    const Case& c = GetParam();
    const std::optional<int> expected_status =
        e2e::program_under_test().windows_build() ? c.windows_status : c.native_status;
    if (!expected_status) {
        GTEST_SKIP() << "does not apply to this build";
    }
    const RunResult result = run(c);
    ASSERT_FALSE(result.timed_out) << "did not end by itself; stderr: " << result.errors;
    ASSERT_GE(result.status, 0) << "ended by signal " << -result.status;
    EXPECT_EQ(result.status, *expected_status) << "stderr: " << result.errors;

    if (c.left_over) {
        EXPECT_EQ(result.left_over, *c.left_over);
    }

    const bool output_seen = c.output == Output::pipe || c.output == Output::file;
    if (!output_seen) {
        return;
    }
    ASSERT_GE(result.output.size(), c.expected.size()) << result.output;
    EXPECT_EQ(result.output.substr(0, c.expected.size()), c.expected);
    const std::string after = result.output.substr(c.expected.size());
    if (*expected_status == 0) {
        EXPECT_EQ(after, "");
    } else {
        // The report: the error, its address twice, the one calling frame, an empty line.
        const std::regex report("Runtime error " + std::to_string(*expected_status) +
                                " at \\$([0-9A-F]{16})\r\n  \\$\\1\r\n  \\$[0-9A-F]{16}\r\n\r\n");
        EXPECT_TRUE(std::regex_match(after, report)) << "after the dialogue: " << after;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, StandardStreams, ::testing::ValuesIn(kCases), testing_support::case_name);

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (const std::string error = e2e::take_program_arguments(argc, argv); !error.empty()) {
        std::fprintf(stderr, "%s: %s\nusage: %s [GoogleTest flags] %s\n", argv[0], error.c_str(), argv[0],
                     e2e::kProgramArguments.data());
        return 2;
    }
    // Run with no standard input, a new pipe could become descriptor 0 and be
    // overwritten when the child's streams are set up.
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) == -1) {
            ::open("/dev/null", O_RDWR);
        }
    }
    std::signal(SIGPIPE, SIG_IGN);  // a program that stops reading must not end the test
    return RUN_ALL_TESTS();
}
