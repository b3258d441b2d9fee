// The Windows program in Wine's own console window, with tests/console_window's harness:
// the batch has console_peer make the case's screen before the program starts, each key
// is typed as X key events (a character on a keyboard layout that has a key for it), and
// the console is read back by console_peer's `run` the moment the program has ended,
// before cmd writes anything more into it.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string_view>

#include "cases.hpp"
#include "console_window.hpp"
#include "consoles.hpp"

namespace differential {
namespace {

namespace fs = std::filesystem;
using console_window::ConsoleWindow;
using console_window::Snapshot;
using Kind = Key::Kind;

// wineconsole makes no window smaller than 20 by 20 cells: `fit` raises a smaller one.
constexpr int kSmallestWindow = 20;
constexpr std::string_view kPrompt = "Quel est votre nom ? :";
// The layout Xvfb starts with, on which every other key than a character is typed.
constexpr std::string_view kUsLayout = "us";
// How long xdotool holds each key, and waits after it, when keys follow one another at once.
constexpr int kKeyDelayMs = 2;

// The keysyms of the US layout's printable characters other than letters and digits.
// clang-format off
constexpr std::array<std::pair<char, std::string_view>, 33> kAsciiKeysyms{{
    {' ', "space"}, {'!', "exclam"}, {'"', "quotedbl"}, {'#', "numbersign"}, {'$', "dollar"},
    {'%', "percent"}, {'&', "ampersand"}, {'\'', "apostrophe"}, {'(', "parenleft"}, {')', "parenright"},
    {'*', "asterisk"}, {'+', "plus"}, {',', "comma"}, {'-', "minus"}, {'.', "period"}, {'/', "slash"},
    {':', "colon"}, {';', "semicolon"}, {'<', "less"}, {'=', "equal"}, {'>', "greater"},
    {'?', "question"}, {'@', "at"}, {'[', "bracketleft"}, {'\\', "backslash"}, {']', "bracketright"},
    {'^', "asciicircum"}, {'_', "underscore"}, {'`', "grave"}, {'{', "braceleft"}, {'|', "bar"},
    {'}', "braceright"}, {'~', "asciitilde"},
}};

// Characters beyond ASCII, each on a layout (setxkbmap's name) where a key types it,
// alone or with Shift; xdotool finds the key by its keysym. None needs AltGr: Wine's
// console window takes AltGr from the last X key event it has read, not from the key's
// own, so that a key typed right after an AltGr one gets it too and the AltGr one loses
// it. A character that is not here (U+00FF and U+0178 have no key without AltGr) is
// left out.
struct LayoutKey {
    char32_t code;
    std::string_view layout;
    std::string_view keysym;
};
constexpr std::array<LayoutKey, 20> kLayoutKeys{{
    // Windows-1252
    {0xE9, "ca(multix)", "eacute"}, {0xE8, "ca(multix)", "egrave"}, {0xE0, "ca(multix)", "agrave"},
    {0xE7, "ca(multix)", "ccedilla"}, {0xC9, "ca(multix)", "Eacute"}, {0xC0, "ca(multix)", "Agrave"},
    {0xFC, "de", "udiaeresis"}, {0xDF, "de", "ssharp"}, {0xF1, "es", "ntilde"}, {0xA3, "gb", "sterling"},
    {0x20AC, "mt(us)", "EuroSign"}, {0x153, "fr(latin9)", "oe"}, {0x160, "lt", "Scaron"},
    {0x2019, "fr(afnor)", "rightsinglequotemark"},
    // outside Windows-1252
    {0x100, "lv(adapted)", "Amacron"}, {0x141, "ca(multi-2gr)", "Lstroke"}, {0x151, "hu", "odoubleacute"},
    {0x3A9, "gr", "Greek_OMEGA"}, {0x436, "ru", "Cyrillic_zhe"}, {0x11F, "tr", "gbreve"},
}};
// clang-format on

// A key as xdotool names it: its keysym, the modifiers held around it, and a layout
// that has it.
struct XKey {
    std::string keysym;
    std::vector<std::string> held{};
    std::string layout{kUsLayout};
};

std::optional<XKey> character_key(char32_t code)
{
    if ((code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9')) {
        return XKey{std::string(1, static_cast<char>(code))};
    }
    for (const auto& [character, keysym] : kAsciiKeysyms) {
        if (static_cast<char32_t>(character) == code) {
            return XKey{std::string(keysym)};
        }
    }
    for (const LayoutKey& key : kLayoutKeys) {
        if (key.code == code) {
            return XKey{std::string(key.keysym), {}, std::string(key.layout)};
        }
    }
    return std::nullopt;
}

std::string_view navigation_keysym(Kind kind)
{
    switch (kind) {
    case Kind::left: return "Left";
    case Kind::right: return "Right";
    case Kind::home: return "Home";
    case Kind::end: return "End";
    case Kind::up: return "Up";
    case Kind::down: return "Down";
    case Kind::insert: return "Insert";
    case Kind::del: return "Delete";
    case Kind::page_up: return "Prior";
    case Kind::page_down: return "Next";
    default: return "";
    }
}

XKey with_modifiers(const Key& key, std::string keysym)
{
    XKey x{std::move(keysym)};
    if (key.ctrl) {
        x.held.emplace_back("Control_L");
    }
    if (key.shift) {
        x.held.emplace_back("Shift_L");
    }
    return x;
}

// Every key but the Alt + keypad codes and the lone modifiers.
std::optional<XKey> x_key(const Key& key)
{
    switch (key.kind) {
    case Kind::character: return character_key(key.code);
    case Kind::ctrl_letter:
        if (key.code < 'a' || key.code > 'z') {
            return std::nullopt;
        }
        return XKey{std::string(1, static_cast<char>(key.code)), {"Control_L"}};
    case Kind::enter: return XKey{"Return"};
    case Kind::keypad_enter: return XKey{"KP_Enter"};
    case Kind::keypad_slash: return XKey{"KP_Divide"};
    case Kind::tab: return with_modifiers(key, "Tab");
    case Kind::backspace: return XKey{"BackSpace"};
    case Kind::escape: return XKey{"Escape"};
    case Kind::function:
        if (key.code < 1 || key.code > 12) {
            return std::nullopt;
        }
        return with_modifiers(key, "F" + std::to_string(key.code));
    case Kind::alt_keypad:
    case Kind::lone_modifier: return std::nullopt;
    default: break;
    }
    const std::string_view keysym = navigation_keysym(key.kind);
    if (keysym.empty()) {
        return std::nullopt;
    }
    return with_modifiers(key, std::string(keysym));
}

// A press as xdotool's commands, on a keyboard layout.
struct Stroke {
    std::string layout{kUsLayout};
    std::vector<std::string> commands;
};

std::vector<std::string> taps(const std::vector<std::string>& keysyms)
{
    std::vector<std::string> commands{"key", "--delay", std::to_string(kKeyDelayMs)};
    commands.insert(commands.end(), keysyms.begin(), keysyms.end());
    return commands;
}

// A lock key goes twice, so that the lock ends as it began.
std::vector<std::string> lone_modifier_commands(Key::Modifier modifier)
{
    switch (modifier) {
    case Key::Modifier::shift: return taps({"Shift_L"});
    case Key::Modifier::ctrl: return taps({"Control_L"});
    case Key::Modifier::alt: return taps({"Alt_L"});
    case Key::Modifier::caps_lock: return taps({"Caps_Lock", "Caps_Lock"});
    case Key::Modifier::num_lock: return taps({"Num_Lock", "Num_Lock"});
    case Key::Modifier::scroll_lock: return taps({"Scroll_Lock", "Scroll_Lock"});
    }
    return {};
}

// Alt held while the keypad's digits go: xdotool turns Num Lock on around each of them.
std::optional<std::vector<std::string>> alt_keypad_commands(const std::string& digits)
{
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    std::vector<std::string> keypad;
    for (const char digit : digits) {
        keypad.push_back(std::string("KP_") + digit);
    }
    std::vector<std::string> commands{"keydown", "Alt_L"};
    const std::vector<std::string> typed = taps(keypad);
    commands.insert(commands.end(), typed.begin(), typed.end());
    commands.insert(commands.end(), {"keyup", "Alt_L"});
    return commands;
}

// A held key goes as often as it repeats, its modifiers held throughout: an X key
// that is down cannot be pressed again, so each repeat is a press and a release.
std::optional<Stroke> stroke_of(const Press& press)
{
    const auto repeats = static_cast<std::size_t>(std::max(press.repeats, 1));
    std::optional<std::vector<std::string>> once;
    if (press.key.kind == Kind::alt_keypad) {
        once = alt_keypad_commands(press.key.digits);
    } else if (press.key.kind == Kind::lone_modifier) {
        once = lone_modifier_commands(press.key.modifier);
    }
    if (once) {
        Stroke stroke;
        for (std::size_t i = 0; i < repeats; ++i) {
            stroke.commands.insert(stroke.commands.end(), once->begin(), once->end());
        }
        return stroke;
    }
    const std::optional<XKey> key = x_key(press.key);
    if (!key) {
        return std::nullopt;
    }
    Stroke stroke{key->layout, {}};
    for (const std::string& modifier : key->held) {
        stroke.commands.insert(stroke.commands.end(), {"keydown", modifier});
    }
    const std::vector<std::string> typed = taps(std::vector<std::string>(repeats, key->keysym));
    stroke.commands.insert(stroke.commands.end(), typed.begin(), typed.end());
    for (auto modifier = key->held.rbegin(); modifier != key->held.rend(); ++modifier) {
        stroke.commands.insert(stroke.commands.end(), {"keyup", *modifier});
    }
    return stroke;
}

bool cannot_type(const Press& press) { return !stroke_of(press); }

Case fit(const Case& given)
{
    Case c = given;
    c.columns = std::max(c.columns, kSmallestWindow);
    c.rows = std::max(c.rows, kSmallestWindow);
    c.buffer_rows = std::max(c.buffer_rows, c.rows);
    c.window_top = std::clamp(c.window_top, 0, c.buffer_rows - c.rows);
    c.cursor_column = std::clamp(c.cursor_column, 0, c.columns - 1);
    c.cursor_row = std::clamp(c.cursor_row, 0, c.rows - 1);
    std::erase_if(c.screen, [&c](const ScreenLine& line) { return line.row < 0 || line.row >= c.rows; });
    for (ScreenLine& line : c.screen) {
        line.text.resize(std::min(line.text.size(), static_cast<std::size_t>(c.columns)));
    }
    // Characters that no key of the layouts types are left out.
    const auto ahead = std::min(static_cast<std::size_t>(std::max(c.typed_ahead, 0)), c.entry.size());
    c.typed_ahead =
        static_cast<int>(std::count_if(c.entry.begin(), c.entry.begin() + static_cast<std::ptrdiff_t>(ahead),
                                       [](const Press& press) { return !cannot_type(press); }));
    std::erase_if(c.entry, cannot_type);
    std::erase_if(c.wait, cannot_type);
    return c;
}

// --- the run ---

fs::path console_folder(const Tools& tools) { return fs::path(tools.scratch) / "console_window"; }

// console_peer is built with the console window's suite, beside the folder of the
// differential runs' own Windows programs.
std::string peer_program(const Tools& tools)
{
    const fs::path beside = fs::path(tools.windows_tools) / "console_peer.exe";
    if (fs::exists(beside)) {
        return beside.string();
    }
    return (fs::path(tools.windows_tools).parent_path().parent_path() / "console_window" / "console_peer.exe")
        .string();
}

void use_tools(const Tools& tools)
{
    console_window::use_setup({.program = tools.windows_program,
                               .peer = peer_program(tools),
                               .prefix = wine_prefix_at_rest(tools).string(),
                               .scratch = (console_folder(tools) / "windows").string()});
}

real::Environment wine_environment(const fs::path& prefix)
{
    return {.set = {{"WINEPREFIX", prefix.string()},
                    {"WINEDEBUG", "-all"},
                    {"WINEDLLOVERRIDES", "mscoree,mshtml="},
                    {"LANG", "C.UTF-8"}},
            .unset = {"LC_ALL", "LC_CTYPE", "LC_MESSAGES", "DISPLAY"}};
}

// The batch's folder; windows left by a killed run ended first. Each window links its
// prefix from the one at rest.
void prepare(const Tools& tools)
{
    const fs::path folder = console_folder(tools);
    std::error_code none;
    for (const auto& left : fs::directory_iterator(folder / "windows", none)) {
        try {
            real::run({"wineserver", "-k"}, wine_environment(left.path() / "prefix"),
                      real::ErrorOutput::dropped);
        } catch (const std::runtime_error&) {
            // its server had ended
        }
    }
    try {
        fs::remove_all(folder);
        fs::create_directories(folder);
        use_tools(tools);
        (void)console_window::setup();  // the programs and the prefix are there
    } catch (const std::runtime_error& e) {
        throw RunFailed(std::string("console_window: ") + e.what());
    }
}

std::string windows_path(const fs::path& path)
{
    std::string text = fs::absolute(path).lexically_normal().string();
    std::replace(text.begin(), text.end(), '/', '\\');
    return "Z:" + text;
}

// The batch lines that make the case's screen: the window moved down the buffer, the
// screen's lines written (from a file, one line per window row: no command line could
// carry them whole), the cursor put. The typed-ahead keys are queued before the program
// starts; each press makes at least one key-down record. Wine's cmd now and then fails
// to start a program on a loaded machine, and writes so into the console: the screen
// is then made again from a clear one.
std::vector<std::string> screen_batch(const Case& c, const fs::path& screen_file)
{
    std::vector<std::string> steps;
    if (c.window_top != 0) {
        steps.push_back("{peer} window 0 " + std::to_string(c.window_top));
    }
    if (!c.screen.empty()) {
        std::vector<std::string> rows(static_cast<std::size_t>(c.rows));
        for (const ScreenLine& line : c.screen) {
            rows[static_cast<std::size_t>(line.row)] = line.text;
        }
        std::ofstream file(screen_file, std::ios::binary);
        for (const std::string& row : rows) {
            file << row << "\n";
        }
        steps.push_back("{peer} lines 0 " + std::to_string(c.window_top) + " \"" + windows_path(screen_file) +
                        "\"");
    }
    steps.push_back("{peer} move " + std::to_string(c.cursor_column) + " " +
                    std::to_string(c.window_top + c.cursor_row));
    int presses_ahead = 0;
    for (int i = 0; i < c.typed_ahead && i < static_cast<int>(c.entry.size()); ++i) {
        presses_ahead += std::max(c.entry[static_cast<std::size_t>(i)].repeats, 1);
    }
    if (presses_ahead > 0) {
        steps.push_back("{peer} await " + std::to_string(presses_ahead));
    }
    std::vector<std::string> lines{":screen", "cls"};
    for (const std::string& step : steps) {
        lines.insert(lines.end(), {step, "if errorlevel 1 goto screen"});
    }
    return lines;
}

std::size_t code_points(const std::string& text)
{
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char byte) {
        return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
    }));
}

// The window's rows one after the other, each as wide as the window: a wrapped line reads whole.
bool shows_prompt(const Snapshot& snapshot)
{
    std::string text;
    for (const std::string& row : snapshot.rows_between(snapshot.window.top, snapshot.window.bottom)) {
        const auto width = static_cast<std::size_t>(snapshot.window.right - snapshot.window.left + 1);
        text += row + std::string(width - std::min(width, code_points(row)), ' ');
    }
    return text.find(kPrompt) != std::string::npos;
}

// Types presses as X key events, each after its gap, switching layouts as the keys need.
class Typist {
public:
    Typist(const real::XDisplay& keys, std::string& log) : keys_(keys), log_(log) {}

    void type(const std::vector<Press>& presses, std::size_t from, std::size_t to, bool with_gaps)
    {
        std::vector<std::string> commands;
        for (std::size_t i = from; i < to; ++i) {
            const Stroke stroke = stroke_of(presses[i]).value();
            if (stroke.layout != layout_) {
                send(commands);
                keys_.set_layout(stroke.layout);
                layout_ = stroke.layout;
                log_ += "  layout " + layout_ + "\n";
            }
            if (with_gaps && presses[i].gap_ms > 0) {
                commands.insert(commands.end(), {"sleep", std::to_string(presses[i].gap_ms / 1000.0)});
            }
            commands.insert(commands.end(), stroke.commands.begin(), stroke.commands.end());
            log_ += "  " + describe(presses[i].key) +
                    (presses[i].repeats > 1 ? " held for " + std::to_string(presses[i].repeats) + " presses"
                                            : "") +
                    ":";
            for (const std::string& word : stroke.commands) {
                log_ += " " + word;
            }
            log_ += "\n";
        }
        send(commands);
    }

private:
    void send(std::vector<std::string>& commands)
    {
        if (!commands.empty()) {
            keys_.xdotool(commands);
            commands.clear();
        }
    }

    const real::XDisplay& keys_;
    std::string& log_;
    std::string layout_{kUsLayout};
};

// Once the program has taken every key queued, or has ended: whether it still runs.
bool still_runs_with_queue_empty(ConsoleWindow& window)
{
    real::poll_until(
        [&window] {
            const std::optional<Snapshot> now = window.snapshot();
            return !now || now->records.empty();
        },
        real::kHangGuard);
    return window.program_running();
}

Outcome play(const Case& c, ConsoleWindow& window, std::string& log)
{
    Typist typist(window.keys(), log);
    const auto ahead = std::min(static_cast<std::size_t>(c.typed_ahead), c.entry.size());
    if (ahead > 0) {
        log += "keys typed ahead:\n";
        typist.type(c.entry, 0, ahead, false);
    }
    if (ahead < c.entry.size()) {
        if (!window.wait_for(shows_prompt)) {
            throw RunFailed("console_window: the prompt never showed\n" + log + window.last_seen());
        }
        log += "keys after the prompt:\n";
        typist.type(c.entry, ahead, c.entry.size(), true);
    }
    Outcome outcome;
    if (!c.wait.empty()) {
        // The program runs once a look at its console succeeds.
        window.wait_for([](const Snapshot&) { return true; });
        log += "keys of the wait:\n";
        typist.type(c.wait, 0, c.wait.size() - 1, true);
        outcome.waited_for_final_key = still_runs_with_queue_empty(window);
        typist.type(c.wait, c.wait.size() - 1, c.wait.size(), true);
    }
    const std::optional<Snapshot> ended = window.run_report();
    if (!ended || !ended->status) {
        throw RunFailed("console_window: the program did not end\n" + log + window.last_seen());
    }
    // The batch goes on after the program, to a `set /p` that waits for a line: once it
    // is there, no process of the window is starting while the window is taken down.
    window.after_program();
    log += "the console when the program had ended:\n" + ended->describe();
    outcome.window = ended->rows_between(ended->window.top, ended->window.bottom);
    outcome.cursor = {ended->cursor.x - ended->window.left, ended->cursor.y - ended->window.top};
    outcome.status = *ended->status;
    return outcome;
}

Outcome run(const Case& c, const Tools& tools, std::string& log)
{
    use_tools(tools);
    const fs::path screen_file = console_folder(tools) / ("screen-" + std::to_string(c.seed) + "-" +
                                                          std::to_string(getpid()) + ".txt");
    std::error_code none;
    try {
        ConsoleWindow window({.window_columns = c.columns,
                              .window_rows = c.rows,
                              .buffer_columns = c.columns,
                              .buffer_rows = c.buffer_rows,
                              .batch_lines = screen_batch(c, screen_file),
                              .run_under_peer = true});
        Outcome outcome = play(c, window, log);
        fs::remove(screen_file, none);
        return outcome;
    } catch (const RunFailed&) {
        fs::remove(screen_file, none);
        throw;
    } catch (const std::runtime_error& e) {
        fs::remove(screen_file, none);
        throw RunFailed(std::string("console_window: ") + e.what());
    }
}

}  // namespace

Console console_window()
{
    Console console;
    console.name = "console_window";
    console.limits = {
        {"\u00FF and \u0178 are left out: no layout types them without AltGr, which the window takes "
         "from the X event before the key's own",
         "In Wine's console window, \u00FF and \u0178 are not typed"}};
    console.fit = fit;
    console.run = run;
    console.prepare = prepare;
    return console;
}

}  // namespace differential
