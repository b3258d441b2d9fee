// The judge itself, on cases worked out by hand from the dialogue's rules.
#include "reference.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using differential::Case;
using differential::Cursor;
using differential::Key;
using differential::Press;
using Kind = Key::Kind;
using Modifier = Key::Modifier;

// The other helpers start from this one and set only what their kind needs; the remaining fields
// keep the defaults of Key.
Key key(Kind kind)
{
    Key k;
    k.kind = kind;
    return k;
}
Key character(char32_t code)
{
    Key k = key(Kind::character);
    k.code = code;
    return k;
}
// Accepts any char unchecked, which lets a test build the refused Ctrl+1.
Key ctrl(char letter)
{
    Key k = key(Kind::ctrl_letter);
    // Going through unsigned char keeps a negative char from turning into a huge code.
    k.code = static_cast<unsigned char>(letter);
    return k;
}
// The digits stay text, because leading zeros and an empty entry are cases of their own.
Key alt_keypad(std::string digits)
{
    Key k = key(Kind::alt_keypad);
    k.digits = std::move(digits);
    return k;
}
Key alone(Modifier modifier)
{
    Key k = key(Kind::lone_modifier);
    k.modifier = modifier;
    return k;
}
Key with_shift(Key k)
{
    k.shift = true;
    return k;
}
Key with_ctrl(Key k)
{
    k.ctrl = true;
    return k;
}

// The 0 after each key still counts as one press, since expected takes at least one.
std::vector<Press> keys(std::initializer_list<Key> list)
{
    std::vector<Press> presses;
    for (const Key& k : list)
        presses.push_back({k, 0});
    return presses;
}
// One press per char, so this suits ASCII only; other characters go through character() with their
// code point.
std::vector<Press> typed(std::string_view ascii)
{
    std::vector<Press> presses;
    for (const char c : ascii)
        presses.push_back({character(static_cast<unsigned char>(c)), 0});
    return presses;
}
// Lets a case read in typing order, as in typed("ab") + keys({left}) + enter. The first list is
// taken by value, so shared lists such as enter are never changed.
std::vector<Press> operator+(std::vector<Press> first, const std::vector<Press>& then)
{
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

// Every entry needs something that ends the line; most append this, and a few use another key that
// gives byte 13.
const std::vector<Press> enter = keys({key(Kind::enter)});
const std::vector<Press> any_key = typed("x");

// The dialogue at the top of an 80 x 25 window.
Case dialogue(std::vector<Press> entry, std::vector<Press> wait = any_key)
{
    Case c;
    c.entry = std::move(entry);
    c.wait = std::move(wait);
    return c;
}

// The given top rows of a window, the rest of its rows empty.
std::vector<std::string> window(std::vector<std::string> top, std::size_t rows = 25)
{
    // The added rows are empty strings, which is how window_as_utf8 gives a blank row once its
    // trailing spaces are gone.
    top.resize(rows);
    return top;
}

std::string repeated(std::size_t count, char c) { return std::string(count, c); }

TEST(ReferenceDialogue, PlainRunAtTheTopOfTheWindow)
{
    const auto result = reference::expected(dialogue(typed("Ana") + enter));
    differential::Outcome outcome;
    outcome.window = window({"Produit par :", "Le compilateur Tessaroline", "",
                             "Quel est votre nom ? :", "Ana", "Bonjour, Ana !"});
    // Four lines of notice and prompt, the name and the greeting fill rows 0 to 5, which leaves
    // the cursor at the start of row 6.
    outcome.cursor = {0, 6};
    EXPECT_EQ(result.outcome, outcome);
    EXPECT_EQ(result.name, "Ana");
    EXPECT_EQ(result.greeting, "Bonjour, Ana !");
    // The wait's single key is the one that ends it, so nothing was left over from the entry.
    EXPECT_EQ(result.wait_presses_used, 1);
}

TEST(ReferenceDialogue, StartsAtTheCursorAndClearsNothing)
{
    Case c = dialogue(typed("Ana") + enter);
    // Row 1 has 30 dashes and the 13 characters of the first line cover some of them, so 17 stay
    // visible. Row 3 gets the blank line, which writes no cell, so "old" survives.
    c.screen = {{0, "C:\\> greeting"}, {1, repeated(30, '-')}, {3, "old"}};
    c.cursor_row = 1;
    const auto result = reference::expected(c);
    EXPECT_EQ(result.outcome.window,
              window({"C:\\> greeting", "Produit par :-----------------", "Le compilateur Tessaroline", "old",
                      "Quel est votre nom ? :", "Ana", "Bonjour, Ana !"}));
    // One row lower than in the plain run, because the dialogue starts on row 1.
    EXPECT_EQ(result.outcome.cursor, (Cursor{0, 7}));
}

// Each case starts on the window's last row, so every line end scrolls the window.
TEST(ReferenceDialogue, ScrollsOnlyTheWindowWhereverItStandsInTheBuffer)
{
    struct Layout {
        int buffer_rows;
        int window_top;
    };
    // A buffer no larger than its window, a window in the middle of a buffer, and one at the very
    // bottom, where 7 + 5 reaches the buffer's 12 rows. The expected result is the same for all
    // three.
    for (const Layout layout : {Layout{5, 0}, Layout{12, 3}, Layout{12, 7}}) {
        Case c = dialogue(typed("Ana") + enter);
        c.columns = 40;
        c.rows = 5;
        c.buffer_rows = layout.buffer_rows;
        c.window_top = layout.window_top;
        c.screen = {{0, "one"}, {1, "two"}, {2, "three"}, {3, "$ greeting"}};
        // Six line ends from the last row scroll six times, which pushes out the four starting
        // lines and the first two of the notice. The blank third line is then the top row.
        c.cursor_row = 4;
        const auto result = reference::expected(c);
        SCOPED_TRACE(layout.window_top);
        EXPECT_EQ(result.outcome.window,
                  (std::vector<std::string>{"", "Quel est votre nom ? :", "Ana", "Bonjour, Ana !", ""}));
        EXPECT_EQ(result.outcome.cursor, (Cursor{0, 4}));
    }
}

TEST(ReferenceDialogue, GreetingFollowsTheLengthRule)
{
    struct Row {
        std::size_t name_length;
        std::string greeting;
    };
    // "Bonjour, " and " !" take 11 of the 255 bytes. A name of 244 fits exactly, 245 loses the "!"
    // but keeps the space, and from 246 on only 246 characters of the name remain.
    const std::vector<Row> rows = {
        {0, "Bonjour,  !"},
        {244, "Bonjour, " + repeated(244, 'n') + " !"},
        {245, "Bonjour, " + repeated(245, 'n') + " "},
        {246, "Bonjour, " + repeated(246, 'n')},
        {254, "Bonjour, " + repeated(246, 'n')},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name_length);
        const auto result = reference::expected(dialogue(typed(repeated(row.name_length, 'n')) + enter));
        // Only the greeting is cut; the name itself stays whole up to the 254 characters a line
        // can hold.
        EXPECT_EQ(result.name, repeated(row.name_length, 'n'));
        EXPECT_EQ(result.greeting, row.greeting);
    }
}

TEST(ReferenceDialogue, LongNameWrapsAndItsCutGreetingTakesFourRows)
{
    // The name fills three rows of 80 and 14 cells of a fourth, rows 4 to 7. The greeting's 255
    // bytes fill rows 8 to 10 and 15 cells of row 11, so the cursor ends on row 12.
    const auto result = reference::expected(dialogue(typed(repeated(254, 'n')) + enter));
    EXPECT_EQ(result.outcome.window,
              window({"Produit par :", "Le compilateur Tessaroline", "",
                      "Quel est votre nom ? :", repeated(80, 'n'), repeated(80, 'n'), repeated(80, 'n'),
                      repeated(14, 'n'), "Bonjour, " + repeated(71, 'n'), repeated(80, 'n'),
                      repeated(80, 'n'), repeated(15, 'n')}));
    EXPECT_EQ(result.outcome.cursor, (Cursor{0, 12}));
}

// A 255th character shows nothing and is not stored; moving left and typing still replaces.
TEST(ReferenceDialogue, LineHoldsAtMost254Characters)
{
    // Both b's are dropped at position 254. Left then goes to position 253, where c replaces the
    // last a.
    const auto result = reference::expected(
        dialogue(typed(repeated(254, 'a') + "bb") + keys({key(Kind::left)}) + typed("c") + enter));
    EXPECT_EQ(result.name, repeated(253, 'a') + "c");
    // Row 7 is the fourth row of the name and holds its last 14 characters, since 254 - 3 * 80 =
    // 14.
    EXPECT_EQ(result.outcome.window[7], repeated(13, 'a') + "c");
    EXPECT_EQ(result.outcome.window[8], "Bonjour, " + repeated(71, 'a'));
}

TEST(ReferenceDialogue, GreetingAsWideAsTheWindowLeavesAnEmptyRowBelowIt)
{
    // 9 + 69 + 2 is exactly 80, so the greeting wraps by itself onto row 6 and its line end then
    // moves on to row 7.
    const auto result = reference::expected(dialogue(typed(repeated(69, 'w')) + enter));
    EXPECT_EQ(result.outcome.window[5], "Bonjour, " + repeated(69, 'w') + " !");
    EXPECT_EQ(result.outcome.window[6], "");
    EXPECT_EQ(result.outcome.cursor, (Cursor{0, 7}));
}

// Moving back never leaves the row the cursor is on: a backspace at the left edge stays,
// so what the row above shows is not rubbed out or typed over.
TEST(ReferenceDialogue, MovingBackAfterAWrapStopsAtTheLeftEdge)
{
    // The 80th character wraps the cursor to the start of row 5. Backspace removes that character
    // from the name, but the cell on row 4 cannot be reached and still shows it.
    const auto rubbed_out =
        reference::expected(dialogue(typed(repeated(80, 'w')) + keys({key(Kind::backspace)}) + enter));
    EXPECT_EQ(rubbed_out.name, repeated(79, 'w'));
    EXPECT_EQ(rubbed_out.outcome.window[4], repeated(80, 'w'));
    EXPECT_EQ(rubbed_out.outcome.window[5], "");
    EXPECT_EQ(rubbed_out.outcome.window[6], "Bonjour, " + repeated(71, 'w'));
    // The greeting is 9 + 79 + 2 = 90 bytes long and takes rows 6 and 7.
    EXPECT_EQ(rubbed_out.outcome.cursor, (Cursor{0, 8}));

    // After 81 characters the cursor is in column 1 of row 5. The first Left reaches column 0 and
    // position 80, the second only lowers the position to 79. X thus replaces the 80th character
    // in the name, while on screen it covers the 81st.
    const auto typed_over = reference::expected(
        dialogue(typed(repeated(81, 'w')) + keys({key(Kind::left), key(Kind::left)}) + typed("X") + enter));
    EXPECT_EQ(typed_over.name, repeated(79, 'w') + "Xw");
    EXPECT_EQ(typed_over.outcome.window[4], repeated(80, 'w'));
    EXPECT_EQ(typed_over.outcome.window[5], "X");
}

// Control bytes in the name are drawn as cells while typed, but act when the greeting is written.
TEST(ReferenceDialogue, ControlBytesOfTheNameActInTheGreeting)
{
    const auto result =
        reference::expected(dialogue(typed("a") + keys({key(Kind::tab), ctrl('g')}) + typed("b") + enter));
    EXPECT_EQ(result.greeting, "Bonjour, a\t\ab !");
    // Each of the four bytes takes a cell, the bell included.
    EXPECT_EQ(result.outcome.window[4], "a○•b");
    // The bell makes no cell here, but the tab still does, because write acts only on CR, LF,
    // backspace and bell.
    EXPECT_EQ(result.outcome.window[5], "Bonjour, a○b !");
}

// One row of the table below. The stored name and the echo are given separately because they can
// differ: a line feed typed with Ctrl+J shows as a cell, yet cuts the name at that point.
struct EntryCase {
    // Also becomes the test's name through test_name, so two descriptions must differ in more than
    // punctuation.
    const char* what;
    std::vector<Press> entry;
    std::string name;        // Windows-1252
    std::string echoed_row;  // the row the name is typed on, as shown
};

class ReferenceLineEntry : public testing::TestWithParam<EntryCase> {};

TEST_P(ReferenceLineEntry, StoresAndEchoes)
{
    const auto result = reference::expected(dialogue(GetParam().entry));
    EXPECT_EQ(result.name, GetParam().name);
    // Row 4 is the first below the prompt, and the names in the table are short enough to stay on
    // it.
    EXPECT_EQ(result.outcome.window[4], GetParam().echoed_row);
    // Shows that the entry was used up by its last key: a press left over after the line's end
    // would make this 0.
    EXPECT_EQ(result.wait_presses_used, 1);
}

// GoogleTest accepts only letters, digits and underscores in the name of a parameterised test, so
// every other character becomes an underscore.
std::string test_name(std::string_view what)
{
    std::string name;
    for (const char c : what)
        name.push_back(std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
    return name;
}

const Key left = key(Kind::left);
const Key home = key(Kind::home);

// clang-format off
INSTANTIATE_TEST_SUITE_P(Keys, ReferenceLineEntry, testing::Values(
    EntryCase{"backspace and Ctrl+S erase at the end", typed("abcd") + keys({key(Kind::backspace), ctrl('s')}) + typed("x") + enter, "abx", "abx"},
    EntryCase{"Ctrl+H erases at the end", typed("ab") + keys({ctrl('h')}) + enter, "a", "a"},
    EntryCase{"backspace after Left does nothing", typed("abc") + keys({left, key(Kind::backspace), ctrl('s')}) + enter, "abc", "abc"},
    EntryCase{"Esc erases all", typed("abc") + keys({key(Kind::escape)}) + enter, "", ""},
    EntryCase{"Esc after Home erases all", typed("abc") + keys({home, key(Kind::escape)}) + typed("d") + enter, "d", "d"},
    EntryCase{"Ctrl+Y erases all", typed("abc") + keys({left, ctrl('y')}) + typed("e") + enter, "e", "e"},
    EntryCase{"Home, then typing replaces", typed("abcd") + keys({home}) + typed("XY") + enter, "XYcd", "XYcd"},
    EntryCase{"End goes back to the end", typed("abcd") + keys({home, key(Kind::end)}) + typed("e") + enter, "abcde", "abcde"},
    EntryCase{"Right passes one", typed("abcd") + keys({home, key(Kind::right)}) + typed("Z") + enter, "aZcd", "aZcd"},
    EntryCase{"Left stops at the start", typed("a") + keys({left, left}) + typed("b") + enter, "b", "b"},
    EntryCase{"Shift+Left moves", typed("ab") + keys({with_shift(left)}) + typed("c") + enter, "ac", "ac"},
    EntryCase{"Ctrl+Left and Ctrl+Home do nothing", typed("ab") + keys({with_ctrl(left), with_ctrl(home)}) + typed("c") + enter, "abc", "abc"},
    EntryCase{"keys without a byte do nothing", typed("a") + keys({key(Kind::up), key(Kind::down), key(Kind::insert), key(Kind::del),
        key(Kind::page_up), key(Kind::page_down), key(Kind::function), with_shift(key(Kind::tab)), ctrl('z'),
        alone(Modifier::shift), alone(Modifier::alt), alone(Modifier::caps_lock)}) + typed("b") + enter, "ab", "ab"},
    EntryCase{"Enter after moving left hands over the whole line", typed("abc") + keys({home}) + enter, "abc", "abc"},
    EntryCase{"tab and Ctrl+I are stored and shown as cells", typed("a") + keys({key(Kind::tab), ctrl('i')}) + typed("b") + enter, "a\t\tb", "a○○b"},
    EntryCase{"keypad slash and keypad Enter", keys({key(Kind::keypad_slash)}) + typed("x") + keys({key(Kind::keypad_enter)}), "/x", "/x"},
    EntryCase{"Ctrl+M ends the line", typed("ab") + keys({ctrl('m')}), "ab", "ab"},
    EntryCase{"Ctrl+J is stored and cuts the name", typed("ab") + keys({ctrl('j')}) + typed("cd") + enter, "ab", "ab◙cd"},
    EntryCase{"Windows-1252 characters", keys({character(U'é'), character(U'€'), character(U'Œ'), character(U'ÿ')}) + enter, "\xE9\x80\x8C\xFF", "é€Œÿ"},
    EntryCase{"characters outside the code page", keys({character(0x0100), character(0x4E2D), character(0x1F600), character(0x0085)}) + enter, "????", "????"},
    EntryCase{"Alt+keypad with leading zeros", keys({alt_keypad("065"), alt_keypad("0000066")}) + enter, "AB", "AB"},
    EntryCase{"Alt+keypad over 255", keys({alt_keypad("321"), alt_keypad("1000")}) + enter, "A\xE8", "Aè"},
    EntryCase{"Alt+keypad 256 and 0 give nothing", typed("a") + keys({alt_keypad("256"), alt_keypad("0"), alt_keypad("")}) + typed("b") + enter, "ab", "ab"},
    EntryCase{"Alt+keypad 8 erases, 27 erases all, 26 does nothing", typed("abc") + keys({alt_keypad("8"), alt_keypad("26")}) + typed("d") +
        keys({alt_keypad("27")}) + typed("e") + enter, "e", "e"},
    EntryCase{"Alt+keypad 13 ends the line", typed("ab") + keys({alt_keypad("13")}), "ab", "ab"},
    EntryCase{"Alt+keypad control bytes and the undefined ones", keys({alt_keypad("1"), alt_keypad("7"), alt_keypad("127"), alt_keypad("129"),
        alt_keypad("157"), alt_keypad("160")}) + enter, "\x01\x07\x7F\x81\x9D\xA0", "☺•⌂\uFFFD\uFFFD\u00A0"}
), [](const testing::TestParamInfo<EntryCase>& param_info) { return test_name(param_info.param.what); });
// clang-format on

TEST(ReferenceFinalWait, TakesTheFirstKeyThatQualifies)
{
    // The expected number counts the presses that were passed over as well as the one that ends
    // the wait: nine that do not qualify and then Up make 10.
    struct Row {
        const char* what;
        std::vector<Press> entry;
        std::vector<Press> wait;
        int wait_presses_used;
    };
    // In the rows that expect 0, a key typed after the Enter already ends the wait, so even an
    // empty wait list is enough. In the last row the lone Shift belongs to the entry and is not
    // counted, so the x after it is the first press of the wait.
    const std::vector<Row> rows = {
        {"a character", typed("a") + enter, any_key, 1},
        {"lone modifiers and zero codes do not qualify, Up does", typed("a") + enter,
         keys({alone(Modifier::shift), alt_keypad("256"), alone(Modifier::ctrl), alone(Modifier::alt),
               alone(Modifier::caps_lock), alone(Modifier::num_lock), alone(Modifier::scroll_lock),
               alt_keypad("0"), alt_keypad(""), key(Kind::up)}),
         10},
        {"Shift+Tab, Ctrl+Z and a function key qualify", typed("a") + enter,
         keys({with_shift(key(Kind::tab)), ctrl('z'), with_ctrl(key(Kind::function))}), 1},
        {"an Alt+keypad code", typed("a") + enter, keys({alone(Modifier::num_lock), alt_keypad("65")}), 2},
        {"a key typed after the Enter", typed("a") + enter + typed("b"), {}, 0},
        {"the first of the keys typed after the Enter", typed("a") + enter + typed("bc"), {}, 0},
        {"a lone modifier typed after the Enter", typed("a") + enter + keys({alone(Modifier::shift)}),
         any_key, 1},
    };
    for (const Row& row : rows) {
        // Names the failing row in the output, since all rows share one check.
        SCOPED_TRACE(row.what);
        EXPECT_EQ(reference::expected(dialogue(row.entry, row.wait)).wait_presses_used,
                  row.wait_presses_used);
    }
}

TEST(ReferenceFinalWait, RefusesCasesThatNeverEnd)
{
    // 512 is 0 modulo 256, so neither press of the wait qualifies and the presses run out.
    EXPECT_THROW(
        reference::expected(dialogue(typed("a") + enter, keys({alone(Modifier::shift), alt_keypad("512")}))),
        std::invalid_argument);
    // Without an Enter the wait's key is typed into the line, which still never ends.
    EXPECT_THROW(reference::expected(dialogue(typed("a"), any_key)), std::invalid_argument);
}

TEST(ReferenceCase, RefusesWhatDoesNotFitTheWindow)
{
    // Each case is valid except for one value. Columns run from 0 to 79 in this window, so 80 is
    // the first that is refused.
    Case cursor_outside = dialogue(typed("a") + enter);
    cursor_outside.cursor_column = 80;
    Case line_too_long = dialogue(typed("a") + enter);
    // One character more than the window is wide: a starting line is refused, not wrapped or cut.
    line_too_long.screen = {{0, repeated(81, '-')}};
    Case window_below_buffer = dialogue(typed("a") + enter);
    window_below_buffer.window_top = 1;
    // The constructor of Screen accepts this case and the next one; they are refused only when
    // read_line asks effect_of for the key's byte.
    Case bad_ctrl_letter = dialogue(keys({ctrl('1')}) + enter);
    Case bad_digits = dialogue(keys({alt_keypad("6a")}) + enter);
    for (const Case& c : {cursor_outside, line_too_long, window_below_buffer, bad_ctrl_letter, bad_digits})
        EXPECT_THROW(reference::expected(c), std::invalid_argument);
}

// The rows sit at the edges of each range: 0x7E is taken as it is and 0x7F is not, 0xA0 to 0xFF
// keep their number, and 0x80 and 0x9F are the ends of the table. The code points 0x81 and 0x9D
// are not entries of the table, so they give '?'.
TEST(ReferenceCharacters, TypedCharactersGiveWindows1252Bytes)
{
    struct Row {
        char32_t typed;
        unsigned char byte;
    };
    // clang-format off
    const std::vector<Row> rows = {
        {U' ', 0x20}, {U'A', 0x41}, {U'~', 0x7E}, {0x7F, '?'}, {0x09, '?'}, {0x00, '?'},
        {0xA0, 0xA0}, {U'é', 0xE9}, {U'ÿ', 0xFF}, {0x0100, '?'},
        {U'€', 0x80}, {U'‚', 0x82}, {U'Š', 0x8A}, {U'Ž', 0x8E}, {U'‘', 0x91}, {U'™', 0x99}, {U'ž', 0x9E}, {U'Ÿ', 0x9F},
        {0x0081, '?'}, {0x009D, '?'}, {0x4E2D, '?'}, {0x1F600, '?'},
    };
    // clang-format on
    for (const Row& row : rows)
        EXPECT_EQ(reference::byte_of_character(row.typed), row.byte)
            << std::hex << static_cast<unsigned>(row.typed);
}

// Covers both ends of the control table (0x01 and 0x1F) and all five bytes the code page leaves
// undefined, which show as U+FFFD. Byte 0 shows as a space, like 0x20.
TEST(ReferenceCharacters, CellsShowTheConsoleGlyphs)
{
    struct Row {
        unsigned char byte;
        std::string shown;
    };
    // clang-format off
    const std::vector<Row> rows = {
        {0x00, " "}, {0x01, "☺"}, {0x07, "•"}, {0x09, "○"}, {0x0A, "◙"}, {0x0D, "♪"}, {0x1B, "←"}, {0x1F, "▼"},
        {0x20, " "}, {0x41, "A"}, {0x7E, "~"}, {0x7F, "⌂"},
        {0x80, "€"}, {0x81, "\uFFFD"}, {0x8D, "\uFFFD"}, {0x8F, "\uFFFD"}, {0x90, "\uFFFD"}, {0x9D, "\uFFFD"},
        {0x9C, "œ"}, {0x9F, "Ÿ"}, {0xA0, "\u00A0"}, {0xE9, "é"}, {0xFF, "ÿ"},
    };
    // clang-format on
    for (const Row& row : rows)
        EXPECT_EQ(reference::shown_as(row.byte), row.shown) << std::hex << static_cast<unsigned>(row.byte);
}

TEST(ReferenceStreams, GreetsTheFirstLineOfTheInput)
{
    // Every run writes this, whatever its input; the input itself must not appear in it, as a
    // redirected stream has no echo.
    const std::string before =
        "Produit par :\r\nLe compilateur Tessaroline\r\n\r\nQuel est votre nom ? :\r\n";
    struct Row {
        std::string input;
        std::string greeting_line;
    };
    // CR LF, LF alone, byte 26 and the plain end of the input each end the name. The literal with
    // byte 26 is split in two because the hex escape would otherwise take the following "a" as
    // another digit. Of the 300 n's the name keeps 255, and the greeting has room for 246.
    const std::vector<Row> rows = {
        {"Ana\r\nrest\r\n", "Bonjour, Ana !\r\n"},
        {"Ana\nBob\n", "Bonjour, Ana !\r\n"},
        {"Ana", "Bonjour, Ana !\r\n"},
        {"An\x1A"
         "a\n",
         "Bonjour, An !\r\n"},
        {"", "Bonjour,  !\r\n"},
        {"\r\n", "Bonjour,  !\r\n"},
        {repeated(300, 'n'), "Bonjour, " + repeated(246, 'n') + "\r\n"},
    };
    // Compares the whole output, so a changed line end or an extra byte fails too.
    for (const Row& row : rows)
        EXPECT_EQ(reference::expected_stream_output(row.input), before + row.greeting_line);
}

}  // namespace
