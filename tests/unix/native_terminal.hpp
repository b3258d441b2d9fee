// The native program in a pseudo-terminal kept by libvterm, playing the terminals it
// must work with (e2e::TerminalKind): one that answers the usual queries, one that
// speaks the kitty keyboard protocol, one that answers nothing, a dumb one.
#pragma once

#include <termios.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "program_under_test.hpp"
#include "terminal.hpp"

namespace native {

// Only guards against a hang.
inline constexpr std::chrono::seconds kTimeout{30};

using e2e::TerminalKind;

// The program under test (program_under_test.hpp) at a terminal of `kind`; when
// `wrapper` is not empty, that bash script runs instead, with the program as "$@".
e2e::Launch launch(TerminalKind kind, std::string_view wrapper = {});

// A wrapper that runs the program, then reads a line for the shell and shows it as
// "left over: [...]": what the program left unread of its input. A key typed for
// the program's final wait is left over when the program ended without waiting.
inline constexpr std::string_view kReadWhatIsLeftOver =
    R"("$@"; echo "ended: $?"; IFS= read -r line </dev/tty; echo "left over: [$line]")";

// Waits for the prompt, with the cursor at the start of the next row.
[[nodiscard]] bool wait_for_prompt(e2e::Terminal& terminal, int prompt_row = 3);

// With the prompt on row 3: types "Mario", edits it with Left, Home, End and Backspace
// into "Mark" and presses Enter, checking that each edit lands on the right cells and
// the greeting on its own row.
void type_and_edit_a_name(e2e::Terminal& terminal);

// Sends `keys`, which must end the program with status 0.
void expect_keys_to_end_the_program(e2e::Terminal& terminal, std::string_view keys);

// The modes that a new pseudo-terminal has, which the program must leave as found.
termios fresh_terminal_modes();
// The terminal's modes now, as its side of the pseudo-terminal reads them.
termios modes_of(const e2e::Terminal& terminal);
// Empty when both are alike; otherwise what differs.
std::string differences(const termios& expected, const termios& actual);

// How many times the program pushed and popped kitty keyboard flags.
int keyboard_flag_pushes(std::string_view transcript);
int keyboard_flag_pops(std::string_view transcript);

// Empty when the program wrote nothing but text, CR, LF, BS, relative cursor moves, its
// start-up queries and the keyboard protocol's push and pop; otherwise the first
// other control, escaped, with its position.
std::string first_other_control(std::string_view transcript);

// What a kitty-protocol terminal sends (flags 1|2|8: every key as an escape code).
namespace kitty {
inline constexpr unsigned left_shift = 57441;
inline constexpr unsigned left_control = 57442;
inline constexpr unsigned left_alt = 57443;
inline constexpr unsigned caps_lock = 57358;
inline constexpr unsigned num_lock = 57360;
inline constexpr unsigned scroll_lock = 57359;
inline constexpr unsigned keypad_0 = 57399;
inline constexpr unsigned enter = 13;

std::string press(unsigned code, unsigned modifiers = 1);
std::string release(unsigned code, unsigned modifiers = 1);
// Each character of `text` (ASCII) pressed and released.
std::string type(std::string_view text);
// Alt held, the decimal digits of `code` on the keypad, Alt released.
std::string alt_keypad(unsigned code);
}  // namespace kitty

}  // namespace native
