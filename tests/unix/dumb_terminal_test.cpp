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
    ASSERT_TRUE(terminal.wait_for_row(3, "Quel est votre nom ? :", kTimeout)) << terminal.dump();
    terminal.send("Mario\x1b[D\x1b[Dk\x1b[H");
    ASSERT_TRUE(terminal.wait_until(
        [](const e2e::Terminal& t) {
            return t.row(4) == "Marko" && t.cursor() == e2e::CursorPosition{4, 0};
        },
        kTimeout))
        << terminal.dump();
    terminal.send("\x1b[F\x7f\r");
    ASSERT_TRUE(terminal.wait_until(
        [](const e2e::Terminal& t) {
            return t.row(5) == "Bonjour, Mark !" && t.cursor() == e2e::CursorPosition{6, 0};
        },
        kTimeout))
        << terminal.dump();
    terminal.send("x");
    const auto status = terminal.wait_for_exit(kTimeout);
    ASSERT_TRUE(status) << terminal.dump();
    EXPECT_EQ(*status, (e2e::ExitStatus{true, 0}));
    EXPECT_EQ(first_control_beyond_cr_lf_bs(terminal.transcript()), "");
    EXPECT_EQ(differences(fresh_terminal_modes(), modes_of(terminal)), "");
}

INSTANTIATE_TEST_SUITE_P(Native, DumbTerminal, testing::Values(TerminalKind::dumb, TerminalKind::no_term),
                         testing_support::case_name);

}  // namespace
