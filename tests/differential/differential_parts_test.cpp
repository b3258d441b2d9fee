// The differential run's own parts: what each terminal is made to send for a key, the
// cases a seed gives, and how a difference reads.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

#include "cases.hpp"
#include "comparison.hpp"
#include "printers.hpp"
#include "terminal_fit.hpp"
#include "terminal_keys.hpp"

namespace differential {
namespace {

using testing_support::PrintTo;
using Kind = Key::Kind;

// The fields not given keep their defaults, so two keys made from the same kind and code compare
// equal, which the expected presses of the fit test rely on.
Key key(Kind kind, std::uint32_t code = 0)
{
    Key k;
    k.kind = kind;
    k.code = code;
    return k;
}

// Works on its own copy of the key and sets both flags, so a false clears a modifier the key
// already had.
Key with(Key k, bool shift, bool ctrl)
{
    k.shift = shift;
    k.ctrl = ctrl;
    return k;
}

// One key and what each terminal is to send for it. An empty optional in `legacy` means that
// legacy_bytes must give no value, which is not the same as an empty string.
struct BytesCase {
    std::string name;
    Key key;
    std::optional<std::string> legacy;
    std::string kitty;
};

// The code is kept as the digits typed, since each is a key press of its own: "65" is the keypad's
// 6 and then its 5 while Alt is held.
Key alt_code(std::string digits)
{
    Key k = key(Kind::alt_keypad);
    k.digits = std::move(digits);
    return k;
}

// The bytes as xterm and kitty (flags 31, Num Lock on) send them.
const BytesCase kBytes[] = {
    {"letter", key(Kind::character, 'a'), "a", "\x1b[97;1;97u\x1b[97;1:3u"},
    {"capital_with_shift", key(Kind::character, 'A'), "A",
     "\x1b[57441;2u\x1b[97:65;2;65u\x1b[97:65;2:3u\x1b[57441;1:3u"},
    {"accented", key(Kind::character, 0xE9), "\xc3\xa9", "\x1b[233;1;233u\x1b[233;1:3u"},
    {"euro_sign", key(Kind::character, 0x20AC), "\xe2\x82\xac", "\x1b[8364;1;8364u\x1b[8364;1:3u"},
    {"ctrl_s", key(Kind::ctrl_letter, 's'), "\x13", "\x1b[57442;5u\x1b[115;5u\x1b[115;5:3u\x1b[57442;1:3u"},
    {"enter", key(Kind::enter), "\r", "\x1b[13u\x1b[13;1:3u"},
    {"keypad_enter", key(Kind::keypad_enter), "\r", "\x1b[57414;129u\x1b[57414;129:3u"},
    {"shift_tab", with(key(Kind::tab), true, false), "\x1b[Z",
     "\x1b[57441;2u\x1b[9;2u\x1b[9;2:3u\x1b[57441;1:3u"},
    {"backspace", key(Kind::backspace), "\x7f", "\x1b[127u\x1b[127;1:3u"},
    {"escape", key(Kind::escape), "\x1b", "\x1b[27u\x1b[27;1:3u"},
    {"left", key(Kind::left), "\x1b[D", "\x1b[D\x1b[1;1:3D"},
    {"shift_home", with(key(Kind::home), true, false), "\x1b[1;2H",
     "\x1b[57441;2u\x1b[1;2H\x1b[1;2:3H\x1b[57441;1:3u"},
    {"ctrl_end", with(key(Kind::end), false, true), "\x1b[1;5F",
     "\x1b[57442;5u\x1b[1;5F\x1b[1;5:3F\x1b[57442;1:3u"},
    {"delete", key(Kind::del), "\x1b[3~", "\x1b[3~\x1b[3;1:3~"},
    {"f1", key(Kind::function, 1), "\x1bOP", "\x1b[P\x1b[1;1:3P"},
    {"f3", key(Kind::function, 3), "\x1b[13~", "\x1b[13~\x1b[13;1:3~"},
    {"f12", key(Kind::function, 12), "\x1b[24~", "\x1b[24~\x1b[24;1:3~"},
    {"alt_keypad_65", alt_code("65"), std::nullopt,
     "\x1b[57443;3u\x1b[57405;131u\x1b[57405;131:3u\x1b[57404;131u\x1b[57404;131:3u\x1b[57443;1:3u"},
};

class TerminalBytes : public testing::TestWithParam<BytesCase> {};

TEST_P(TerminalBytes, AreWhatTheTerminalSends)
{
    EXPECT_EQ(legacy_bytes(GetParam().key), GetParam().legacy);
    EXPECT_EQ(kitty_bytes(GetParam().key), GetParam().kitty);
}

// The prefix puts these tests in the suite Keys/TerminalBytes, apart from the plain TerminalBytes
// tests below: GoogleTest allows one fixture class per suite, and the plain tests do not use this
// one.
INSTANTIATE_TEST_SUITE_P(Keys, TerminalBytes, testing::ValuesIn(kBytes), testing_support::case_name);

TEST(TerminalBytes, AHeldKeyRepeatsUnderTheKittyProtocol)
{
    // The count includes the first press: 3 gives one press, two repeat events (marked :2) and one
    // release (:3).
    EXPECT_EQ(kitty_bytes(key(Kind::character, 'x'), 3),
              "\x1b[120;1;120u\x1b[120;1:2;120u\x1b[120;1:2;120u\x1b[120;1:3u");
    // The first press of an arrow has the short form; the repeat and the release need the 1;1 in
    // front to carry their event type.
    EXPECT_EQ(kitty_bytes(key(Kind::left), 2), "\x1b[D\x1b[1;1:2D\x1b[1;1:3D");
}

TEST(TerminalBytes, LoneLocksAreToggledBackAndLoneModifiersAreNothingAtALegacyTerminal)
{
    // The second field is 1 plus the modifier bits, so it is 65 while Caps Lock (64) is on. The
    // second tap turns the lock off again, so that it does not change the keys that follow.
    Key caps = key(Kind::lone_modifier);
    caps.modifier = Key::Modifier::caps_lock;
    EXPECT_EQ(kitty_bytes(caps), "\x1b[57358;65u\x1b[57358;65:3u\x1b[57358u\x1b[57358;1:3u");
    EXPECT_EQ(legacy_bytes(caps), std::nullopt);
}

// What a console that reads a terminal's bytes is given of a case: only what it cannot
// do is left out or changed, and the time before a press left out still passes.
TEST(TerminalFit, LeavesOutOnlyWhatTheTerminalCannotDo)
{
    Key lone = key(Kind::lone_modifier);
    lone.modifier = Key::Modifier::shift;
    // The number beside each key is the pause before its press. The three presses typed ahead are
    // a, Ctrl+Z and the Alt code.
    Case c;
    c.columns = 40;
    c.rows = 20;
    c.buffer_rows = 30;
    c.window_top = 10;
    c.typed_ahead = 3;
    c.entry = {
        {key(Kind::character, 'a'), 0}, {key(Kind::ctrl_letter, 'z'), 30}, {alt_code("65"), 5},
        {key(Kind::escape), 0},         {key(Kind::character, 'b'), 10},   {key(Kind::ctrl_letter, 'j'), 0},
        {key(Kind::enter), 0}};
    c.wait = {{lone, 40}, {key(Kind::character, 'q'), 20}};

    // Ctrl+Z and the Alt code go, and their pauses move to the next press kept: Escape waits 30 +
    // 5 + 0 = 35. The b after it waits 150 instead of 10, because a reader that tells a lone
    // Escape by time could take the two as one sequence. Ctrl+J becomes Enter through
    // line_feed_is_enter.
    const Case legacy = fit_to_terminal(c, {.line_feed_is_enter = true, .escape_read_by_time = true});
    // The fitted screen has no rows outside the window: the buffer's 30 rows become the window's
    // 20, and the window moves from row 10 to the top.
    EXPECT_EQ(legacy.buffer_rows, 20);
    EXPECT_EQ(legacy.window_top, 0);
    const std::vector<Press> legacy_entry{{key(Kind::character, 'a'), 0},
                                          {key(Kind::escape), 35},
                                          {key(Kind::character, 'b'), 150},
                                          {key(Kind::enter), 0},
                                          {key(Kind::enter), 0}};
    EXPECT_EQ(legacy.entry, legacy_entry);
    EXPECT_EQ(legacy.typed_ahead, 1) << "the three typed ahead, less the two left out";
    EXPECT_EQ(legacy.wait, (std::vector<Press>{{key(Kind::character, 'q'), 60}}));

    const Case kitty = fit_to_terminal(c, {.kitty = true});
    EXPECT_EQ(kitty.entry.size(), 6U) << "only Ctrl+Z is left out";
    // The Alt code can be sent here and takes over the pause of Ctrl+Z: 30 + 5 = 35.
    EXPECT_EQ(kitty.entry[1], (Press{alt_code("65"), 35}));
    EXPECT_EQ(kitty.entry[4].key, key(Kind::ctrl_letter, 'j'));
    EXPECT_EQ(kitty.wait, c.wait);

    // With suspend_key off, Ctrl+Z is a key like the others and keeps its place at index 1.
    const Case pseudo_console = fit_to_terminal(c, {.suspend_key = false, .type_ahead = false});
    EXPECT_EQ(pseudo_console.entry[1].key, key(Kind::ctrl_letter, 'z'));
    EXPECT_EQ(pseudo_console.typed_ahead, 0);
}

TEST(Cases, TheSameSeedGivesTheSameCaseAndOthersDiffer)
{
    // A reported difference names its seed as the way to run it again, so a case may depend on
    // nothing but the seed.
    EXPECT_EQ(generate(42), generate(42));
    EXPECT_NE(generate(42), generate(43));
}

// Over many seeds the generator reaches every class of key and every kind of screen
// that the comparison is meant to try.
TEST(Cases, ManySeedsReachEveryClassOfKeyAndScreen)
{
    // These gather over the whole loop. Kinds and held keys are taken from the entry alone, so a
    // key drawn just for the final wait does not count.
    std::set<Kind> kinds;
    bool long_line = false;
    bool taller_buffer = false;
    bool last_row = false;
    bool narrow = false;
    bool held = false;
    bool typed_ahead = false;
    for (std::uint64_t seed = 1; seed <= 2000; ++seed) {
        const Case c = generate(seed);
        for (const Press& press : c.entry) {
            kinds.insert(press.key.kind);
            held = held || press.repeats > 1;
        }
        long_line = long_line || c.entry.size() > 254;
        taller_buffer = taller_buffer || c.buffer_rows > c.rows;
        // Rows count from 0: in a window of 25 rows the last is 24.
        last_row = last_row || c.cursor_row == c.rows - 1;
        narrow = narrow || c.columns == 20;
        typed_ahead = typed_ahead || c.typed_ahead > 0;
        // Unlike the flags, these must hold for each seed: no window under 20 by 20, and at least
        // one key for the final wait.
        EXPECT_GE(c.columns, 20);
        EXPECT_GE(c.rows, 20);
        EXPECT_FALSE(c.wait.empty());
    }
    // A kind added to the generator changes the 21, and one no longer drawn makes the set smaller;
    // either fails here.
    EXPECT_EQ(kinds.size(), 21u) << "a kind of key never drawn";
    EXPECT_TRUE(long_line && taller_buffer && last_row && narrow && held && typed_ahead);
}

TEST(Differences, NameTheFirstDifferingCellWithBothValues)
{
    Outcome expected;
    expected.window = {"Bonjour, Ana !", ""};
    Outcome actual = expected;
    actual.window[0] = "Bonjour, Ama !";
    // Columns count from 0: "Bonjour, A" fills 0 to 9, so the differing letter is in column 10.
    EXPECT_EQ(first_difference(expected, actual), "cell (column 10, row 0) shows \"m\", the reference \"n\"\n"
                                                  "    row 0 shows  |Bonjour, Ama !|\n"
                                                  "    the reference |Bonjour, Ana !|");
    // Starting again from `expected` leaves one difference at a time, so this test does not settle
    // which is named first when there are several.
    actual = expected;
    actual.cursor = {3, 1};
    EXPECT_EQ(first_difference(expected, actual),
              "the cursor at (column 3, row 1), the reference's at (column 0, row 0)");
    actual = expected;
    actual.status = 5;
    EXPECT_EQ(first_difference(expected, actual), "exit status 5, the reference 0");
    EXPECT_EQ(first_difference(expected, expected), "");
}

// A stream's output is Windows-1252: its bytes from 0x80 up are written out, never
// sent to the terminal as they are.
TEST(Differences, ShowAStreamsSingleByteTextEscaped)
{
    // The escape \xe9 ends at the space; a hex digit right after it would be read as part of it.
    Outcome expected;
    expected.stream_output = "Bonjour, Zo\xe9 !\r\n";
    Outcome actual;
    actual.stream_output = "Bonjour, Zo? !\r\n";
    EXPECT_EQ(first_difference(expected, actual), "standard output\n"
                                                  "    is            \"Bonjour, Zo? !\\x0d\\x0a\"\n"
                                                  "    the reference \"Bonjour, Zo\\xe9 !\\x0d\\x0a\"");
}

}  // namespace
}  // namespace differential
