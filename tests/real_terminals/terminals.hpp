// The two terminals the suite runs, each in its own file.
#pragma once

#include <memory>
#include <string>

#include "real_terminal.hpp"

namespace real {

std::unique_ptr<RealTerminal> open_kitty(const std::string& directory, const Environment& shell_environment);
std::unique_ptr<RealTerminal> open_xterm(const std::string& directory, const Environment& shell_environment);

// Splits a screen's text at its line ends and drops each row's trailing blanks.
Screen rows_of(const std::string& text);

}  // namespace real
