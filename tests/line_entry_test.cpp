#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conlib/screen_session.hpp"
#include "key_script.hpp"
#include "memory_console.hpp"
#include "printers.hpp"

namespace {

using conlib::Coord;
using testing_support::MemoryConsole;
using testing_support::PrintTo;
using testing_support::operator+;
namespace keys = testing_support;
namespace ck = conlib::control_key;
namespace vk = conlib::vk;

// A window of 12 columns and 4 rows inside a larger buffer; a prompt "> " stands on
// its second row and the cursor after it, where typing starts.
constexpr conlib::Rect kWindow{2, 3, 13, 6};
// Relative to the window, like the cursors expected below. In the buffer this is column 2 + 2 = 4
// and row 3 + 1 = 4.
constexpr Coord kTypingStart{2, 1};

// Keeps the bytes as they are, with no decoding, so 0xE9 compares equal to "\xE9".
std::string text_of(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// What the callback of type_then_enter() saw before it pressed Enter. It has to be noted then,
// because Enter moves the cursor and read_line() puts the code page back.
struct Seen {
    bool before_enter = false;  // the queue ran dry before the line ended
    std::vector<std::string> rows;
    Coord cursor;
    unsigned code_page = 0;
};

class LineEntryTest : public testing::Test {
protected:
    LineEntryTest()
    {
        // The order matters: the fill covers the whole buffer, then the window is cleared, then
        // the prompt is drawn. The '#' around the window keeps a cell read from outside it from
        // passing as a blank.
        console.paint({0, 0, 29, 11}, '#', 0x4F);
        console.paint(kWindow, ' ', 0x07);
        console.paint({kWindow.left, kWindow.top + 1, kWindow.left, kWindow.top + 1}, '>', 0x07);
    }

    std::vector<std::string> rows() const
    {
        std::vector<std::string> shown;
        for (int y = kWindow.top; y <= kWindow.bottom; ++y) {
            // The right edge is inclusive, so the width is 13 - 2 + 1 = 12.
            std::string row = console.text_at({kWindow.left, y}, kWindow.right - kWindow.left + 1);
            // Trailing blanks are cut, which is why the bare prompt "> " is expected as ">". On a
            // blank row find_last_not_of returns npos, and npos + 1 wraps to 0, so the whole row
            // is erased. A typed space at the end of a row would not show in the result.
            row.erase(row.find_last_not_of(' ') + 1);
            shown.push_back(row);
        }
        return shown;
    }

    Coord cursor_in_window() const
    {
        // The console reports buffer coordinates; taking off the window's corner turns (4, 4) into
        // (2, 1).
        return {console.cursor().x - kWindow.left, console.cursor().y - kWindow.top};
    }

    std::string read_line()
    {
        std::vector<std::uint8_t> line;
        EXPECT_EQ(session.read_line(line), 0);
        return text_of(line);
    }

    // Types `events`; when they are used up, looks at the screen and presses Enter.
    std::string type_then_enter(const keys::Events& events)
    {
        // The events are queued first, so the callback runs only once read_line() has used them
        // up. If one of them ends the line, the callback never runs and before_enter stays false.
        console.push(events);
        console.on_empty_queue([this](MemoryConsole& c) {
            seen.before_enter = true;
            seen.rows = rows();
            seen.cursor = cursor_in_window();
            seen.code_page = c.output_code_page();
            // Without this Enter read_line() would have nothing to end on. It comes last, after
            // everything has been noted.
            c.push(keys::enter());
        });
        return read_line();
    }

    MemoryConsole console{
        MemoryConsole::Setup{.buffer_width = 30,
                             .buffer_height = 12,
                             .window = kWindow,
                             .attribute = 0x1E,
                             .cursor = {kWindow.left + kTypingStart.x, kWindow.top + kTypingStart.y}}};
    // Declared after console because it is built from it, and members are built in order of
    // declaration.
    conlib::ScreenSession session{console};
    Seen seen;
};

// What the screen and the text are once the keys are used up.
struct EditCase {
    std::string name;
    keys::Events events;
    // The bytes without the CR LF, which the test adds. Cases such as "a\x01" "b" are split in two
    // because a hex escape takes in each hex digit that follows, and b is one.
    std::string text;
    std::string prompt_row;  // the window's second row
    // Relative to the window and taken before Enter. Typing starts at column 2, so after "abc" the
    // cursor is at column 5.
    Coord cursor;
};

// Stands before the table because the table's initializers use it, and objects in one file are
// initialized from top to bottom.
const keys::Events kAbc = keys::typed("abc");
// Windows reports AltGr as left Ctrl and right Alt together. A key with both must type its
// character and not be taken for a Ctrl or Alt combination, which line entry may ignore.
constexpr std::uint32_t kAltGr = ck::left_ctrl | ck::right_alt;

// clang-format off
const std::vector<EditCase> kWrittenOutEditCases = {
    // Typing, with no insert mode.
    {"typing_echoes", kAbc, "abc", "> abc", {5, 1}},
    {"typing_replaces", kAbc + keys::left() + keys::left() + keys::typed("X"), "aXc", "> aXc", {4, 1}},
    {"home_then_typing_replaces", kAbc + keys::home() + keys::typed("XY"), "XYc", "> XYc", {4, 1}},
    {"accented_letter", keys::tap(0, 0xE9), "\xE9", "> \xE9", {3, 1}},
    {"tab_types_byte_9", keys::tap(vk::tab, 9, 0, 0x0F), "\t", "> \t", {3, 1}},
    {"tab_without_character", kAbc + keys::tap(vk::tab, 0, 0, 0x0F), "abc\t", "> abc\t", {6, 1}},
    {"keypad_slash", keys::tap(vk::divide, '/', ck::enhanced, 0x35), "/", "> /", {3, 1}},
    {"keypad_slash_without_character", keys::tap(vk::divide, 0, ck::enhanced, 0x35), "/", "> /", {3, 1}},
    {"altgr_types_its_character", keys::tap('Q', '@', kAltGr, 0x10), "@", "> @", {3, 1}},
    {"altgr_as_a_console_delivers_it",
     keys::Events{keys::down(vk::control, 0, ck::left_ctrl, 0x1D),
                  keys::down(vk::menu, 0, kAltGr | ck::enhanced, 0x38)} +
         keys::tap('E', 0x80, kAltGr, 0x12) +
         keys::Events{keys::up(vk::menu, 0, ck::left_ctrl | ck::enhanced, 0x38),
                      keys::up(vk::control, 0, 0, 0x1D)},
     "\x80", "> \x80", {3, 1}},
    {"repeat_count_types_that_many", {keys::repeated(keys::down('A', 'a'), 3), keys::up('A', 'a')},
     "aaa", "> aaa", {5, 1}},
    // Backspace and Ctrl+S: only at the end, only on text.
    {"backspace_at_end", kAbc + keys::backspace(), "ab", "> ab", {4, 1}},
    {"backspace_not_at_end", kAbc + keys::left() + keys::backspace(), "abc", "> abc", {4, 1}},
    {"backspace_on_empty_text", keys::backspace(), "", ">", {2, 1}},
    {"backspace_everything_and_more", keys::typed("ab") + keys::backspace() + keys::backspace() +
                                          keys::backspace(),
     "", ">", {2, 1}},
    {"backspace_without_character", kAbc + keys::tap(vk::back, 0, 0, 0x0E), "ab", "> ab", {4, 1}},
    {"backspace_repeated", keys::typed("abcd") + keys::Events{keys::repeated(keys::down(vk::back, 8, 0, 0x0E), 3)},
     "a", "> a", {3, 1}},
    {"ctrl_s_at_end", kAbc + keys::ctrl('s'), "ab", "> ab", {4, 1}},
    {"ctrl_s_not_at_end", kAbc + keys::home() + keys::ctrl('s'), "abc", "> abc", {2, 1}},
    {"ctrl_s_on_empty_text", keys::ctrl('s'), "", ">", {2, 1}},
    // Esc and Ctrl+Y erase the whole text.
    {"escape_erases", kAbc + keys::escape(), "", ">", {2, 1}},
    {"escape_from_the_start", kAbc + keys::home() + keys::escape(), "", ">", {2, 1}},
    {"escape_then_typing", kAbc + keys::escape() + keys::typed("de"), "de", "> de", {4, 1}},
    {"escape_on_empty_text", keys::escape(), "", ">", {2, 1}},
    {"escape_without_character", kAbc + keys::tap(vk::escape, 0, 0, 0x01), "", ">", {2, 1}},
    {"ctrl_y_erases", kAbc + keys::left() + keys::ctrl('y'), "", ">", {2, 1}},
    // Moving.
    {"left_stops_at_start_of_text", keys::typed("ab") + keys::left() + keys::left() + keys::left() +
                                        keys::typed("X"),
     "Xb", "> Xb", {3, 1}},
    {"left_and_home_on_empty_text", keys::left() + keys::home() + keys::typed("a"), "a", "> a", {3, 1}},
    {"left_repeated", kAbc + keys::Events{keys::repeated(keys::left()[0], 2)} + keys::typed("X"), "aXc",
     "> aXc", {4, 1}},
    {"right_moves_forward", kAbc + keys::home() + keys::right() + keys::right() + keys::typed("X"),
     "abX", "> abX", {5, 1}},
    {"right_at_end_does_nothing", keys::typed("ab") + keys::right() + keys::typed("c"), "abc", "> abc",
     {5, 1}},
    {"end_moves_to_end", kAbc + keys::home() + keys::end() + keys::typed("X"), "abcX", "> abcX", {6, 1}},
    {"home_then_end_cursor", kAbc + keys::home() + keys::end(), "abc", "> abc", {5, 1}},
    {"ctrl_right_does_nothing", kAbc + keys::home() + keys::right(ck::right_ctrl) + keys::typed("X"),
     "Xbc", "> Xbc", {3, 1}},
    {"ctrl_end_does_nothing", kAbc + keys::home() + keys::end(ck::left_ctrl) + keys::typed("X"),
     "Xbc", "> Xbc", {3, 1}},
    {"shift_left", kAbc + keys::left(ck::shift) + keys::typed("X"), "abX", "> abX", {5, 1}},
    {"shift_home", kAbc + keys::home(ck::shift) + keys::typed("X"), "Xbc", "> Xbc", {3, 1}},
    {"shift_right", kAbc + keys::home() + keys::right(ck::shift) + keys::typed("X"), "aXc", "> aXc",
     {4, 1}},
    {"shift_end", kAbc + keys::home() + keys::end(ck::shift) + keys::typed("X"), "abcX", "> abcX",
     {6, 1}},
    // Every other byte a key produces is stored and shown in its cell (the Ctrl letters
    // are in kStoredControlBytes below).
    {"ctrl_backslash", keys::typed("a") + keys::tap(0xDC, 28, ck::left_ctrl, 0x2B) + keys::typed("b"),
     "a\x1c" "b", "> a\x1c" "b", {5, 1}},
    {"ctrl_g_then_backspace_and_home",
     keys::typed("a") + keys::ctrl('g') + keys::backspace() + keys::home() + keys::typed("X"), "X",
     "> X", {3, 1}},
    // Alt + keypad codes, handled like the key that gives their byte.
    {"alt_65_types_A", keys::typed("ab") + keys::alt_keypad("65"), "abA", "> abA", {5, 1}},
    {"alt_321_is_65", keys::typed("ab") + keys::alt_keypad("321"), "abA", "> abA", {5, 1}},
    {"alt_code_is_not_the_consoles_character", keys::typed("ab") + keys::alt_keypad("130", 0xE9),
     "ab\x82", "> ab\x82", {5, 1}},
    {"alt_8_deletes", keys::typed("ab") + keys::alt_keypad("8"), "a", "> a", {3, 1}},
    {"alt_19_deletes", keys::typed("ab") + keys::alt_keypad("19"), "a", "> a", {3, 1}},
    {"alt_27_erases", keys::typed("ab") + keys::alt_keypad("27"), "", ">", {2, 1}},
    {"alt_25_erases", keys::typed("ab") + keys::alt_keypad("25"), "", ">", {2, 1}},
    {"alt_9_types_tab", keys::typed("ab") + keys::alt_keypad("9"), "ab\t", "> ab\t", {5, 1}},
    {"alt_10_types_line_feed", keys::typed("ab") + keys::alt_keypad("10"), "ab\n", "> ab\n", {5, 1}},
    {"alt_7_types_bell", keys::typed("ab") + keys::alt_keypad("7"), "ab\a", "> ab\a", {5, 1}},
    {"alt_26_nothing", keys::typed("ab") + keys::alt_keypad("26"), "ab", "> ab", {4, 1}},
    {"alt_0_nothing", keys::typed("ab") + keys::alt_keypad("0"), "ab", "> ab", {4, 1}},
    {"alt_256_nothing", keys::typed("ab") + keys::alt_keypad("256"), "ab", "> ab", {4, 1}},
    {"alt_0_then_65", keys::typed("ab") + keys::alt_keypad("0") + keys::alt_keypad("65"), "abA",
     "> abA", {5, 1}},
    {"alt_grey_keys_compose",
     keys::typed("ab") + keys::with_alt(keys::tap(vk::left, 0, ck::enhanced, 0x4B) +
                                            keys::tap(vk::right, 0, ck::enhanced, 0x4D),
                                        '.'),
     "ab.", "> ab.", {5, 1}},
    {"alt_keypad_num_lock_off_composes",
     keys::typed("ab") + keys::with_alt(keys::tap(vk::right, 0, 0, 0x4D) +
                                            keys::tap(vk::clear, 0, 0, 0x4C),
                                        'A'),
     "abA", "> abA", {5, 1}},
};
// clang-format on

// Ctrl with a letter whose control byte the line stores, typed between "a" and "b".
struct StoredControlByte {
    char letter;
    char byte;
};
constexpr StoredControlByte kStoredControlBytes[] = {
    {'a', '\x01'}, {'b', '\x02'}, {'g', '\x07'}, {'j', '\x0A'}, {'l', '\x0C'}, {'t', '\x14'}, {'x', '\x18'},
};

std::vector<EditCase> edit_cases()
{
    std::vector<EditCase> cases = kWrittenOutEditCases;
    for (const auto [letter, byte] : kStoredControlBytes) {
        const std::string stored = std::string("a") + byte + "b";
        cases.push_back({std::string("ctrl_") + letter,
                         keys::typed("a") + keys::ctrl(letter) + keys::typed("b"),
                         stored,
                         "> " + stored,
                         {5, 1}});
    }
    return cases;
}

class LineEdits : public LineEntryTest, public testing::WithParamInterface<EditCase> {};

// Typing replaces and never inserts. For "abc", two lefts and X, the position goes from column 5
// back to 3, X takes the place of b, and the cursor ends at column 4 with "aXc" as the text. The
// same position decides whether backspace works: after one left it stands at column 4, not at the
// end, so nothing is deleted.
TEST_P(LineEdits, TextScreenAndCursor)
{
    const EditCase& c = GetParam();
    const std::string line = type_then_enter(c.events);
    // Has to stop the test: if the callback never ran, seen.rows is empty and the indexing below
    // would read past its end.
    ASSERT_TRUE(seen.before_enter) << "the line ended before Enter";
    EXPECT_EQ(line, c.text + "\r\n");
    EXPECT_EQ(seen.rows[1], c.prompt_row);
    // The rows above and below the prompt must stay blank, so control bytes such as line feed or
    // tab were drawn in one cell and did not move the output elsewhere.
    EXPECT_EQ(seen.rows[0], "");
    EXPECT_EQ(seen.rows[2], "");
    EXPECT_EQ(seen.cursor, c.cursor);
}

INSTANTIATE_TEST_SUITE_P(LineEntry, LineEdits, testing::ValuesIn(edit_cases()), testing_support::case_name);

// Keys that do nothing: typed between "ab" and "c", the line is "abc" as if they had
// never been pressed.
struct IgnoredCase {
    std::string name;
    keys::Events events;
};

const std::vector<IgnoredCase> kWrittenOutIgnoredCases = {
    {"ctrl_z", keys::ctrl('z')},
    {"up", keys::tap(vk::up, 0, ck::enhanced, 0x48)},
    {"down", keys::tap(vk::down, 0, ck::enhanced, 0x50)},
    {"page_up", keys::tap(vk::prior, 0, ck::enhanced, 0x49)},
    {"page_down", keys::tap(vk::next, 0, ck::enhanced, 0x51)},
    {"insert", keys::tap(vk::insert, 0, ck::enhanced, 0x52)},
    {"delete", keys::tap(vk::del, 0, ck::enhanced, 0x53)},
    {"f1", keys::tap(vk::f1, 0, 0, 0x3B)},
    {"f12", keys::tap(vk::f1 + 11, 0, 0, 0x58)},
    {"keypad_5_num_lock_off", keys::tap(vk::clear, 0, 0, 0x4C)},
    {"pause", keys::tap(vk::pause, 0, 0, 0x45)},
    {"windows_key", keys::tap(0x5B, 0, ck::enhanced, 0x5B)},
    {"key_without_code_or_character", keys::tap(0)},
    {"ctrl_left", keys::left(ck::left_ctrl)},
    {"ctrl_home", keys::home(ck::left_ctrl)},
    {"alt_letter", keys::with_alt(keys::tap('X', 'x'))},
    {"alt_digit_on_main_keyboard", keys::with_alt(keys::tap('1', '1', 0, 0x02))},
    {"shift_tab", keys::tap(vk::tab, 9, ck::shift, 0x0F)},
    {"ctrl_tab", keys::tap(vk::tab, 0, ck::left_ctrl, 0x0F)},
    {"ctrl_escape_without_character", keys::tap(vk::escape, 0, ck::left_ctrl, 0x01)},
    {"releases", {keys::up('Q', 'q'), keys::up(vk::enter, 13, 0, 0x1C), keys::up(vk::back, 8, 0, 0x0E)}},
    {"non_key_events", {keys::non_key_event(), keys::non_key_event()}},
};

// Shift, Ctrl, Alt and the lock keys pressed alone, by their virtual-key codes.
struct LoneModifier {
    const char* name;
    std::uint16_t virtual_key;
};
constexpr LoneModifier kLoneModifiers[] = {
    {"shift", 0x10},     {"ctrl", 0x11},     {"alt", 0x12},
    {"caps_lock", 0x14}, {"num_lock", 0x90}, {"scroll_lock", 0x91},
};

// Each lone modifier, then all of them one after the other.
std::vector<IgnoredCase> ignored_cases()
{
    std::vector<IgnoredCase> cases = kWrittenOutIgnoredCases;
    keys::Events all_in_a_row;
    for (const auto [name, virtual_key] : kLoneModifiers) {
        cases.push_back({std::string("lone_") + name, keys::lone(virtual_key)});
        all_in_a_row = all_in_a_row + keys::lone(virtual_key);
    }
    cases.push_back({"lone_modifiers_and_locks", all_in_a_row});
    return cases;
}

class IgnoredKeys : public LineEntryTest, public testing::WithParamInterface<IgnoredCase> {};

TEST_P(IgnoredKeys, DoNothing)
{
    // The c typed afterwards shows that the typing position did not move either: had it gone back
    // by one, c would have replaced b.
    const std::string line = type_then_enter(keys::typed("ab") + GetParam().events + keys::typed("c"));
    // Stops here for the same reason as in the edit cases: without the snapshot there are no rows
    // to index.
    ASSERT_TRUE(seen.before_enter) << "the line ended before Enter";
    EXPECT_EQ(line, "abc\r\n");
    EXPECT_EQ(seen.rows[1], "> abc");
    EXPECT_EQ(seen.cursor, (Coord{5, 1}));
}

INSTANTIATE_TEST_SUITE_P(LineEntry, IgnoredKeys, testing::ValuesIn(ignored_cases()),
                         testing_support::case_name);

// Keys that end the line: all typed characters then CR LF, wherever the typing
// position was, and the cursor at the start of the next row.
struct EnterCase {
    const char* name;
    keys::Events events;
};

// Enter is known by its key even without a character, and byte 13 ends the line whichever way it
// is made: Ctrl+M, Alt+13, or Alt+269, since 269 - 256 = 13. The cases that move first show that
// the text after the typing position is handed over too.
const EnterCase kEnterCases[] = {
    {"main_enter", keys::enter()},
    {"keypad_enter", keys::tap(vk::enter, 13, ck::enhanced, 0x1C)},
    {"enter_without_character", keys::tap(vk::enter, 0, 0, 0x1C)},
    {"enter_from_the_middle", keys::left() + keys::left() + keys::enter()},
    {"enter_from_the_start", keys::home() + keys::enter()},
    {"ctrl_m", keys::ctrl('m')},
    {"alt_13", keys::alt_keypad("13")},
    {"alt_269", keys::alt_keypad("269")},
};

class EndingKeys : public LineEntryTest, public testing::WithParamInterface<EnterCase> {};

TEST_P(EndingKeys, HandOverTheWholeLine)
{
    // The ending key is queued with the text, so no callback is needed. If a key failed to end the
    // line, read_line() would go on waiting for input.
    console.push(keys::typed("abc") + GetParam().events);
    EXPECT_EQ(read_line(), "abc\r\n");
    EXPECT_EQ(rows(), (std::vector<std::string>{"", "> abc", "", ""}));
    // The typed text was on row 1, so the next row starts at (0, 2), at the window's left edge and
    // not under the prompt.
    EXPECT_EQ(cursor_in_window(), (Coord{0, 2}));
}

INSTANTIATE_TEST_SUITE_P(LineEntry, EndingKeys, testing::ValuesIn(kEnterCases), testing_support::case_name);

TEST_F(LineEntryTest, KeysAfterTheLineStayQueued)
{
    console.push(keys::typed("ab") + keys::enter() + keys::typed("cd"));
    EXPECT_EQ(read_line(), "ab\r\n");
    // Ten events were pushed, two for each of the five keys. Four for "ab" and the press of Enter
    // are used, which leaves 1 + 4.
    EXPECT_EQ(console.queued_events(), 5u);  // the Enter release and "cd"
}

TEST_F(LineEntryTest, EnterOnTheBottomRowScrollsTheWindow)
{
    // The '$' marks the bottom row so that its move can be followed. After the scroll the old
    // prompt is on row 0, "$ ab" on row 2, and a blank row has come in below, where the cursor
    // stands.
    console.paint({kWindow.left, kWindow.bottom, kWindow.left, kWindow.bottom}, '$', 0x07);
    // Moves the start of typing before read_line() begins, in place of the position set up by the
    // fixture.
    ASSERT_EQ(console.set_cursor({kWindow.left + 2, kWindow.bottom}), 0);
    console.push(keys::typed("ab") + keys::enter());
    EXPECT_EQ(read_line(), "ab\r\n");
    EXPECT_EQ(rows(), (std::vector<std::string>{">", "", "$ ab", ""}));
    EXPECT_EQ(cursor_in_window(), (Coord{0, 3}));
}

// A terminal that reflows its screen on a resize moves the typed text and the cursor
// itself: typing goes on where the cursor now stands, and Enter ends the line there.
TEST_F(LineEntryTest, AfterAResizeTypingGoesOnWhereTheConsolePutTheCursor)
{
    console.push(keys::typed("abc"));
    console.on_empty_queue([](MemoryConsole& c) {
        // Plays the terminal's part: it redraws the text as five x's on the top row, then shrinks
        // the window to 6 columns and 3 rows with the cursor in the last column.
        c.paint(kWindow, ' ', 0x07);
        c.paint({kWindow.left, kWindow.top, kWindow.left + 4, kWindow.top}, 'x', 0x07);
        c.resize({kWindow.left, kWindow.top, kWindow.left + 5, kWindow.top + 2},
                 {kWindow.left + 5, kWindow.top});
        c.push(keys::typed("de") + keys::enter());
    });
    EXPECT_EQ(read_line(), "abcde\r\n");
    // The d fills column 5, the last of the narrowed window, and e wraps to the next row. The x's
    // stay, so the old text was not drawn again. rows() still reads the area of the original
    // window.
    EXPECT_EQ(rows(), (std::vector<std::string>{"xxxxxd", "e", "", ""}));
    // Enter goes down from the row of e, row 1 after the resize, and not from the row where typing
    // began.
    EXPECT_EQ(cursor_in_window(), (Coord{0, 2}));
}

TEST_F(LineEntryTest, TypingWrapsOntoTheNextRowAndMovingBackStopsAtTheLeftEdge)
{
    // The prompt takes 2 of the 12 columns, so ten letters fit on the first row and "kl" goes to
    // the next.
    const std::string line = type_then_enter(keys::typed("abcdefghijkl") + keys::home());
    EXPECT_EQ(line, "abcdefghijkl\r\n");
    EXPECT_EQ(seen.rows[1], "> abcdefghij");
    EXPECT_EQ(seen.rows[2], "kl");
    // Home goes back no further than column 0 of the current row, and not to (2, 1) where the text
    // began. The returned line is still complete.
    EXPECT_EQ(seen.cursor, (Coord{0, 2}));
}

TEST_F(LineEntryTest, BackspaceAfterAWrapStaysOnTheNewRow)
{
    // Ten letters fill the row exactly, so the cursor has already wrapped to (0, 2) when Backspace
    // comes.
    const std::string line = type_then_enter(keys::typed("abcdefghij") + keys::backspace());
    EXPECT_EQ(line, "abcdefghi\r\n");
    // The text loses its j, but the cursor does not climb back to the end of the row above.
    EXPECT_EQ(seen.cursor, (Coord{0, 2}));
}

TEST_F(LineEntryTest, RightAndEndWriteThePassedCharactersAgain)
{
    // Home puts the typing position before a, so that there are characters to pass over. The stars
    // drawn in each callback make it visible which cells are written again.
    console.push(kAbc + keys::home());
    console.on_empty_queue([this](MemoryConsole& c) {
        // Something else drew over the text; moving forward shows it again.
        c.paint({kWindow.left + 2, kWindow.top + 1, kWindow.left + 4, kWindow.top + 1}, '*', 0x07);
        // Two rights pass a and b and write them over the stars. The third star stays, which gives
        // "> ab*" in the check below.
        c.push(keys::right() + keys::right());
        // Set from inside the running callback, this one serves the next time the queue is empty,
        // after both rights are done. It covers the text again to test End, which passes all three
        // characters at once.
        c.on_empty_queue([this](MemoryConsole& again) {
            seen.rows = rows();
            again.paint({kWindow.left + 2, kWindow.top + 1, kWindow.left + 4, kWindow.top + 1}, '*', 0x07);
            again.push(keys::home() + keys::end() + keys::enter());
        });
    });
    EXPECT_EQ(read_line(), "abc\r\n");
    EXPECT_EQ(seen.rows[1], "> ab*");
    EXPECT_EQ(rows()[1], "> abc");
}

// Another program may move the cursor while the line entry waits; the next key read
// finds it back at the typing position, even a key that does nothing.
TEST_F(LineEntryTest, TheCursorIsPlacedAtTheTypingPositionBeforeEachKey)
{
    console.push(keys::typed("ab"));
    console.on_empty_queue([this](MemoryConsole& c) {
        // The line entry is not told of this move. F1 types nothing, so if the cursor is back
        // afterwards, reading the key put it there.
        c.move_cursor({kWindow.left, kWindow.top});  // another program on the console
        c.push(keys::tap(vk::f1, 0, 0, 0x3B));
        c.on_empty_queue([this](MemoryConsole& again) {
            seen.cursor = cursor_in_window();
            again.push(keys::typed("c") + keys::enter());
        });
    });
    EXPECT_EQ(read_line(), "abc\r\n");
    // Two letters after column 2 give column 4. Had the cursor stayed in the corner, c would also
    // have been drawn over row 0.
    EXPECT_EQ(seen.cursor, (Coord{4, 1}));
    EXPECT_EQ(rows(), (std::vector<std::string>{"", "> abc", "", ""}));
    EXPECT_EQ(cursor_in_window(), (Coord{0, 2}));
}

// A move by another program while the user thinks does not take the echo of the key
// that comes next: it lands at the typing position.
TEST_F(LineEntryTest, AMoveDuringTheWaitDoesNotTakeTheNextKeysEcho)
{
    console.push(keys::typed("ab"));
    console.on_empty_queue([](MemoryConsole& c) {
        c.move_cursor({kWindow.left, kWindow.top});  // another program on the console
        c.push(keys::typed("c") + keys::enter());
    });
    EXPECT_EQ(read_line(), "abc\r\n");
    EXPECT_EQ(rows(), (std::vector<std::string>{"", "> abc", "", ""}));
}

// After a stop and a continue at a Unix terminal the shell has written below the line:
// the console found its screen again, and the next key goes where the cursor now is.
TEST_F(LineEntryTest, AfterTheScreenIsFoundAgainTheNextKeyGoesWhereTheCursorIs)
{
    console.push(keys::typed("ab"));
    console.on_empty_queue([](MemoryConsole& c) {
        c.find_screen_again({kWindow.left, kWindow.top + 2});
        c.push(keys::typed("c") + keys::enter());
    });
    EXPECT_EQ(read_line(), "abc\r\n");
    EXPECT_EQ(rows(), (std::vector<std::string>{"", "> ab", "c", ""}));
}

// The console host adds a held key's repeats to its queued record while that waits,
// or queues a record of its own once the last one is gone: every repeat types.
TEST_F(LineEntryTest, AHeldKeyTypesOncePerRepeatHoweverTheConsoleGroupsThem)
{
    const conlib::InputEvent press = keys::down('A', 'a');
    console.push(press);
    // The press is still queued here, so these two repeats join it. The three in the callback come
    // after it has been taken and need a record of their own: 1 + 2 + 3 = 6 letters.
    console.hold_key(press, 2);
    console.on_empty_queue([press](MemoryConsole& c) {
        c.hold_key(press, 3);
        // The release and Enter come only after the second batch is used up, so both ways of
        // grouping are handled within one line.
        c.on_empty_queue(
            [](MemoryConsole& again) { again.push(keys::Events{keys::up('A', 'a')} + keys::enter()); });
    });
    EXPECT_EQ(read_line(), "aaaaaa\r\n");
    EXPECT_EQ(rows()[1], "> aaaaaa");
}

TEST_F(LineEntryTest, TheOutputCodePageIsAnsiWhileTypingAndPutBackAfter)
{
    EXPECT_EQ(type_then_enter(keys::typed("\xE9t\xE9")), "\xE9t\xE9\r\n");
    EXPECT_EQ(seen.code_page, 1252u);
    // 437 is the console's code page outside line entry, and read_line() has to put it back before
    // it returns.
    EXPECT_EQ(console.output_code_page(), 437u);
    // Columns 2 to 4 hold the three typed letters. Each cell remembers the code page and attribute
    // it was drawn with, so this also holds for cells drawn before the last key.
    for (int x = 2; x < 5; ++x) {
        EXPECT_EQ(console.cell({kWindow.left + x, kWindow.top + 1}).code_page, 1252u);
        EXPECT_EQ(console.cell({kWindow.left + x, kWindow.top + 1}).attribute, 0x1E);
    }
}

TEST_F(LineEntryTest, WaitsOnTheInputBetweenLooksAtAnEmptyQueue)
{
    keys::deliver_after_empty_looks(console, 4, keys::typed("ab") + keys::enter());
    EXPECT_EQ(read_line(), "ab\r\n");
    // One wait for each look that finds nothing, so the reader neither spins on an empty queue nor
    // waits when keys are ready.
    EXPECT_EQ(console.waits(), 4);
}

TEST_F(LineEntryTest, AFailedEchoIsReportedAndTheCodePageIsPutBack)
{
    console.push(keys::typed("ab") + keys::enter());
    // Drawing will fail with code 5, and read_line() must return that same code. The code page has
    // been changed by then, so it has to be put back on this path too.
    console.fail(MemoryConsole::Operation::draw_cells, 5);
    std::vector<std::uint8_t> line;
    EXPECT_EQ(session.read_line(line), 5);
    EXPECT_EQ(console.output_code_page(), 437u);
}

// The 254-character limit, on a window wide enough to show the effect row by row: the
// keys, then the line that Enter hands over and the last row of the text. The text
// starts at the top left of the 80-column screen, so its 254th character is in column
// 13 of row 3 and the cursor after it; nothing is drawn where a 255th would go.
struct LimitCase {
    std::string name;
    keys::Events events;
    std::string line;
    std::string last_row;
};

const std::string kFullLine(254, 'a');

// clang-format off
const LimitCase kLimitCases[] = {
    {"a_key_at_254_does_nothing",
     keys::typed(kFullLine) + keys::typed("b") + keys::alt_keypad("66") +
         keys::Events{keys::repeated(keys::down('C', 'c'), 2)},
     kFullLine, std::string(14, 'a')},
    {"moving_left_and_typing_still_replaces",
     keys::typed(kFullLine) + keys::typed("b") + keys::left() + keys::typed("c") + keys::typed("d"),
     std::string(253, 'a') + "c", std::string(13, 'a') + "c"},
    {"a_repeated_key_stops_at_the_limit",
     keys::typed(std::string(252, 'a')) + keys::Events{keys::repeated(keys::down('B', 'b'), 3)},
     std::string(252, 'a') + "bb", std::string(12, 'a') + "bb"},
    {"backspace_at_the_limit_makes_room_again", keys::typed(kFullLine) + keys::backspace() + keys::typed("yz"),
     std::string(253, 'a') + "y", std::string(13, 'a') + "y"},
};
// clang-format on

class LineLimit : public testing::TestWithParam<LimitCase> {
protected:
    MemoryConsole console;  // 80 columns
    conlib::ScreenSession session{console};
};

TEST_P(LineLimit, KeepsTheFirst254Characters)
{
    Coord cursor{-1, -1};
    console.push(GetParam().events);
    console.on_empty_queue([&cursor](MemoryConsole& c) {
        cursor = c.cursor();
        c.push(keys::enter());
    });
    std::vector<std::uint8_t> line;
    EXPECT_EQ(session.read_line(line), 0);
    EXPECT_EQ(text_of(line), GetParam().line + "\r\n");
    EXPECT_EQ(cursor, (Coord{14, 3}));
    EXPECT_EQ(console.row(3), GetParam().last_row);
    EXPECT_EQ(console.cell({14, 3}).code_page, 0u);  // nothing drawn there
}

INSTANTIATE_TEST_SUITE_P(LineEntry, LineLimit, testing::ValuesIn(kLimitCases), testing_support::case_name);

}  // namespace
