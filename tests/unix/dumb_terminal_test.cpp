// A terminal that takes no escape sequences (TERM unset or dumb: an editor's shell
// buffer, a log) gets only CR, LF, BS and printable characters, and no questions.
#include <gtest/gtest.h>

#include "native_terminal.hpp"
#include "printers.hpp"

namespace {

using namespace native;

// The first byte that is neither printable nor CR, LF or BS, escaped, with its
// position; empty when there is none.
std::string first_control_beyond_cr_lf_bs(std::string_view transcript)
{
    for (std::size_t at = 0; at < transcript.size(); ++at) {
        const auto byte = static_cast<unsigned char>(transcript[at]);
        if (byte < 0x20 && byte != '\r' && byte != '\n' && byte != '\b') {
            return "byte " + std::to_string(unsigned{byte}) + " at " + std::to_string(at);
        }
        if (byte == 0x7F) {
            return "DEL at " + std::to_string(at);
        }
    }
    return "";
}

class DumbTerminal : public testing::TestWithParam<TerminalKind> {};

TEST_P(DumbTerminal, GetsPlainBytesOnlyAndTheEditingStillLands)
{
    e2e::Terminal terminal(launch(GetParam()));
    ASSERT_NO_FATAL_FAILURE(type_and_edit_a_name(terminal));
    ASSERT_NO_FATAL_FAILURE(expect_keys_to_end_the_program(terminal, "x"));
    EXPECT_EQ(first_control_beyond_cr_lf_bs(terminal.transcript()), "");
    EXPECT_EQ(differences(fresh_terminal_modes(), modes_of(terminal)), "");
}

// In the C locale (LC_ALL=C, or no locale at all) a UTF-8 terminal's accented letter
// is one character, typed and greeted as such.
TEST(CLocale, AUtf8TerminalsAccentedLetterIsOneCharacter)
{
    e2e::Launch c_locale = launch(TerminalKind::answering);
    c_locale.environment["LC_ALL"] = "C";
    e2e::Terminal terminal(c_locale);
    ASSERT_TRUE(wait_for_prompt(terminal)) << terminal.dump();
    terminal.send("Zo\xc3\xa9\r");
    ASSERT_TRUE(terminal.wait_for_row(5, "Bonjour, Zo\u00e9 !", kTimeout)) << terminal.dump();
    EXPECT_EQ(terminal.row(4), "Zo\u00e9");
    ASSERT_NO_FATAL_FAILURE(expect_keys_to_end_the_program(terminal, "x"));
}

INSTANTIATE_TEST_SUITE_P(Native, DumbTerminal, testing::Values(TerminalKind::dumb, TerminalKind::no_term),
                         testing_support::case_name);

}  // namespace
