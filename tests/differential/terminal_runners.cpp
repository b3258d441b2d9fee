// The native program in a pseudo-terminal of the tests, its screen kept by libvterm:
// once as a terminal that speaks the kitty keyboard protocol (every key reported, the
// keypad and lone modifiers included), once as a legacy terminal with the bytes
// xterm sends. A shell wrapper draws the starting screen and puts the cursor before
// the program starts.
#include <chrono>

#include "consoles.hpp"
#include "program_under_test.hpp"
#include "terminal.hpp"
#include "terminal_fit.hpp"
#include "terminal_keys.hpp"
#include "terminal_session.hpp"

namespace differential {
namespace {

constexpr TerminalInput kKitty{.kitty = true};
constexpr TerminalInput kLegacy{.line_feed_is_enter = true, .escape_read_by_time = true};

std::string quoted(const std::string& text)
{
    std::string out = "'";
    for (const char ch : text) {
        out += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    }
    return out + "'";
}

// A shell script that draws the case's screen, puts the cursor, then runs "$@".
std::string starting_screen(const Case& c)
{
    std::string script = "printf '\\033[H\\033[2J'";
    for (const ScreenLine& line : c.screen) {
        script += "; printf '\\033[" + std::to_string(line.row + 1) + ";1H%s' " + quoted(line.text);
    }
    script += "; printf '\\033[" + std::to_string(c.cursor_row + 1) + ";" +
              std::to_string(c.cursor_column + 1) + "H'";
    return script + "; exec \"$@\"";
}

Outcome run_native(const Case& c, const Tools& tools, std::string& log, bool kitty)
{
    e2e::ProgramUnderTest program;
    program.path = tools.native_program;
    program.terminal = kitty ? e2e::TerminalKind::kitty : e2e::TerminalKind::answering;
    e2e::Launch launch = program.launch(starting_screen(c));
    launch.rows = c.rows;
    launch.columns = c.columns;
    e2e::Terminal terminal(launch);
    if (!terminal.wait_for_per_key_mode(kStartTimeout)) {
        throw RunFailed("the program never took the terminal out of line mode:\n" + terminal.dump());
    }
    if (kitty) {
        return play_held(c, kitty_bytes, terminal, log);
    }
    return play(
        c, [](const Key& key) { return legacy_bytes(key).value_or(""); }, terminal, log);
}

}  // namespace

Console kitty_terminal()
{
    Console console;
    console.name = "kitty_terminal";
    console.limits = terminal_limits(kKitty);
    console.fit = [](const Case& c) { return fit_to_terminal(c, kKitty); };
    console.run = [](const Case& c, const Tools& tools, std::string& log) {
        return run_native(c, tools, log, true);
    };
    return console;
}

Console legacy_terminal()
{
    Console console;
    console.name = "legacy_terminal";
    console.limits = terminal_limits(kLegacy);
    console.fit = [](const Case& c) { return fit_to_terminal(c, kLegacy); };
    console.run = [](const Case& c, const Tools& tools, std::string& log) {
        return run_native(c, tools, log, false);
    };
    return console;
}

}  // namespace differential
