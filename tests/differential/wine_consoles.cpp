// The Windows build in Wine's two consoles that read a terminal's bytes: Wine's terminal
// console (greeting.exe in a pseudo-terminal) and a pseudo console, as Windows Terminal
// hosts console programs (pseudo_console_host.exe, itself run by Wine in a terminal,
// with the keys and the console's VT output passed through files). In both,
// start_on_screen.exe makes the case's starting screen from inside the console and runs
// the program on it. Each run has a prefix of its own, linked from the one at rest, and
// leaves no Wine process behind.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <thread>
#include <utility>

#include "console_window.hpp"
#include "consoles.hpp"
#include "run_text.hpp"
#include "terminal.hpp"
#include "terminal_fit.hpp"
#include "terminal_keys.hpp"
#include "terminal_session.hpp"

namespace differential {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using Kind = Key::Kind;

// Wine reads the terminal's bytes as a legacy terminal sends them, and tells Esc from a
// key sequence by time; its terminal console takes Ctrl+Z for job control, and keys
// only once the program first reads one. A pseudo console's input is a pipe.
constexpr TerminalInput kWineTerminal{.escape_read_by_time = true, .type_ahead = false};
constexpr TerminalInput kPseudoConsole{.suspend_key = false, .escape_read_by_time = true};

constexpr milliseconds kSettle{100};
constexpr milliseconds kLongestSettle{2000};
constexpr milliseconds kPoll{5};

// --- what of a case these consoles can play ---

// --- files, and the paths Wine's programs take ---

// Wine's drive Z: is the Unix root.
std::string windows_path(const fs::path& path)
{
    std::string text = "Z:" + fs::absolute(path).lexically_normal().string();
    for (char& ch : text) {
        ch = ch == '/' ? '\\' : ch;
    }
    return text;
}

// What the report's last line that starts with `word` says after it; none without one.
std::optional<std::string> reported(const std::string& report, const std::string& word)
{
    std::optional<std::string> found;
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);) {
        if (line == word || line.rfind(word + " ", 0) == 0) {
            found = line.size() > word.size() ? line.substr(word.size() + 1) : "";
        }
    }
    return found;
}

// A Windows program's "error STEP CODE" in words.
std::string failed_step(const std::string& error)
{
    const std::size_t space = error.rfind(' ');
    if (space == std::string::npos) {
        return escaped(error);
    }
    return escaped(error.substr(0, space)) + " (error " + escaped(error.substr(space + 1)) + ")";
}

// The case's starting screen as start_on_screen.exe reads it.
std::string screen_file(const Case& c)
{
    std::string text =
        "cursor " + std::to_string(c.cursor_column) + " " + std::to_string(c.cursor_row) + "\n";
    for (const ScreenLine& line : c.screen) {
        text += "row " + std::to_string(line.row) + " ";
        for (const char ch : line.text) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(ch));
            text += hex;
        }
        text += "\n";
    }
    return text;
}

// --- Wine ---

// A tool beside the wine command (wineserver, wineboot), or on the PATH as it is.
std::string wine_tool(const Tools& tools, const std::string& name)
{
    const fs::path wine(tools.wine);
    return wine.has_parent_path() ? (wine.parent_path() / name).string() : name;
}

std::map<std::string, std::string> wine_environment(const fs::path& prefix)
{
    // Code pages 1252 and 437; no Mono or Gecko, whose installers would ask.
    return {{"LANG", "C.UTF-8"},
            {"WINEDEBUG", "-all"},
            {"WINEPREFIX", prefix.string()},
            {"WINEDLLOVERRIDES", "mscoree,mshtml="},
            {"TERM", "xterm-256color"}};
}

const std::vector<std::string> kLocaleOverrides{"LC_ALL", "LC_CTYPE", "LC_MESSAGES"};

// Runs a tool to its end, its output into `log`; its exit status.
int run_tool(const std::vector<std::string>& command, const fs::path& prefix, const fs::path& log)
{
    e2e::Launch launch;
    launch.command = command;
    launch.environment = wine_environment(prefix);
    launch.unset = kLocaleOverrides;
    e2e::PreparedCommand prepared(launch);
    const pid_t child = fork();
    if (child < 0) {
        throw RunFailed("cannot start " + command.front());
    }
    if (child == 0) {
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (in < 0 || out < 0 || dup2(in, STDIN_FILENO) < 0 || dup2(out, STDOUT_FILENO) < 0 ||
            dup2(out, STDERR_FILENO) < 0) {
            _exit(126);
        }
        prepared.exec();
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

fs::path console_folder(const Tools& tools, const std::string& console)
{
    return fs::path(tools.scratch) / console;
}

// The programs the batch runs, and the prefix its runs link theirs from.
void check_batch(const Tools& tools, const std::string& console)
{
    for (const std::string& program : {tools.windows_program, tools.windows_tools + "/start_on_screen.exe",
                                       tools.windows_tools + "/pseudo_console_host.exe"}) {
        if (!fs::exists(program)) {
            throw RunFailed(program + " does not exist: build it with cmake --build build/windows");
        }
    }
    fs::create_directories(console_folder(tools, console));
    (void)wine_prefix_at_rest(tools);
}

// A folder and a Wine prefix of one run's own: the prefix's files are links to those of
// the prefix at rest but for the registry, which Wine rewrites, so that runs side by side
// each have a Wine server of their own. Ends every Wine process of the prefix and removes
// both.
class WineRun {
public:
    WineRun(const Tools& tools, const std::string& console) : tools_(tools)
    {
        std::string name = (console_folder(tools, console) / "run-XXXXXX").string();
        if (mkdtemp(name.data()) == nullptr) {
            throw RunFailed("cannot make a folder in " + console_folder(tools, console).string());
        }
        folder_ = name;
        try {
            console_window::link_prefix(wine_prefix_at_rest(tools), prefix());
        } catch (const fs::filesystem_error& failure) {
            std::error_code ignored;
            fs::remove_all(folder_, ignored);
            throw RunFailed(std::string("cannot link the Wine prefix at rest: ") + failure.what());
        }
    }
    ~WineRun()
    {
        const fs::path log = folder_ / "wineserver.log";
        try {
            run_tool({wine_tool(tools_, "wineserver"), "-k"}, prefix(), log);
            run_tool({wine_tool(tools_, "wineserver"), "-w"}, prefix(), log);
        } catch (const RunFailed&) {
            // no process to stop them with: nothing of the prefix could be started either
        }
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    WineRun(const WineRun&) = delete;
    WineRun& operator=(const WineRun&) = delete;

    [[nodiscard]] fs::path file(const std::string& name) const { return folder_ / name; }
    [[nodiscard]] fs::path prefix() const { return folder_ / "prefix"; }

    // A terminal running `windows_command` (a program and its arguments) under Wine.
    [[nodiscard]] e2e::Launch launch(const std::vector<std::string>& windows_command, int rows,
                                     int columns) const
    {
        e2e::Launch launch;
        launch.command = {tools_.wine};
        launch.command.insert(launch.command.end(), windows_command.begin(), windows_command.end());
        launch.environment = wine_environment(prefix());
        launch.unset = kLocaleOverrides;
        launch.rows = rows;
        launch.columns = columns;
        return launch;
    }

    // Writes the case's screen for start_on_screen.exe; the command that starts the
    // program on that screen, in whatever console it runs.
    [[nodiscard]] std::vector<std::string> program_on_screen(const Case& c)
    {
        std::ofstream(file("screen.txt"), std::ios::binary) << screen_file(c);
        return {windows_path(tools_.windows_tools + "/start_on_screen.exe"), windows_path(file("screen.txt")),
                windows_path(file("start_on_screen.txt")), windows_path(tools_.windows_program)};
    }
    // What the Windows program `name` of the run has reported.
    [[nodiscard]] std::string report(const std::string& name) const { return read_file(file(name + ".txt")); }

private:
    const Tools& tools_;
    fs::path folder_;
};

// Until start_on_screen.exe has started the program on the case's screen; throws
// RunFailed when it does not, or when one of the Windows programs whose reports are
// `helpers` (start_on_screen among them) says it could not do its part.
void wait_for_start(const WineRun& run, e2e::Terminal& terminal, const std::vector<std::string>& helpers)
{
    const auto failure = [&run, &helpers]() -> std::optional<std::string> {
        for (const std::string& helper : helpers) {
            if (const auto error = reported(run.report(helper), "error")) {
                return helper + ".exe failed: " + failed_step(*error);
            }
        }
        return std::nullopt;
    };
    const auto started = [&](const e2e::Terminal&) {
        return reported(run.report("start_on_screen"), "started") || failure();
    };
    const bool reached = terminal.wait_until(started, kStartTimeout);
    if (const auto error = failure()) {
        throw RunFailed(*error);
    }
    if (!reached) {
        throw RunFailed("the program did not start:\n" + terminal.dump() +
                        "output: " + escaped(terminal.transcript()));
    }
}

std::string legacy_key_bytes(const Key& key) { return legacy_bytes(key).value_or(""); }

Outcome run_in_terminal_console(const Case& c, const Tools& tools, std::string& log)
{
    WineRun run(tools, "wine_terminal_console");
    e2e::Terminal terminal(run.launch(run.program_on_screen(c), c.rows, c.columns));
    wait_for_start(run, terminal, {"start_on_screen"});
    // Wine leaves the terminal in line mode until the program first looks for a key:
    // keys typed before then would be the line discipline's (echoed, erased, Ctrl+S
    // stopping the output), so the keys typed ahead go once the program reads.
    if (!terminal.wait_for_per_key_mode(kStartTimeout)) {
        throw RunFailed("the console never took the terminal out of line mode:\n" + terminal.dump());
    }
    Outcome outcome = play(c, legacy_key_bytes, terminal, log);
    log += "start_on_screen: " + escaped(run.report("start_on_screen")) + "\n";
    return outcome;
}

// --- the pseudo console ---

// The screen of a terminal that the pseudo console's VT output is written to.
class VtScreen {
public:
    VtScreen(int rows, int columns) : rows_(rows), columns_(columns), vterm_(vterm_new(rows, columns))
    {
        vterm_set_utf8(vterm_, 1);
        vterm_output_set_callback(vterm_, &VtScreen::take_answer, this);
        screen_ = vterm_obtain_screen(vterm_);
        vterm_screen_enable_altscreen(screen_, 1);
        vterm_screen_reset(screen_, 1);
    }
    ~VtScreen() { vterm_free(vterm_); }
    VtScreen(const VtScreen&) = delete;
    VtScreen& operator=(const VtScreen&) = delete;

    void write(std::string_view bytes) { vterm_input_write(vterm_, bytes.data(), bytes.size()); }
    // What the terminal answers to the console's queries, as a terminal sends it back.
    std::string take_answers() { return std::exchange(answers_, {}); }

    [[nodiscard]] std::string row(int index) const
    {
        std::string text;
        for (int column = 0; column < columns_; ++column) {
            VTermScreenCell cell{};
            vterm_screen_get_cell(screen_, VTermPos{index, column}, &cell);
            if (cell.chars[0] == 0) {
                text += ' ';
            }
            for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
                e2e::append_utf8(text, cell.chars[i]);
            }
            column += cell.width > 1 ? cell.width - 1 : 0;
        }
        text.erase(text.find_last_not_of(' ') + 1);
        return text;
    }
    [[nodiscard]] std::vector<std::string> rows() const
    {
        std::vector<std::string> all;
        for (int index = 0; index < rows_; ++index) {
            all.push_back(row(index));
        }
        return all;
    }
    [[nodiscard]] Cursor cursor() const
    {
        VTermPos at{};
        vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &at);
        return {at.col, at.row};
    }
    // Whether the prompt shows, wrapped over rows or not.
    [[nodiscard]] bool shows_prompt() const
    {
        std::string screen;
        for (std::string text : rows()) {
            text.resize(std::max(text.size(), static_cast<std::size_t>(columns_)), ' ');
            screen += text;
        }
        return screen.find("Quel est votre nom ? :") != std::string::npos;
    }

private:
    static void take_answer(const char* bytes, std::size_t length, void* user)
    {
        static_cast<VtScreen*>(user)->answers_.append(bytes, length);
    }

    int rows_;
    int columns_;
    VTerm* vterm_;
    VTermScreen* screen_ = nullptr;
    std::string answers_;
};

// A run of the host: the keys go into its keys file, its output file into the screen.
class PseudoConsoleRun {
public:
    PseudoConsoleRun(const Case& c, const Tools& tools, std::string& log)
        : run_(tools, "pseudo_console"), screen_(c.rows, c.columns), log_(log)
    {
        std::ofstream(run_.file("keys.bin"), std::ios::binary).flush();
        std::vector<std::string> command{windows_path(tools.windows_tools + "/pseudo_console_host.exe"),
                                         std::to_string(c.columns),
                                         std::to_string(c.rows),
                                         windows_path(run_.file("keys.bin")),
                                         windows_path(run_.file("output.bin")),
                                         windows_path(run_.file("pseudo_console_host.txt"))};
        for (const std::string& word : run_.program_on_screen(c)) {
            command.push_back(word);
        }
        host_.emplace(run_.launch(command, 24, 80));
        wait_for_start(run_, *host_, {"pseudo_console_host", "start_on_screen"});
        output_file_.open(run_.file("output.bin"), std::ios::binary);
        if (!output_file_) {
            throw RunFailed("pseudo_console_host.exe made no output file: " +
                            escaped(run_.report("pseudo_console_host")));
        }
    }

    void send(std::string_view bytes)
    {
        log_ += "sent " + escaped(bytes) + "\n";
        const int keys = open(run_.file("keys.bin").c_str(), O_WRONLY | O_APPEND);
        if (keys < 0 || write(keys, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
            throw RunFailed("cannot add keys to " + run_.file("keys.bin").string());
        }
        close(keys);
    }

    // Takes in what the console wrote since the last look; whether there was any.
    bool take_output()
    {
        // The host's own terminal shows nothing of the case, but must not fill up.
        (void)host_->wait_until([](const e2e::Terminal&) { return true; }, milliseconds(0));
        output_file_.clear();  // past the end last time: the host may have written more since
        std::string added;
        char buffer[4096];
        while (output_file_.read(buffer, sizeof buffer) || output_file_.gcount() > 0) {
            added.append(buffer, static_cast<std::size_t>(output_file_.gcount()));
        }
        if (added.empty()) {
            return false;
        }
        screen_.write(added);
        output_ += added;
        if (const std::string answers = screen_.take_answers(); !answers.empty()) {
            send(answers);
        }
        return true;
    }

    void pause(milliseconds time)
    {
        const auto until = Clock::now() + time;
        take_output();
        for (auto now = Clock::now(); now < until; now = Clock::now()) {
            std::this_thread::sleep_for(std::min<Clock::duration>(kPoll, until - now));
            take_output();
        }
    }

    // Until the console has written nothing for `quiet`, at most for `longest`.
    void settle(milliseconds quiet, milliseconds longest)
    {
        const auto give_up = Clock::now() + longest;
        auto last_output = Clock::now();
        while (Clock::now() - last_output < quiet && Clock::now() < give_up) {
            if (take_output()) {
                last_output = Clock::now();
            }
            std::this_thread::sleep_for(kPoll);
        }
    }

    [[nodiscard]] bool program_running() const { return !reported(run_.report("start_on_screen"), "status"); }

    bool wait_for_prompt()
    {
        const auto give_up = Clock::now() + kStartTimeout;
        while (!screen_.shows_prompt() && program_running() && Clock::now() < give_up) {
            pause(kPoll);
        }
        return screen_.shows_prompt() || !program_running();
    }

    Outcome finish()
    {
        const std::optional<e2e::ExitStatus> host_status = host_->wait_for_exit(kExitTimeout);
        take_output();
        log_ += "console output: " + escaped(output_) + "\n";
        const std::string report = run_.report("pseudo_console_host");
        log_ += "host: " + escaped(report) + "\nstart_on_screen: " + escaped(run_.report("start_on_screen")) +
                "\n";
        if (const auto error = reported(report, "error")) {
            throw RunFailed("pseudo_console_host.exe failed: " + failed_step(*error));
        }
        if (!host_status) {
            throw RunFailed("the program did not end after the last key:\n" + dump());
        }
        const auto status = reported(report, "status");
        if (!status || !reported(report, "closed")) {
            throw RunFailed("pseudo_console_host.exe ended (" + host_status->describe() +
                            ") without the program's status and output: " + escaped(report));
        }
        Outcome outcome;
        outcome.window = screen_.rows();
        outcome.cursor = screen_.cursor();
        // The whole exit code, as the host has it; Wine's terminal console passes on its
        // low 8 bits only.
        outcome.status = static_cast<int>(std::stoul(*status));
        return outcome;
    }

    [[nodiscard]] std::string dump() const
    {
        std::string text;
        for (const std::string& row : screen_.rows()) {
            text += "|" + row + "\n";
        }
        return text + "output: " + escaped(output_);
    }

private:
    WineRun run_;
    VtScreen screen_;
    std::string& log_;
    std::optional<e2e::Terminal> host_;  // after run_: it ends before the prefix goes
    std::ifstream output_file_;
    std::string output_;
};

// As play() does at a terminal (terminal_session.hpp): the typed-ahead keys at once, the
// others after the prompt shows, each after its gap; a held key as its bytes again for
// each repeat; before the last key, whether the program still runs.
Outcome run_in_pseudo_console(const Case& c, const Tools& tools, std::string& log)
{
    PseudoConsoleRun console(c, tools, log);
    const auto press = [&console](const Press& p) {
        std::string bytes;
        for (int i = 0; i < std::max(p.repeats, 1); ++i) {
            bytes += legacy_key_bytes(p.key);
        }
        console.send(bytes);
    };
    for (int i = 0; i < c.typed_ahead; ++i) {
        press(c.entry[static_cast<std::size_t>(i)]);
    }
    if (!console.wait_for_prompt()) {
        throw RunFailed("the prompt never showed:\n" + console.dump());
    }
    std::vector<Press> later(c.entry.begin() + c.typed_ahead, c.entry.end());
    later.insert(later.end(), c.wait.begin(), c.wait.end());
    std::optional<bool> waited;
    if (later.empty()) {
        waited = true;  // the last key went ahead, before anything could end
    }
    for (std::size_t i = 0; i < later.size(); ++i) {
        console.pause(milliseconds(later[i].gap_ms));
        if (i + 1 == later.size()) {
            console.settle(kSettle, kLongestSettle);
            waited = console.program_running();
        }
        press(later[i]);
    }
    Outcome outcome = console.finish();
    outcome.waited_for_final_key = waited;
    return outcome;
}

}  // namespace

fs::path wine_prefix_at_rest(const Tools& tools)
{
    const fs::path given(tools.wine_prefix);
    if (!given.empty()) {
        if (!fs::exists(given / "system.reg")) {
            throw RunFailed("no Wine prefix at " + given.string() +
                            ": tests/support/make-wine-prefix makes one");
        }
        return given;
    }
    const fs::path prefix = fs::path(tools.scratch) / "wineprefix";
    if (fs::exists(prefix / "system.reg")) {
        return prefix;
    }
    const fs::path log = fs::path(tools.scratch) / "wineboot.log";
    if (run_tool({wine_tool(tools, "wineboot"), "-i"}, prefix, log) != 0 ||
        run_tool({wine_tool(tools, "wineserver"), "-w"}, prefix, log) != 0 ||
        !fs::exists(prefix / "system.reg")) {
        throw RunFailed("the Wine prefix " + prefix.string() + " could not be made:\n" + read_file(log));
    }
    return prefix;
}

Console wine_terminal_console()
{
    Console console;
    console.name = "wine_terminal_console";
    console.limits = terminal_limits(kWineTerminal);
    console.fit = [](const Case& c) { return fit_to_terminal(c, kWineTerminal); };
    console.run = run_in_terminal_console;
    console.prepare = [](const Tools& tools) { check_batch(tools, "wine_terminal_console"); };
    return console;
}

Console pseudo_console()
{
    Console console;
    console.name = "pseudo_console";
    console.limits = terminal_limits(kPseudoConsole);
    console.fit = [](const Case& c) { return fit_to_terminal(c, kPseudoConsole); };
    console.run = run_in_pseudo_console;
    console.prepare = [](const Tools& tools) { check_batch(tools, "pseudo_console"); };
    return console;
}

}  // namespace differential
