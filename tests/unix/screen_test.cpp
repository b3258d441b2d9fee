// What the screen shows at terminals that answer the cursor query and at one that
// answers nothing, for text that starts anywhere, long pastes and every byte value.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "native_terminal.hpp"
#include "printers.hpp"

namespace {

using namespace native;

void end_with_key(e2e::Terminal& terminal, std::string_view key)
{
    ASSERT_NO_FATAL_FAILURE(expect_keys_to_end_the_program(terminal, key));
    EXPECT_EQ(first_other_control(terminal.transcript()), "");
}

// Where the terminal's cursor is not known, every move is relative, so the line
// entry's editing still lands on the right cells.
class AnyTerminal : public testing::TestWithParam<TerminalKind> {};

TEST_P(AnyTerminal, EditingLandsOnTheRightCells)
{
    e2e::Terminal terminal(launch(GetParam()));
    ASSERT_NO_FATAL_FAILURE(type_and_edit_a_name(terminal));
    end_with_key(terminal, "x");
}

TEST_P(AnyTerminal, StartsWhereTheCursorStands)
{
    e2e::Terminal terminal(launch(GetParam(), R"(printf 'un\ndeux\n'; exec "$@")"));
    ASSERT_TRUE(wait_for_prompt(terminal, 5)) << terminal.dump();
    terminal.send("Zoe\r");
    ASSERT_TRUE(terminal.wait_for_row(7, "Bonjour, Zoe !", kTimeout)) << terminal.dump();
    EXPECT_EQ(terminal.rows()[0], "un");
    EXPECT_EQ(terminal.rows()[2], "Produit par :");
    end_with_key(terminal, "x");
}

TEST_P(AnyTerminal, StartsOnTheBottomRowAndScrolls)
{
    e2e::Terminal terminal(launch(GetParam(), R"(for i in $(seq 30); do echo "line $i"; done; exec "$@")"));
    ASSERT_TRUE(wait_for_prompt(terminal, 22)) << terminal.dump();
    terminal.send("Zoe\r");
    ASSERT_TRUE(terminal.wait_until(
        [](const e2e::Terminal& t) {
            return t.row(22) == "Bonjour, Zoe !" && t.cursor() == e2e::CursorPosition{23, 0};
        },
        kTimeout))
        << terminal.dump();
    const std::vector<std::string> rows = terminal.rows();
    EXPECT_EQ(rows[16], "line 30");
    EXPECT_EQ(rows[17], "Produit par :");
    EXPECT_EQ(rows[21], "Zoe");
    end_with_key(terminal, "x");
}

// Keys typed while the program still waits for the terminal's answers are kept, in
// order; an answer that comes after the wait is never typed.
TEST(StartupAnswers, KeysTypedDuringTheWaitAreKept)
{
    e2e::Terminal terminal(launch(TerminalKind::silent));
    ASSERT_TRUE(terminal.wait_for_per_key_mode(kTimeout));
    terminal.send("Zo\x1b[De\x1b[Cl\r");
    ASSERT_TRUE(terminal.wait_until(
        [](const e2e::Terminal& t) {
            return t.row(5) == "Bonjour, Zel !" && t.cursor() == e2e::CursorPosition{6, 0};
        },
        kTimeout))
        << terminal.dump();
    end_with_key(terminal, "x");
}

TEST(StartupAnswers, LateAnswerIsNotTyped)
{
    e2e::Terminal terminal(launch(TerminalKind::silent));
    ASSERT_TRUE(wait_for_prompt(terminal)) << terminal.dump();
    terminal.send("\x1b[1;1R\x1b[?0u\x1b[?62;22cA\r");
    ASSERT_TRUE(terminal.wait_for_row(5, "Bonjour, A !", kTimeout)) << terminal.dump();
    end_with_key(terminal, "x");
}

INSTANTIATE_TEST_SUITE_P(Native, AnyTerminal, testing::Values(TerminalKind::answering, TerminalKind::silent),
                         testing_support::case_name);

// `text` as the screen shows it from the start of `first_row`, wrapped at 80 columns.
void expect_rows(const e2e::Terminal& terminal, int first_row, const std::vector<std::string>& cells)
{
    for (std::size_t at = 0; at < cells.size(); at += 80) {
        std::string row;
        for (std::size_t i = at; i < std::min(cells.size(), at + 80); ++i) {
            row += cells[i];
        }
        while (!row.empty() && row.back() == ' ') {
            row.pop_back();
        }
        EXPECT_EQ(terminal.row(first_row + static_cast<int>(at / 80)), row) << terminal.dump();
    }
}

std::vector<std::string> cells_of(std::string_view text)
{
    std::vector<std::string> cells;
    for (const char c : text) {
        cells.emplace_back(1, c);
    }
    return cells;
}

TEST(PastedText, ThousandCharactersKeepTheFirst254)
{
    e2e::Terminal terminal(launch(TerminalKind::answering));
    ASSERT_TRUE(wait_for_prompt(terminal)) << terminal.dump();
    std::string pasted;
    for (int i = 0; i < 1000; ++i) {
        pasted += static_cast<char>('a' + i % 26);
    }
    terminal.send(pasted + "\r");
    const std::string greeting = "Bonjour, " + pasted.substr(0, 246);
    ASSERT_TRUE(terminal.wait_until([](const e2e::Terminal& t) { return t.cursor().row == 12; }, kTimeout))
        << terminal.dump();
    expect_rows(terminal, 4, cells_of(pasted.substr(0, 254)));
    expect_rows(terminal, 8, cells_of(greeting));
    EXPECT_EQ(terminal.cursor(), (e2e::CursorPosition{12, 0}));
    end_with_key(terminal, "x");
}

// What a UTF-8 terminal shows for a byte of the line, in UTF-8: a control byte as the
// Windows console's glyph of it (code page 437's), 0x80 to 0x9F as Windows-1252 has
// them, U+FFFD for the five it leaves undefined, and the rest as Latin-1.
// clang-format off
constexpr std::array<std::string_view, 32> kControlGlyphs = {
    " ",            "\xE2\x98\xBA", "\xE2\x98\xBB", "\xE2\x99\xA5",  // (space) ☺ ☻ ♥
    "\xE2\x99\xA6", "\xE2\x99\xA3", "\xE2\x99\xA0", "\xE2\x80\xA2",  // ♦ ♣ ♠ •
    "\xE2\x97\x98", "\xE2\x97\x8B", "\xE2\x97\x99", "\xE2\x99\x82",  // ◘ ○ ◙ ♂
    "\xE2\x99\x80", "\xE2\x99\xAA", "\xE2\x99\xAB", "\xE2\x98\xBC",  // ♀ ♪ ♫ ☼
    "\xE2\x96\xBA", "\xE2\x97\x84", "\xE2\x86\x95", "\xE2\x80\xBC",  // ► ◄ ↕ ‼
    "\xC2\xB6",     "\xC2\xA7",     "\xE2\x96\xAC", "\xE2\x86\xA8",  // ¶ § ▬ ↨
    "\xE2\x86\x91", "\xE2\x86\x93", "\xE2\x86\x92", "\xE2\x86\x90",  // ↑ ↓ → ←
    "\xE2\x88\x9F", "\xE2\x86\x94", "\xE2\x96\xB2", "\xE2\x96\xBC",  // ∟ ↔ ▲ ▼
};
constexpr std::string_view kDeleteGlyph = "\xE2\x8C\x82";  // ⌂
constexpr std::array<std::string_view, 32> kWindows1252High = {
    "\xE2\x82\xAC", "\xEF\xBF\xBD", "\xE2\x80\x9A", "\xC6\x92",      // € (none) ‚ ƒ
    "\xE2\x80\x9E", "\xE2\x80\xA6", "\xE2\x80\xA0", "\xE2\x80\xA1",  // „ … † ‡
    "\xCB\x86",     "\xE2\x80\xB0", "\xC5\xA0",     "\xE2\x80\xB9",  // ˆ ‰ Š ‹
    "\xC5\x92",     "\xEF\xBF\xBD", "\xC5\xBD",     "\xEF\xBF\xBD",  // Œ (none) Ž (none)
    "\xEF\xBF\xBD", "\xE2\x80\x98", "\xE2\x80\x99", "\xE2\x80\x9C",  // (none) ‘ ’ “
    "\xE2\x80\x9D", "\xE2\x80\xA2", "\xE2\x80\x93", "\xE2\x80\x94",  // ” • – —
    "\xCB\x9C",     "\xE2\x84\xA2", "\xC5\xA1",     "\xE2\x80\xBA",  // ˜ ™ š ›
    "\xC5\x93",     "\xEF\xBF\xBD", "\xC5\xBE",     "\xC5\xB8",      // œ (none) ž Ÿ
};
// clang-format on

std::string shown_as(unsigned byte)
{
    if (byte < 0x20) {
        return std::string(kControlGlyphs[byte]);
    }
    if (byte < 0x7F) {
        return std::string(1, static_cast<char>(byte));
    }
    if (byte == 0x7F) {
        return std::string(kDeleteGlyph);
    }
    if (byte <= 0x9F) {
        return std::string(kWindows1252High[byte - 0x80]);
    }
    return {static_cast<char>(0xC0 | (byte >> 6)), static_cast<char>(0x80 | (byte & 0x3F))};
}

// Every byte that the line entry stores, typed as an Alt + keypad code, is shown as
// its character or glyph, and none drives the terminal. The line ends at LF, and the
// greeting's output takes BEL as a control, so both are in the echo only.
TEST(EveryByte, ReachesTheScreenAsACharacter)
{
    e2e::Terminal terminal(launch(TerminalKind::kitty));
    ASSERT_TRUE(wait_for_prompt(terminal)) << terminal.dump();
    constexpr std::string_view kNotInTheName("\x00\x08\x0a\x0d\x13\x19\x1a\x1b", 8);
    std::string keys;
    std::vector<std::string> typed;
    std::vector<std::string> greeting = cells_of("Bonjour, ");
    for (unsigned byte = 0; byte < 256; ++byte) {
        if (kNotInTheName.find(static_cast<char>(byte)) == std::string_view::npos) {
            keys += kitty::alt_keypad(byte);
            typed.push_back(shown_as(byte));
            if (byte != 7 && typed.size() <= 246) {
                greeting.push_back(typed.back());
            }
        }
    }
    ASSERT_EQ(typed.size(), 248u);
    terminal.send(keys + kitty::press(kitty::enter));
    ASSERT_TRUE(terminal.wait_until([](const e2e::Terminal& t) { return t.cursor().row == 12; }, kTimeout))
        << terminal.dump();
    expect_rows(terminal, 4, typed);
    expect_rows(terminal, 8, greeting);

    EXPECT_EQ(terminal.title(), "");
    EXPECT_EQ(terminal.icon_name(), "");
    EXPECT_FALSE(terminal.alternate_screen());
    EXPECT_EQ(terminal.mouse_mode(), 0);
    EXPECT_TRUE(terminal.cursor_visible());
    EXPECT_EQ(terminal.bells(), 0);
    for (int row = 12; row < 24; ++row) {
        EXPECT_EQ(terminal.row(row), "") << terminal.dump();
    }
    end_with_key(terminal, kitty::press('x'));
}

}  // namespace
