// What of a case a console that reads a terminal's bytes can play: the native program
// at a kitty or a legacy terminal, and the Windows program in Wine's terminal console
// or a pseudo console. Each left-out or changed part is one of the consoles' limits.
#pragma once

#include <vector>

#include "consoles.hpp"

namespace differential {

struct TerminalInput {
    bool kitty = false;                // every key reported (else: the bytes xterm sends)
    bool suspend_key = true;           // Ctrl+Z is the terminal's, not the program's
    bool line_feed_is_enter = false;   // Ctrl+J reads as the keypad's Enter
    bool escape_read_by_time = false;  // a key soon after Esc is read with it
    bool type_ahead = true;            // keys typed before the prompt reach the program
};

Case fit_to_terminal(const Case& given, const TerminalInput& input);
std::vector<Limit> terminal_limits(const TerminalInput& input);

}  // namespace differential
