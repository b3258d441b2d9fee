// The native program in a pseudo-terminal of the tests, its screen kept by libvterm:
// once as a terminal that speaks the kitty keyboard protocol (every key reported, the
// keypad and lone modifiers included), once as a legacy terminal with the bytes
// xterm sends. A shell wrapper draws the starting screen and puts the cursor before
// the program starts.
#include <algorithm>
#include <chrono>

#include "consoles.hpp"
#include "program_under_test.hpp"
#include "terminal.hpp"
#include "terminal_keys.hpp"
#include "terminal_session.hpp"

namespace differential {
namespace {

using Kind = Key::Kind;

// Keys that a Unix terminal takes for itself, whatever it sends: the signal keys.
const Limit kSuspendKey{"Ctrl+Z suspends the job (the terminal's susp key) instead of doing nothing",
                        "At a Unix terminal, Ctrl+Z suspends the job"};
const Limit kLineFeedEnds{
    "Ctrl+J ends the name: a legacy terminal sends the keypad's Enter as the same line feed",
    "in a Unix terminal without the kitty keyboard protocol, Ctrl+J does too"};
const Limit kNoKeypadCodes{
    "Alt + keypad digits cannot be sent: a legacy terminal does not tell the keypad's digits "
    "from the others",
    "other terminals send nothing that tells the keypad's digits from the others"};
const Limit kNoLoneModifiers{"a lone modifier sends nothing at a legacy terminal",
                             "key releases (xterm sends none)"};
const Limit kEscapeByTime{
    "a key pressed within 150 ms of Esc is sent later: a legacy terminal's Esc is told from "
    "the start of a sequence only by time",
    "a key that follows Esc within 100 ms is read with it, as one key sequence"};
const Limit kTerminalScreen{"the buffer is the window: a terminal has no taller buffer to show a part of",
                            "A terminal's buffer is its window"};

constexpr int kEscapeGapMs = 150;

Case screen_of_a_terminal(Case c)
{
    c.buffer_rows = c.rows;
    c.window_top = 0;
    return c;
}

std::vector<Press> without(const std::vector<Press>& presses, const std::function<bool(const Key&)>& left_out)
{
    std::vector<Press> kept;
    for (const Press& press : presses) {
        if (!left_out(press.key)) {
            kept.push_back(press);
        }
    }
    return kept;
}

bool is_ctrl(const Key& key, char letter)
{
    return key.kind == Kind::ctrl_letter && key.code == static_cast<unsigned>(letter);
}

Case fit_kitty(const Case& given)
{
    Case c = screen_of_a_terminal(given);
    const auto suspend = [](const Key& key) { return is_ctrl(key, 'z'); };
    int ahead = 0;
    for (int i = 0; i < c.typed_ahead; ++i) {
        ahead += suspend(c.entry[static_cast<std::size_t>(i)].key) ? 0 : 1;
    }
    c.entry = without(c.entry, suspend);
    c.typed_ahead = ahead;
    c.wait = without(c.wait, suspend);
    return c;
}

Case fit_legacy(const Case& given)
{
    Case c = fit_kitty(given);
    const auto unsendable = [](const Key& key) { return !legacy_bytes(key); };
    std::vector<Press> entry;
    int ahead = 0;
    for (std::size_t i = 0; i < c.entry.size(); ++i) {
        Press press = c.entry[i];
        if (unsendable(press.key)) {
            continue;
        }
        if (is_ctrl(press.key, 'j')) {
            press.key = Key{};
            press.key.kind = Kind::enter;
        }
        if (static_cast<int>(i) < c.typed_ahead) {
            ++ahead;
        }
        entry.push_back(press);
    }
    c.entry = entry;
    c.typed_ahead = ahead;
    c.wait = without(c.wait, unsendable);
    for (std::size_t i = 0; i + 1 < c.entry.size(); ++i) {
        if (c.entry[i].key.kind == Kind::escape) {
            c.entry[i + 1].gap_ms = std::max(c.entry[i + 1].gap_ms, kEscapeGapMs);
            c.typed_ahead = std::min(c.typed_ahead, static_cast<int>(i) + 1);
        }
    }
    return c;
}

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
    console.limits = {kSuspendKey, kTerminalScreen};
    console.fit = fit_kitty;
    console.run = [](const Case& c, const Tools& tools, std::string& log) {
        return run_native(c, tools, log, true);
    };
    return console;
}

Console legacy_terminal()
{
    Console console;
    console.name = "legacy_terminal";
    console.limits = {kSuspendKey,    kTerminalScreen,  kLineFeedEnds,
                      kNoKeypadCodes, kNoLoneModifiers, kEscapeByTime};
    console.fit = fit_legacy;
    console.run = [](const Case& c, const Tools& tools, std::string& log) {
        return run_native(c, tools, log, false);
    };
    return console;
}

}  // namespace differential
