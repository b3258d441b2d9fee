// The program at a terminal that speaks the kitty keyboard protocol: every key comes
// as a report, releases and lone modifiers included.
#include <gtest/gtest.h>

#include <thread>

#include "native_terminal.hpp"

namespace {

using namespace native;

// Long enough for a wrongly ended wait to show; the tests do not depend on it otherwise.
constexpr auto kSettle = std::chrono::milliseconds(300);

class KittyTerminal : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(wait_for_prompt(terminal_)) << terminal_.dump(); }

    void expect_left_as_found()
    {
        EXPECT_EQ(differences(fresh_terminal_modes(), modes_of(terminal_)), "");
        EXPECT_GE(keyboard_flag_pushes(terminal_.transcript()), 1);
        EXPECT_EQ(keyboard_flag_pushes(terminal_.transcript()), keyboard_flag_pops(terminal_.transcript()));
        EXPECT_EQ(first_other_control(terminal_.transcript()), "");
    }

    e2e::Terminal terminal_{launch(TerminalKind::kitty)};
};

TEST_F(KittyTerminal, ReleasesAndLoneModifiersDoNotEndTheWaitAKeyPressDoes)
{
    terminal_.send(kitty::type("Zoe") + kitty::press(kitty::enter));
    ASSERT_TRUE(terminal_.wait_for_row(5, "Bonjour, Zoe !", kTimeout)) << terminal_.dump();

    std::string keys = kitty::release(kitty::enter);
    for (const auto& [key, held] : {std::pair{kitty::left_shift, 2u}, std::pair{kitty::left_control, 5u},
                                    std::pair{kitty::left_alt, 3u}, std::pair{kitty::caps_lock, 65u},
                                    std::pair{kitty::num_lock, 129u}, std::pair{kitty::scroll_lock, 1u}}) {
        keys += kitty::press(key, held) + kitty::release(key);
    }
    terminal_.send(keys);
    std::this_thread::sleep_for(kSettle);
    ASSERT_TRUE(terminal_.running()) << "a release or a lone modifier ended the wait";

    terminal_.send(kitty::press('x'));
    const auto status = terminal_.wait_for_exit(kTimeout);
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, (e2e::ExitStatus{true, 0}));
    expect_left_as_found();
}

TEST_F(KittyTerminal, AltKeypadCodesTypeInTheLineAndEndTheWait)
{
    terminal_.send(kitty::type("Ren") + kitty::alt_keypad(233) + kitty::alt_keypad(0) +
                   kitty::press(kitty::enter));
    ASSERT_TRUE(terminal_.wait_for_row(5, "Bonjour, Ren\u00e9 !", kTimeout)) << terminal_.dump();
    EXPECT_EQ(terminal_.row(4), "Ren\u00e9");

    // A code of 0 (256 modulo 256) does not end the wait; Alt is not yet released on the second.
    const std::string alt_held = kitty::press(kitty::left_alt, 3);
    const std::string keypad_6 = kitty::press(kitty::keypad_0 + 6, 3) + kitty::release(kitty::keypad_0 + 6, 3);
    terminal_.send(kitty::alt_keypad(256) + alt_held + keypad_6);
    std::this_thread::sleep_for(kSettle);
    ASSERT_TRUE(terminal_.running()) << "the wait ended before Alt was released";

    terminal_.send(kitty::release(kitty::left_alt));
    const auto status = terminal_.wait_for_exit(kTimeout);
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, (e2e::ExitStatus{true, 0}));
    expect_left_as_found();
}

TEST_F(KittyTerminal, KeypadSlashAndEnterTypeAndEnd)
{
    terminal_.send(kitty::type("a") + kitty::press(57410) + kitty::release(57410) + kitty::press(57414));
    ASSERT_TRUE(terminal_.wait_for_row(5, "Bonjour, a/ !", kTimeout)) << terminal_.dump();
    terminal_.send(kitty::press(kitty::keypad_0 + 1, 129));
    ASSERT_TRUE(terminal_.wait_for_exit(kTimeout));
    expect_left_as_found();
}

}  // namespace
