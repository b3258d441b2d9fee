#include "greeting_dialogue.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "conlib/screen_session.hpp"
#include "failure_report/run_error.hpp"
#include "key_script.hpp"
#include "memory_console.hpp"
#include "open_console.hpp"
#include "operations/console_operations.hpp"
#include "printers.hpp"

namespace {

using conlib::Coord;
using testing_support::MemoryConsole;
using testing_support::PrintTo;
using testing_support::operator+;
namespace keys = testing_support;
namespace vk = conlib::vk;

// Cycles through a to z, so a shorter name is the start of a longer one: the length table uses
// name_of_length(246) as the cut form of a 254 character name.
std::string name_of_length(std::size_t n)
{
    std::string name;
    for (std::size_t i = 0; i < n; ++i) {
        name.push_back(static_cast<char>('a' + i % 26));
    }
    return name;
}

// Ends a run whose final wait would never end.
void guard_against_hang(MemoryConsole& console, int looks_left = 100000)
{
    // Each time the queue runs dry the handler installs its successor with one look fewer, and the
    // one that holds 0 throws.
    console.on_empty_queue([looks_left](MemoryConsole& again) {
        if (looks_left == 0) {
            throw std::runtime_error("the final wait never ended");
        }
        guard_against_hang(again, looks_left - 1);
    });
}

void run_dialogue(MemoryConsole& console)
{
    const testing_support::OpenConsole open(std::make_unique<conlib::ScreenSession>(console));
    greeting_dialogue();
}

// Runs the dialogue with `before_wait` queued; once the queue runs dry (the dialogue
// is waiting), a press of Q arrives. Tells whether that press was needed.
bool run_until_q(MemoryConsole& console, const keys::Events& before_wait)
{
    bool q_needed = false;
    console.push(before_wait);
    // Writing to q_needed by reference works because the dialogue runs to its end inside this
    // function. With the guard installed after Q, a wait that ignores Q ends in an exception.
    console.on_empty_queue([&q_needed](MemoryConsole& again) {
        q_needed = true;
        again.push(keys::typed("q"));
        guard_against_hang(again);
    });
    run_dialogue(console);
    return q_needed;
}

class Dialogue : public testing::Test {
protected:
    MemoryConsole console;
};

TEST_F(Dialogue, ShowsTheNoticeThePromptTheNameAndTheGreeting)
{
    const std::string earlier = "C:\\>greeting";
    // Row 0 holds earlier text and the cursor starts on row 1, so the dialogue's rows sit one
    // lower here than in the other tests.
    ASSERT_EQ(
        console.draw_cells(
            {0, 0}, std::span(reinterpret_cast<const std::uint8_t*>(earlier.data()), earlier.size()), 0x07),
        0);
    ASSERT_EQ(console.set_cursor({0, 1}), 0);

    const bool q_needed =
        run_until_q(console, keys::typed("Jean") + keys::enter() + keys::lone(vk::shift) +
                                 keys::lone(vk::control) + keys::lone(vk::menu) + keys::lone(vk::capital) +
                                 keys::lone(vk::num_lock) + keys::lone(vk::scroll));

    EXPECT_TRUE(q_needed) << "the Enter release or a lone modifier ended the wait";
    // clang-format off
    const std::vector<std::string> expected{
        "C:\\>greeting",   "Produit par :", "Le compilateur Tessaroline",
        "",                 "Quel est votre nom ? :", "Jean",
        "Bonjour, Jean !",  "",               ""};
    // clang-format on
    std::vector<std::string> shown;
    for (int y = 0; y < static_cast<int>(expected.size()); ++y) {
        shown.push_back(console.row(y));
    }
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(console.cursor(), (Coord{0, 7}));
    EXPECT_EQ(console.output_code_page(), 437u);
    // The press that ended the wait was taken from the queue; its release stays.
    ASSERT_EQ(console.queued_events(), 1u);
    std::optional<conlib::InputEvent> left;
    ASSERT_EQ(console.next_event(left), 0);
    EXPECT_FALSE(left->key.key_down);
    EXPECT_EQ(left->key.character, 'q');
}

TEST_F(Dialogue, AnEmptyNameGivesTwoSpacesBeforeTheExclamationMark)
{
    (void)run_until_q(console, keys::enter());
    EXPECT_EQ(console.row(4), "");
    EXPECT_EQ(console.text_at({0, 5}, 12), "Bonjour,  ! ");
    EXPECT_EQ(console.cursor(), (Coord{0, 6}));
}

TEST_F(Dialogue, AGreetingAsWideAsTheWindowLeavesOneEmptyRowBelowIt)
{
    // The 9 characters of "Bonjour, ", 69 of name and 2 of " !" make 80, the full window width.
    // The cursor has then already wrapped to row 6, and the line end moves it on to row 7.
    const std::string name = name_of_length(69);
    (void)run_until_q(console, keys::typed(name) + keys::enter());
    EXPECT_EQ(console.row(5), "Bonjour, " + name + " !");
    EXPECT_EQ(console.row(6), "");
    EXPECT_EQ(console.cursor(), (Coord{0, 7}));
}

struct LengthCase {
    std::size_t name_length;
    std::string greeting;
};

void PrintTo(const LengthCase& c, std::ostream* os) { *os << "name of " << c.name_length; }

class GreetingLength : public testing::TestWithParam<LengthCase> {};

// On a window wider than any greeting, the greeting is the run of cells drawn on
// its row (a trailing space shows as a drawn cell).
TEST_P(GreetingLength, FollowsTheLengthRule)
{
    // The greeting stops at 255 characters, so 300 columns keep it on row 5 without wrapping. The
    // window's edges are inclusive, hence 299 and 19.
    MemoryConsole console(
        MemoryConsole::Setup{.buffer_width = 300, .buffer_height = 20, .window = {0, 0, 299, 19}});
    (void)run_until_q(console, keys::typed(name_of_length(GetParam().name_length)) + keys::enter());
    std::string drawn;
    for (int x = 0; x < 300 && console.cell({x, 5}).code_page != 0; ++x) {
        drawn.push_back(static_cast<char>(console.cell({x, 5}).character));
    }
    EXPECT_EQ(drawn, GetParam().greeting);
    EXPECT_EQ(console.cursor(), (Coord{0, 6}));
}

// The whole greeting is cut at 255 characters. After the 9 of "Bonjour, ", a name of 244 leaves
// room for both characters of " !", 245 for the space alone, 246 for neither, and a name of 254
// loses its last 8 characters.
INSTANTIATE_TEST_SUITE_P(Dialogue, GreetingLength,
                         testing::Values(LengthCase{0, "Bonjour,  !"}, LengthCase{1, "Bonjour, a !"},
                                         LengthCase{244, "Bonjour, " + name_of_length(244) + " !"},
                                         LengthCase{245, "Bonjour, " + name_of_length(245) + " "},
                                         LengthCase{246, "Bonjour, " + name_of_length(246)},
                                         LengthCase{254, "Bonjour, " + name_of_length(246)}),
                         testing_support::case_name);

// What, queued after the name, ends the final wait at once. The key test's own table
// (key_input_test.cpp) has every kind of record; these show the dialogue asking it
// again and again after the name, past the Enter's release.
struct WaitCase {
    const char* name;
    keys::Events name_end_and_after;  // from the Enter that ends the name on
    bool ends_wait;
    std::size_t left_in_queue;  // when it ends the wait
};

const conlib::InputEvent kEnterDown = keys::enter()[0];
const conlib::InputEvent kEnterUp = keys::enter()[1];

const WaitCase kWaitCases[] = {
    {"enter_release_alone", {kEnterDown, kEnterUp}, false, 0},
    {"lone_modifiers",
     keys::Events{kEnterDown, kEnterUp} + keys::lone(vk::shift) + keys::lone(vk::control) +
         keys::lone(vk::menu),
     false, 0},
    {"alt_code_before_alt_release",
     keys::Events{kEnterDown, kEnterUp} + keys::without_last(keys::alt_keypad("65")), false, 0},
    // Pressed while the greeting is written, or before.
    {"letter", keys::Events{kEnterDown, kEnterUp} + keys::typed("x"), true, 1},
    {"alt_code", keys::Events{kEnterDown, kEnterUp} + keys::alt_keypad("65"), true, 0},
    // Enter held: its repeat is a press.
    {"enter_held", {kEnterDown, kEnterDown, kEnterUp}, true, 1},
    // A console host that merges a held key's repeats gives one record with a count:
    // the first Enter ends the name, the second is a press the wait finds at once.
    {"enter_held_merged_into_one_record", {keys::repeated(kEnterDown, 3), kEnterUp}, true, 1},
};

// Takes WithParamInterface rather than TestWithParam because Dialogue already derives from
// testing::Test, and a second Test base would be ambiguous.
class FinalWait : public Dialogue, public testing::WithParamInterface<WaitCase> {};

TEST_P(FinalWait, EndsOnlyOnAQualifyingPress)
{
    const WaitCase& c = GetParam();
    const bool q_needed = run_until_q(console, keys::typed("Jo") + c.name_end_and_after);
    EXPECT_EQ(q_needed, !c.ends_wait);
    if (c.ends_wait) {
        EXPECT_EQ(console.queued_events(), c.left_in_queue);
    }
    EXPECT_EQ(console.row(5), "Bonjour, Jo !");
}

INSTANTIATE_TEST_SUITE_P(Dialogue, FinalWait, testing::ValuesIn(kWaitCases), testing_support::case_name);

// --- The whole run in a child process: exit status and the failure report. ---

enum class StandardOutput { pipe, closed, full };

struct ChildEnd {
    int exit_status = -1;  // -1 when the child did not exit by itself
    std::string output;
};

// A screen session whose skip of the rest of the line fails, as a stream's does when a
// read fails in a long line's tail. The dialogue must end at once: anything shown
// after the failed skip (the greeting) ends the child with kShownAfterTheSkip.
constexpr int kShownAfterTheSkip = 98;

class SkipFailingSession final : public conlib::Session {
public:
    SkipFailingSession(std::unique_ptr<MemoryConsole> console, conlib::IoError error)
        : screen_(std::move(console)), error_(error)
    {
    }
    conlib::IoError write(std::span<const std::uint8_t> bytes) override
    {
        if (skipped_) {
            std::_Exit(kShownAfterTheSkip);
        }
        return screen_.write(bytes);
    }
    conlib::IoError read_line(std::vector<std::uint8_t>& line) override { return screen_.read_line(line); }
    conlib::IoError skip_rest_of_line() override
    {
        skipped_ = true;
        return error_;
    }
    bool key_waiting() override { return screen_.key_waiting(); }

private:
    conlib::ScreenSession screen_;
    conlib::IoError error_;
    bool skipped_ = false;
};

// The run in a child process, on a memory console that `arrange` sets up; with
// `skip_error`, the skip after the name fails with it.
ChildEnd run_in_child(const std::function<void(MemoryConsole&)>& arrange,
                      StandardOutput standard_output = StandardOutput::pipe, conlib::IoError skip_error = 0)
{
    int fds[2];
    if (pipe(fds) != 0) {
        throw std::runtime_error("pipe");
    }
    std::cout.flush();
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) {
        throw std::runtime_error("fork");
    }
    if (child == 0) {
        alarm(60);  // a hung child ends rather than the test
        close(fds[0]);
        if (standard_output == StandardOutput::pipe) {
            dup2(fds[1], STDOUT_FILENO);
        } else if (standard_output == StandardOutput::full) {
            const int full = open("/dev/full", O_WRONLY);
            dup2(full, STDOUT_FILENO);
            close(full);
        } else {
            close(STDOUT_FILENO);
        }
        close(fds[1]);
        try {
            auto console = std::make_unique<MemoryConsole>();
            console->push(keys::typed("Jean") + keys::enter() + keys::typed("q"));
            arrange(*console);
            {
                // As the program runs it: the report names the dialogue's caller.
                failure_report::CallStack calls;
                const failure_report::CurrentCallStack current_calls(calls);
                std::unique_ptr<conlib::Session> session =
                    skip_error != 0 ? std::unique_ptr<conlib::Session>(std::make_unique<SkipFailingSession>(
                                          std::move(console), skip_error))
                                    : std::make_unique<conlib::ScreenSession>(std::move(console));
                const testing_support::OpenConsole open(std::move(session));
                greeting_dialogue();
            }
            std::exit(0);
        } catch (...) {
            std::_Exit(99);
        }
    }
    close(fds[1]);
    ChildEnd end;
    char buffer[512];
    for (;;) {
        const ssize_t got = read(fds[0], buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        end.output.append(buffer, static_cast<std::size_t>(got));
    }
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFEXITED(status)) {
        end.exit_status = WEXITSTATUS(status);
    }
    return end;
}

struct Report {
    bool well_formed = false;
    std::string code;
    std::string error_address;
    std::string frame_address;
};

Report parse_report(const std::string& output)
{
    // Matches only when the output is the report and nothing else: the code with an address, the
    // same address again, the frame address and an empty line, each ended by CR LF. Addresses are
    // 16 uppercase hex digits.
    static const std::regex form("Runtime error ([0-9]+) at \\$([0-9A-F]{16})\r\n"
                                 "  \\$([0-9A-F]{16})\r\n"
                                 "  \\$([0-9A-F]{16})\r\n"
                                 "\r\n");
    std::smatch match;
    Report report;
    if (std::regex_match(output, match, form) && match[2] == match[3]) {
        report = {true, match[1], match[2], match[4]};
    }
    return report;
}

bool inside_the_dialogue(const std::string& hex_address)
{
    // The child's addresses can be compared with one taken here because fork keeps the memory
    // layout. Inside means past the entry point and less than 0x4000 (16384) bytes from it.
    const auto address = std::stoull(hex_address, nullptr, 16);
    const auto start = reinterpret_cast<std::uintptr_t>(&greeting_dialogue);
    return address > start && address < start + 0x4000;
}

TEST(DialogueProcess, ANormalRunEndsWithStatusZeroAndWritesNothing)
{
    const ChildEnd end = run_in_child([](MemoryConsole&) {});
    EXPECT_EQ(end.exit_status, 0);
    EXPECT_EQ(end.output, "");
}

struct FailurePoint {
    const char* name;
    const char* step;  // failures at the same step share their address
    std::function<void(MemoryConsole&)> arrange;
    conlib::IoError skip_error = 0;
};

TEST(DialogueProcess, AFailedOperationEndsWithTheReportAndTheErrorNumber)
{
    using Op = MemoryConsole::Operation;
    const FailurePoint points[] = {
        {"first_write_drawing", "first line", [](MemoryConsole& c) { c.fail(Op::draw_cells, 5); }},
        {"first_write_cursor", "first line", [](MemoryConsole& c) { c.fail(Op::set_cursor, 5); }},
        {"first_write_code_page", "first line",
         [](MemoryConsole& c) { c.fail(Op::set_output_code_page, 5); }},
        {"second_line", "second line", [](MemoryConsole& c) { c.fail_drawing_on_row(1, 5); }},
        {"prompt", "prompt", [](MemoryConsole& c) { c.fail_drawing_on_row(3, 5); }},
        {"line_entry_keys", "line entry", [](MemoryConsole& c) { c.fail(Op::next_event, 5); }},
        {"line_entry_echo", "line entry", [](MemoryConsole& c) { c.fail_drawing_on_row(4, 5); }},
        {"line_skip", "line skip", [](MemoryConsole&) {}, 5},
        {"greeting", "greeting", [](MemoryConsole& c) { c.fail_drawing_on_row(5, 5); }},
    };
    std::map<std::string, std::string> address_of_step;
    std::set<std::string> frames;
    for (const FailurePoint& point : points) {
        SCOPED_TRACE(point.name);
        const ChildEnd end = run_in_child(point.arrange, StandardOutput::pipe, point.skip_error);
        EXPECT_EQ(end.exit_status, 5);
        const Report report = parse_report(end.output);
        ASSERT_TRUE(report.well_formed) << "output: " << testing::PrintToString(end.output);
        EXPECT_EQ(report.code, "5");
        EXPECT_NE(report.frame_address, report.error_address);
        EXPECT_TRUE(inside_the_dialogue(report.error_address)) << report.error_address;
        EXPECT_FALSE(inside_the_dialogue(report.frame_address)) << report.frame_address;
        const auto [known, added] = address_of_step.emplace(point.step, report.error_address);
        EXPECT_EQ(known->second, report.error_address) << "two addresses for one step";
        frames.insert(report.frame_address);
    }
    std::set<std::string> distinct;
    for (const auto& [step, address] : address_of_step) {
        distinct.insert(address);
    }
    EXPECT_EQ(distinct.size(), address_of_step.size()) << "two steps share an address";
    EXPECT_EQ(frames.size(), 1u) << "the frame line differs between failures";
}

struct StatusCase {
    conlib::IoError error;
    int exit_status;
};

void PrintTo(const StatusCase& c, std::ostream* os) { *os << "error " << c.error; }

class ExitStatus : public testing::TestWithParam<StatusCase> {};

TEST_P(ExitStatus, IsTheErrorNumberAsFarAsTheSystemKeepsIt)
{
    const StatusCase c = GetParam();
    const ChildEnd end = run_in_child(
        [&c](MemoryConsole& console) { console.fail(MemoryConsole::Operation::draw_cells, c.error); });
    EXPECT_EQ(end.exit_status, c.exit_status);
    const Report report = parse_report(end.output);
    ASSERT_TRUE(report.well_formed) << testing::PrintToString(end.output);
    EXPECT_EQ(report.code, std::to_string(c.error));
}

// The system keeps the low 8 bits of a status: 1000 is 3 * 256 + 232, hence 232, and 65535 gives
// 255. 256 would give 0 and look like success, so 255 is expected for it.
INSTANTIATE_TEST_SUITE_P(DialogueProcess, ExitStatus,
                         testing::Values(StatusCase{1, 1}, StatusCase{255, 255}, StatusCase{256, 255},
                                         StatusCase{1000, 232}, StatusCase{65535, 255}),
                         testing_support::case_name);

TEST(DialogueProcess, AFailureWhileReportingKeepsTheStatus)
{
    const auto failing = [](MemoryConsole& console) {
        console.fail(MemoryConsole::Operation::draw_cells, 5);
    };
    // The report cannot be written in either case, so only the status is compared.
    EXPECT_EQ(run_in_child(failing, StandardOutput::closed).exit_status, 5);
    EXPECT_EQ(run_in_child(failing, StandardOutput::full).exit_status, 5);
}

}  // namespace
