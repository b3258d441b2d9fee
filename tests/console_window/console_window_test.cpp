// The Windows program in Wine's own console window, as a person at a Windows console
// meets it: a buffer taller than its window, output of earlier commands above, keys
// typed as X key events that the console turns into key records (Alt with keypad
// digits included), and another program on the same console. What the console holds
// is read back by console_peer (console_window.hpp); every window is a test's own.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "console_window.hpp"
#include "printers.hpp"

namespace console_window {
namespace {

using testing_support::PrintTo;
using Rows = std::vector<std::string>;

const Rows kNotice = {"Produit par :", "Le compilateur Tessaroline", "", "Quel est votre nom ? :"};
constexpr int kEntryRow = 4;  // the name's row when the dialogue starts at the window's top
constexpr unsigned kAnsiCodePage = 1252;
constexpr unsigned kVirtualKeyX = 0x58;

// The lines of a batch that fill the 25-row window before the program starts: the
// window then shows rows 6 to 30 of the buffer, and the program starts on row 30.
const std::vector<std::string> kThirtyLines = {"for /l %%i in (1,1,30) do echo line %%i"};

Rows operator+(Rows first, const Rows& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

Rows listed_lines(int first, int last)
{
    Rows lines;
    for (int number = first; number <= last; ++number) {
        lines.push_back("line " + std::to_string(number));
    }
    return lines;
}

std::string listing(const Rows& rows)
{
    std::string text;
    for (const std::string& row : rows) {
        text += "  |" + row + "|\n";
    }
    return text;
}

bool key_records_are(const Snapshot& snapshot, const std::vector<std::pair<unsigned, bool>>& expected)
{
    std::vector<std::pair<unsigned, bool>> keys;
    for (const InputRecord& record : snapshot.records) {
        if (record.key) {
            keys.emplace_back(record.virtual_key, record.down);
        }
    }
    return keys == expected;
}

// Each check of a window reads the console until it holds, and else fails with what
// the console showed last.
class InAConsoleWindow : public testing::Test {
protected:
    void open(const WindowOptions& options = {})
    {
        window_ = std::make_unique<ConsoleWindow>(options);
        keys_ = &window_->keys();
    }

    Snapshot expect(const std::function<bool(const Snapshot&)>& condition, const std::string& what)
    {
        const std::optional<Snapshot> seen = window_->wait_for(condition);
        if (!seen) {
            throw std::runtime_error("never seen: " + what + "\n" + window_->last_seen());
        }
        return *seen;
    }

    // The console draws a line before the cursor goes below it: a check of both waits for both.
    Snapshot expect_rows(int first, const Rows& rows, std::optional<Position> cursor = std::nullopt)
    {
        return expect(
            [&](const Snapshot& s) {
                return s.rows_between(first, first + static_cast<int>(rows.size()) - 1) == rows &&
                       (!cursor || s.cursor == *cursor);
            },
            "from row " + std::to_string(first) + ":\n" + listing(rows) +
                (cursor ? "with the cursor at " + testing::PrintToString(*cursor) : ""));
    }

    static Snapshot require(const std::optional<Snapshot>& snapshot, const std::string& what,
                            ConsoleWindow& window)
    {
        if (!snapshot) {
            throw std::runtime_error("console_peer wrote no " + what + "\n" + window.last_seen());
        }
        return *snapshot;
    }

    // Alt held, the keypad keys typed, Alt released: with NumLock off, xdotool turns
    // NumLock on around each digit key it names as KP_0..KP_9, so both the digit keys
    // and the navigation keys that share their places (KP_End...) compose.
    void alt_code(const std::vector<std::string>& keypad_keys) const
    {
        keys_->hold("Alt_L");
        keys_->press(keypad_keys);
        keys_->release("Alt_L");
    }

    // Once the greeting shows on `rows` from `first` on: the output code page is cmd's
    // again, a letter ends the wait, and its release stays queued for cmd, which gets
    // nothing else of it: the line typed next reaches cmd whole.
    void end_the_wait(int first, const Rows& rows)
    {
        const int below = first + static_cast<int>(rows.size());
        expect_rows(first, rows, Position{0, below});
        expect([](const Snapshot& s) { return s.output_code_page == kCmdCodePage; },
               "cmd's output code page back after the greeting");

        // Held still while the letter goes in, so that its release is queued behind it.
        window_->stop_program();
        keys_->press({"x"});
        expect(
            [](const Snapshot& s) {
                return key_records_are(s, {{kVirtualKeyX, true}, {kVirtualKeyX, false}});
            },
            "the letter's press and release queued");
        window_->continue_program();

        const Snapshot after = require(window_->after_program(), "dump after the program", *window_);
        EXPECT_EQ(after.rows_between(first, below), rows + Rows{"status 0"}) << after.describe();
        EXPECT_EQ(after.output_code_page, kCmdCodePage) << after.describe();
        EXPECT_EQ(after.input_code_page, kCmdCodePage) << after.describe();
        EXPECT_TRUE(key_records_are(after, {{kVirtualKeyX, false}})) << after.describe();

        keys_->type("zed");
        keys_->press({"Return"});
        const Snapshot end = require(window_->at_the_end(), "dump at the end", *window_);
        EXPECT_EQ(end.rows_between(below + 1, below + 2), (Rows{"zed", "after [zed]"})) << end.describe();
    }

    std::unique_ptr<ConsoleWindow> window_;
    const real::XDisplay* keys_ = nullptr;
};

// The line entry at a window of 80x25 in a buffer of 80x150, the dialogue at the
// window's top: the keys as real key events, then Enter, and the greeting.
struct EntryStep {
    enum class Kind { type, keys, alt_code, shows };
    Kind kind;
    std::vector<std::string> words;
};
EntryStep type(const std::string& text) { return {EntryStep::Kind::type, {text}}; }
EntryStep keys(const std::vector<std::string>& names) { return {EntryStep::Kind::keys, names}; }
EntryStep alt_code(const std::vector<std::string>& keypad_keys)
{
    return {EntryStep::Kind::alt_code, keypad_keys};
}
// The rows from the name's first on, while the line is typed.
EntryStep shows(const Rows& rows) { return {EntryStep::Kind::shows, rows}; }

struct EntryCase {
    const char* name;
    std::vector<EntryStep> steps;
    Rows end;  // from the name's first row on, once the greeting shows
};

const std::string k250 = std::string(250, 'a');

// clang-format off
const std::vector<EntryCase> kEntryCases = {
    {"PlainName", {type("Ada"), shows({"Ada"}), keys({"Return"})}, {"Ada", "Bonjour, Ada !"}},

    // Esc erases all; Home and Left move back and typing replaces; End and Right move
    // forward; Backspace erases only at the end; Delete does nothing.
    {"EditingKeys",
     {type("Bob"), shows({"Bob"}), keys({"Escape"}), shows({""}), type("Xdz"), keys({"Home"}), type("A"),
      shows({"Adz"}), keys({"End", "BackSpace"}), type("e"), keys({"Left"}), type("a"), shows({"Ada"}),
      keys({"Left", "BackSpace", "Delete", "Right"}), type("m"), keys({"Return"})},
     {"Adam", "Bonjour, Adam !"}},

    // Ctrl+S and Ctrl+Y are Backspace and Esc; Ctrl+Z, F1 and Shift+Tab do nothing;
    // Tab is a character, drawn as its glyph; the keypad's "/" types "/"; Shift+Home
    // moves to the start.
    {"ControlAndKeypadKeys",
     {type("abc"), keys({"ctrl+s"}), shows({"ab"}), keys({"ctrl+y"}), shows({""}), type("x"),
      keys({"ctrl+z", "F1", "shift+Tab", "Tab", "KP_Divide"}), shows({"x\u25cb/"}), keys({"shift+Home"}), type("y"),
      keys({"KP_Enter"})},
     {"y\u25cb/", "Bonjour, y\u25cb/ !"}},

    // 254 characters at most: the next ones are dropped, and moving back then typing
    // still replaces. The greeting keeps 246 of them and loses its end.
    {"TheLimitOf254",
     {type(k250 + "bcdefghij"), shows({std::string(80, 'a'), std::string(80, 'a'), std::string(80, 'a'),
                                      std::string(10, 'a') + "bcde"}),
      keys({"Left"}), type("Z"), keys({"Return"})},
     {std::string(80, 'a'), std::string(80, 'a'), std::string(80, 'a'), std::string(10, 'a') + "bcdZ",
      "Bonjour, " + std::string(71, 'a'), std::string(80, 'a'), std::string(80, 'a'), std::string(15, 'a')}},

    // A code typed with Alt held on the keypad, taken modulo 256 and read as
    // Windows-1252 (a leading 0 changes nothing); the navigation keys in the keypad's
    // places count as its digits; a control code shows as its glyph, 0 types nothing,
    // 8 erases and 13 ends the line.
    {"AltKeypadCodes",
     {alt_code({"KP_6", "KP_5"}), shows({"A"}), alt_code({"KP_0", "KP_2", "KP_3", "KP_3"}), shows({"A\u00e9"}),
      alt_code({"KP_3", "KP_2", "KP_1"}), alt_code({"KP_1"}), alt_code({"KP_0"}), shows({"A\u00e9A\u263a"}),
      alt_code({"KP_Home", "KP_Insert"}), shows({"A\u00e9A\u263aF"}), alt_code({"KP_8"}), shows({"A\u00e9A\u263a"}),
      alt_code({"KP_1", "KP_3"})},
     {"A\u00e9A\u263a", "Bonjour, A\u00e9A\u263a !"}},
};
// clang-format on

class EntryInAConsoleWindow : public InAConsoleWindow, public testing::WithParamInterface<EntryCase> {};

TEST_P(EntryInAConsoleWindow, TypedWithRealKeys)
{
    open();
    const Snapshot prompt = expect_rows(0, kNotice + Rows{""}, Position{0, kEntryRow});
    EXPECT_EQ(prompt.window, (Rectangle{0, 0, 79, 24})) << prompt.describe();

    for (const EntryStep& step : GetParam().steps) {
        switch (step.kind) {
        case EntryStep::Kind::type: keys_->type(step.words[0]); break;
        case EntryStep::Kind::keys: keys_->press(step.words); break;
        case EntryStep::Kind::alt_code: alt_code(step.words); break;
        case EntryStep::Kind::shows: {
            const Snapshot typing = expect_rows(kEntryRow, step.words);
            EXPECT_EQ(typing.output_code_page, kAnsiCodePage) << typing.describe();
            EXPECT_EQ(typing.input_code_page, kCmdCodePage) << typing.describe();
            break;
        }
        }
    }
    const Snapshot greeted = expect_rows(kEntryRow, GetParam().end);
    EXPECT_EQ(greeted.rows_between(0, kEntryRow - 1), kNotice) << greeted.describe();
    EXPECT_EQ(greeted.window, (Rectangle{0, 0, 79, 24})) << greeted.describe();
    end_the_wait(kEntryRow, GetParam().end);
}

INSTANTIATE_TEST_SUITE_P(Windows, EntryInAConsoleWindow, testing::ValuesIn(kEntryCases),
                         testing_support::CaseName());

// The window shows rows 6 to 30 of a taller buffer: each scroll moves the window's rows
// only. Its top row is lost, the rows above it stay as they were (nothing goes to the
// scroll-back), the rows below stay blank, and the window itself does not move.
TEST_F(InAConsoleWindow, ScrollMovesOnlyTheWindowsRows)
{
    open({.batch_lines = kThirtyLines});
    const Snapshot prompt = expect_rows(26, kNotice + Rows{""}, Position{0, 30});
    EXPECT_EQ(prompt.rows_between(0, 25), listed_lines(1, 6) + listed_lines(11, 30)) << prompt.describe();
    EXPECT_EQ(prompt.window, (Rectangle{0, 6, 79, 30})) << prompt.describe();

    keys_->type("Ada");
    keys_->press({"Return"});
    const Snapshot greeted = expect_rows(24, kNotice + Rows{"Ada", "Bonjour, Ada !", ""});
    EXPECT_EQ(greeted.rows_between(0, 23), listed_lines(1, 6) + listed_lines(13, 30)) << greeted.describe();
    EXPECT_EQ(greeted.rows_between(31, 149), Rows(119, "")) << greeted.describe();
    EXPECT_EQ(greeted.window, (Rectangle{0, 6, 79, 30})) << greeted.describe();
    end_the_wait(28, {"Ada", "Bonjour, Ada !"});
}

// After `color 1e` every cell is yellow on blue; console_peer then paints them all
// green (2a) before the program starts, and the program still draws, and fills the row
// that a scroll frees, in the colour the console had at its start. Rows that a scroll
// moves keep their colours; rows outside the window keep theirs.
TEST_F(InAConsoleWindow, StartUpColourForTextAndScrollFill)
{
    open({.batch_lines = kThirtyLines + Rows{"color 1e", "{peer} paint 0 0 12000 2a"}});
    const std::string green = cells(0x2a, 80);
    const std::string yellow = cells(0x1e, 80);
    const Snapshot prompt = expect_rows(26, kNotice + Rows{""});
    EXPECT_EQ(prompt.attribute, 0x1eU) << prompt.describe();
    EXPECT_EQ(prompt.attributes[0], green) << prompt.describe();
    EXPECT_EQ(prompt.attributes[25], green) << prompt.describe();
    // "Produit par :" was drawn on a green row, which then went up.
    EXPECT_EQ(prompt.attributes[26], cells(0x1e, 13) + " " + cells(0x2a, 67)) << prompt.describe();
    for (int y = 27; y <= 30; ++y) {
        EXPECT_EQ(prompt.attributes[static_cast<std::size_t>(y)], yellow) << "row " << y << "\n"
                                                                          << prompt.describe();
    }
    EXPECT_EQ(prompt.attributes[31], green) << prompt.describe();
    EXPECT_EQ(prompt.attributes[149], green) << prompt.describe();

    keys_->type("Ada");
    keys_->press({"Return"});
    const Snapshot greeted = expect_rows(28, {"Ada", "Bonjour, Ada !", ""});
    for (int y = 0; y <= 23; ++y) {
        EXPECT_EQ(greeted.attributes[static_cast<std::size_t>(y)], green) << "row " << y << "\n"
                                                                          << greeted.describe();
    }
    EXPECT_EQ(greeted.attributes[24], cells(0x1e, 13) + " " + cells(0x2a, 67)) << greeted.describe();
    for (int y = 25; y <= 30; ++y) {
        EXPECT_EQ(greeted.attributes[static_cast<std::size_t>(y)], yellow) << "row " << y << "\n"
                                                                           << greeted.describe();
    }
    EXPECT_EQ(greeted.attributes[31], green) << greeted.describe();
    end_the_wait(28, {"Ada", "Bonjour, Ada !"});
}

// A window 20 columns wide: the text wraps right after the last column is written, so
// a line exactly as wide as the window leaves an empty row below it at its line end.
struct NarrowCase {
    const char* name;
    std::string typed;
    Position cursor_after_typing;
    Rows end;  // from the name's first row on
};

// clang-format off
const std::vector<NarrowCase> kNarrowCases = {
    {"NameAsWideAsTheWindow", "Abcdefghijklmnopqrst", {0, 7},
     {"Abcdefghijklmnopqrst", "", "Bonjour, Abcdefghijk", "lmnopqrst !"}},
    {"GreetingAsWideAsTheWindow", "Alexandra", {9, 6}, {"Alexandra", "Bonjour, Alexandra !", ""}},
};
// clang-format on

class NarrowConsoleWindow : public InAConsoleWindow, public testing::WithParamInterface<NarrowCase> {};

TEST_P(NarrowConsoleWindow, WrapsAfterTheLastColumn)
{
    open({.window_columns = 20, .buffer_columns = 20});
    const Rows notice = {"Produit par :", "Le compilateur Tessa", "roline", "", "Quel est votre nom ?", " :"};
    const Snapshot prompt = expect_rows(0, notice + Rows{""});
    EXPECT_EQ(prompt.window, (Rectangle{0, 0, 19, 24})) << prompt.describe();
    EXPECT_EQ(prompt.width, 20) << prompt.describe();

    keys_->type(GetParam().typed);
    expect_rows(6, {GetParam().typed}, GetParam().cursor_after_typing);
    keys_->press({"Return"});
    end_the_wait(6, GetParam().end);
}

INSTANTIATE_TEST_SUITE_P(Windows, NarrowConsoleWindow, testing::ValuesIn(kNarrowCases),
                         testing_support::CaseName());

// A window 20 columns wide on a buffer of 80: the text wraps at the window's edge, and
// the scrolls move and fill the window's columns only, not the rest of their rows.
TEST_F(InAConsoleWindow, NarrowWindowOnAWiderBuffer)
{
    open({.window_columns = 20,
          .batch_lines = kThirtyLines + Rows{"{peer} write 30 2 above", "{peer} write 30 10 beside",
                                             "{peer} write 25 26 right"}});
    const Rows notice = {"Produit par :", "Le compilateur Tessa", "roline", "", "Quel est votre nom ?", " :"};
    const Snapshot prompt = expect_rows(27, {"", "Quel est votre nom ?", " :", ""});
    EXPECT_EQ(prompt.rows_between(23, 26), (Rows{"line 30", "Produit par :", "Le compilateur Tessa",
                                                 "roline" + std::string(19, ' ') + "right"}))
        << prompt.describe();
    EXPECT_EQ(prompt.window, (Rectangle{0, 6, 19, 30})) << prompt.describe();

    keys_->type("Alexandra");
    keys_->press({"Return"});
    const Rows greeted_rows = {"Alexandra", "Bonjour, Alexandra !", ""};
    const Snapshot greeted = expect_rows(27, greeted_rows);
    Rows above_and_moved = listed_lines(1, 6) + listed_lines(16, 30) + notice;
    above_and_moved[2] += std::string(24, ' ') + "above";
    above_and_moved[10] += std::string(23, ' ') + "beside";
    above_and_moved[26] += std::string(23, ' ') + "right";
    EXPECT_EQ(greeted.rows_between(0, 26), above_and_moved) << greeted.describe();
    EXPECT_EQ(greeted.window, (Rectangle{0, 6, 19, 30})) << greeted.describe();
    end_the_wait(27, greeted_rows);
}

// In the final wait, lone Shift, Ctrl and Alt and the releases of keys do not end it:
// the program takes them out of the queue and goes on waiting.
TEST_F(InAConsoleWindow, LoneModifiersAndReleasesKeepTheWait)
{
    open();
    expect_rows(0, kNotice + Rows{""});
    keys_->type("Ab");
    keys_->press({"Return"});
    expect_rows(kEntryRow, {"Ab", "Bonjour, Ab !"});

    window_->stop_program();
    keys_->press({"Shift_L", "Control_L", "Alt_L", "Shift_R", "Control_R"});
    expect([](const Snapshot& s) { return s.records.size() >= 10; }, "ten modifier records queued");
    window_->continue_program();
    const Snapshot taken = expect([](const Snapshot& s) { return s.records.empty(); }, "the queue emptied");
    EXPECT_TRUE(window_->program_running()) << taken.describe();
    end_the_wait(kEntryRow, {"Ab", "Bonjour, Ab !"});
}

// Keys typed before the program reads: console_peer holds the batch until they are
// queued, then the program starts, draws its notice, and takes them as the name.
TEST_F(InAConsoleWindow, TypeAheadBeforeTheNotice)
{
    // Shift, A, d, a and Enter.
    open({.batch_lines = {"{peer} await 5"}});
    keys_->type("Ada");
    keys_->press({"Return"});
    end_the_wait(0, kNotice + Rows{"Ada", "Bonjour, Ada !"});
}

// A key held down repeats: each repeat the console queues types a character, or
// erases one. The program is held still while the key is down, so that every repeat is
// in the queue, where console_peer counts them, before the program reads any.
TEST_F(InAConsoleWindow, EachRepeatOfAHeldKeyCounts)
{
    open({.key_repeat = real::KeyRepeat::on});
    expect_rows(0, kNotice + Rows{""});

    const auto presses_held = [&](const std::string& key, unsigned virtual_key,
                                  std::chrono::milliseconds held) {
        window_->stop_program();
        keys_->hold(key);
        std::this_thread::sleep_for(held);
        keys_->release(key);
        const Snapshot queued = expect(
            [&](const Snapshot& s) {
                return !s.records.empty() && s.records.back().key && !s.records.back().down &&
                       s.records.back().virtual_key == virtual_key;
            },
            "the held key's release queued");
        unsigned presses = 0;
        for (const InputRecord& record : queued.records) {
            presses += record.key && record.down && record.virtual_key == virtual_key
                           ? std::max(1U, record.repeat)
                           : 0;
        }
        window_->continue_program();
        return presses;
    };

    const unsigned typed = presses_held("k", 0x4B, std::chrono::milliseconds(1500));
    ASSERT_GT(typed, 1U) << "the X server made no repeats";
    expect_rows(kEntryRow, {std::string(typed, 'k')});
    const unsigned erased = presses_held("BackSpace", 0x08, std::chrono::milliseconds(900));
    const std::string left(typed > erased ? typed - erased : 0, 'k');
    expect_rows(kEntryRow, {left});
    keys_->press({"Return"});
    end_the_wait(kEntryRow, {left, "Bonjour, " + left + " !"});
}

// Another program on the console moves its cursor during the entry: before the next
// key the program puts it back at the typing position, and what the other program
// wrote stays.
TEST_F(InAConsoleWindow, CursorPutBackAfterAnotherProgramMovedIt)
{
    open();
    expect_rows(0, kNotice + Rows{""});
    keys_->type("ab");
    expect(
        [](const Snapshot& s) {
            return s.rows[kEntryRow] == "ab" && s.cursor == Position{2, kEntryRow};
        },
        "\"ab\" typed, the cursor after it");

    window_->write_cells({40, 15}, "peer");
    window_->move_cursor({40, 15});
    expect(
        [](const Snapshot& s) {
            return s.cursor == Position{40, 15};
        },
        "the cursor moved by console_peer");
    // A key that types nothing, once the program has taken it.
    window_->stop_program();
    keys_->press({"F1"});
    expect([](const Snapshot& s) { return key_records_are(s, {{0x70, true}, {0x70, false}}); }, "F1 queued");
    window_->continue_program();
    const Snapshot after_key = expect([](const Snapshot& s) { return s.records.empty(); }, "F1 taken");
    EXPECT_EQ(after_key.cursor, (Position{2, kEntryRow})) << after_key.describe();

    keys_->type("c");
    const Snapshot typed = expect_rows(kEntryRow, {"abc"});
    EXPECT_EQ(typed.rows[15], std::string(40, ' ') + "peer") << typed.describe();
    keys_->press({"Return"});
    end_the_wait(kEntryRow, {"abc", "Bonjour, abc !"});
}

// Ctrl+C ends the program as the system's default handling does, with the output code
// page put back. Wine's cmd ends with it, so console_peer runs the program and tells
// how it ended.
struct BreakCase {
    const char* name;
    std::vector<std::string> typed_first;  // keys, then the rows they show from the name's row on
    Rows shown;
    unsigned code_page_before_the_break;
};

// clang-format off
const std::vector<BreakCase> kBreakCases = {
    {"CtrlCInTheEntry", {"A", "b"}, {"Ab"}, kAnsiCodePage},
    {"CtrlCInTheFinalWait", {"A", "b", "Return"}, {"Ab", "Bonjour, Ab !"}, kCmdCodePage},
};
// clang-format on

// What a Ctrl+C that the program leaves to the system gives: STATUS_CONTROL_C_EXIT on
// Windows, 0 under Wine.
bool default_break_status(int status) { return status == static_cast<int>(0xC000013AU) || status == 0; }

class BreakInAConsoleWindow : public InAConsoleWindow, public testing::WithParamInterface<BreakCase> {};

TEST_P(BreakInAConsoleWindow, EndsTheProgramWithTheCodePageBack)
{
    open({.run_under_peer = true});
    expect_rows(0, kNotice + Rows{""});
    keys_->press(GetParam().typed_first);
    expect_rows(kEntryRow, GetParam().shown);
    const unsigned code_page = GetParam().code_page_before_the_break;
    expect([code_page](const Snapshot& s) { return s.output_code_page == code_page; },
           "the output code page before the break");

    keys_->press({"ctrl+c"});
    const Snapshot report = require(window_->run_report(), "report of the run", *window_);
    ASSERT_TRUE(report.status.has_value());
    EXPECT_TRUE(default_break_status(*report.status)) << report.describe();
    EXPECT_EQ(report.output_code_page, kCmdCodePage) << report.describe();
    EXPECT_EQ(report.rows_between(0, kEntryRow + static_cast<int>(GetParam().shown.size()) - 1),
              kNotice + GetParam().shown)
        << report.describe();
    EXPECT_EQ(report.key_presses_queued(), 0) << report.describe();
}

INSTANTIATE_TEST_SUITE_P(Windows, BreakInAConsoleWindow, testing::ValuesIn(kBreakCases),
                         testing_support::CaseName());

}  // namespace
}  // namespace console_window

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (const std::string error = console_window::take_setup_arguments(argc, argv); !error.empty()) {
        std::fprintf(stderr,
                     "%s: %s\nusage: %s [GoogleTest flags] --program PATH --peer PATH --prefix DIR "
                     "--scratch DIR\n",
                     argv[0], error.c_str(), argv[0]);
        return 2;
    }
    return RUN_ALL_TESTS();
}
