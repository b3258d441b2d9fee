// The program at a terminal that speaks the kitty keyboard protocol: every key comes
// as a report, releases and lone modifiers included.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "native_terminal.hpp"

namespace {

using namespace native;

// Under this protocol Ctrl+C is a key report, which the program turns into the
// interrupt itself when it takes that key from its input, in order. So a Ctrl+C typed
// after other keys in the final wait ends the program by that signal only if none of
// them ended the wait: had one, the program would have ended normally, Ctrl+C unread.
const std::string kCtrlC = kitty::press('c', 5);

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

    // Types `keys` in the final wait, then Ctrl+C, which must still find the program waiting.
    void expect_the_wait_to_go_on_after(const std::string& keys)
    {
        terminal_.send(kitty::type("Zoe") + kitty::press(kitty::enter));
        ASSERT_TRUE(terminal_.wait_for_row(5, "Bonjour, Zoe !", kTimeout)) << terminal_.dump();
        terminal_.send(keys + kCtrlC);
        const auto status = terminal_.wait_for_exit(kTimeout);
        ASSERT_TRUE(status) << terminal_.dump();
        EXPECT_EQ(*status, (e2e::ExitStatus{false, SIGINT}))
            << "the wait ended before Ctrl+C: " << status->describe();
        expect_left_as_found();
    }

    e2e::Terminal terminal_{launch(TerminalKind::kitty)};
};

TEST_F(KittyTerminal, ReleasesAndLoneModifiersDoNotEndTheWaitAKeyPressDoes)
{
    std::string keys = kitty::release(kitty::enter);
    for (const auto& [key, held] : {std::pair{kitty::left_shift, 2u}, std::pair{kitty::left_control, 5u},
                                    std::pair{kitty::left_alt, 3u}, std::pair{kitty::caps_lock, 65u},
                                    std::pair{kitty::num_lock, 129u}, std::pair{kitty::scroll_lock, 1u}}) {
        keys += kitty::press(key, held) + kitty::release(key);
    }
    expect_the_wait_to_go_on_after(keys);
}

// Alt + keypad digits compose a code at Alt's release; a code of 0 (256 modulo 256)
// composes nothing.
const std::string kAltHeld = kitty::press(kitty::left_alt, 3);
const std::string kKeypad6WithAlt =
    kitty::press(kitty::keypad_0 + 6, 3) + kitty::release(kitty::keypad_0 + 6, 3);

TEST_F(KittyTerminal, AltKeypadCodesTypeInTheLineAndEndTheWait)
{
    terminal_.send(kitty::type("Ren") + kitty::alt_keypad(233) + kitty::alt_keypad(0) +
                   kitty::press(kitty::enter));
    ASSERT_TRUE(terminal_.wait_for_row(5, "Bonjour, Ren\u00e9 !", kTimeout)) << terminal_.dump();
    EXPECT_EQ(terminal_.row(4), "Ren\u00e9");

    // Composing goes on after a code of 0: the 6 typed with Alt held again ends the
    // wait at Alt's release.
    ASSERT_NO_FATAL_FAILURE(expect_keys_to_end_the_program(
        terminal_, kitty::alt_keypad(256) + kAltHeld + kKeypad6WithAlt + kitty::release(kitty::left_alt)));
    expect_left_as_found();
}

TEST_F(KittyTerminal, AnAltCodeOfZeroOrOneStillBeingTypedDoesNotEndTheWait)
{
    expect_the_wait_to_go_on_after(kitty::alt_keypad(256) + kAltHeld + kKeypad6WithAlt);
}

TEST_F(KittyTerminal, KeypadSlashAndEnterTypeAndEnd)
{
    terminal_.send(kitty::type("a") + kitty::press(57410) + kitty::release(57410) + kitty::press(57414));
    ASSERT_TRUE(terminal_.wait_for_row(5, "Bonjour, a/ !", kTimeout)) << terminal_.dump();
    ASSERT_NO_FATAL_FAILURE(
        expect_keys_to_end_the_program(terminal_, kitty::press(kitty::keypad_0 + 1, 129)));
    expect_left_as_found();
}

}  // namespace
