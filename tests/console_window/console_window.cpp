/*
 * Builds one throwaway Wine console per ConsoleWindow object and reads it back for the tests. The
 * constructor makes a scratch folder with a linked prefix, a batch file and registry settings,
 * then starts the X display, imports the settings and launches wineconsole on the batch. Live
 * reads go through console_peer attached to the program's Windows pid, while the dumps the batch
 * writes are polled from files in the same folder. Both routes end in parse_snapshot and keep the
 * newest complete result in last_ for failure messages. The paths come from one process-wide
 * Setup, which must be filled before the first window is made.
 */
#include "console_window.hpp"

#include <dirent.h>
#include <signal.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace console_window {
namespace {

namespace fs = std::filesystem;

// The one mutable Setup, created on first use. take_setup_arguments and use_setup write it
// unchecked; everything else reads it through setup(), which checks it.
Setup& named_setup()
{
    static Setup named;
    return named;
}

// A file that cannot be opened reads as empty text, which the polling callers and the /proc scan
// rely on. Binary mode keeps the NUL bytes that separate the entries there.
std::string read_file(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The value of a console setting: rows in the high word, columns in the low one.
std::string size_value(int columns, int rows)
{
    // For 80 columns and 150 rows this gives "00960050". %04x is only a minimum width, so each
    // number must fit in 16 bits or the two halves shift.
    char text[16];
    std::snprintf(text, sizeof text, "%04x%04x", static_cast<unsigned>(rows), static_cast<unsigned>(columns));
    return text;
}

std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    // The search resumes after the inserted text, so a replacement that contains `from` is not
    // replaced again. `from` must not be empty: an empty string is found at every position and the
    // loop would not end.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

bool ends_with_name(const std::string& path, const std::string& name)
{
    // The extra character is the separator required before the name: "C:\greeting.exe" matches
    // greeting.exe, but "mygreeting.exe" and the bare name do not. The size test comes first to
    // keep the indexes in range.
    return path.size() >= name.size() + 1 &&
           path.compare(path.size() - name.size(), name.size(), name) == 0 &&
           (path[path.size() - name.size() - 1] == '\\' || path[path.size() - name.size() - 1] == '/');
}

}  // namespace

// A copy of `from` whose files are links to the prefix's, except the registry, which
// Wine rewrites in place: each window then has a registry and a Wine server of its own.
void link_prefix(const fs::path& from, const fs::path& to)
{
    fs::create_directories(to);
    // The iterator gives a directory before its contents, so the parent of each target already
    // exists when the target is made.
    for (auto entry = fs::recursive_directory_iterator(from); entry != fs::recursive_directory_iterator();
         ++entry) {
        const fs::path target = to / entry->path().lexically_relative(from);
        // Links are tested first because is_directory() follows them: a link to a directory, such
        // as a Wine drive, would otherwise become an empty real directory.
        if (entry->is_symlink()) {
            fs::copy_symlink(entry->path(), target);
            entry.disable_recursion_pending();
        } else if (entry->is_directory()) {
            fs::create_directory(target);
        } else if (entry->path().extension() == ".reg") {
            fs::copy_file(entry->path(), target);
        } else {
            // Hard links cannot cross file systems; the error code turns that failure into a plain
            // copy instead of an exception.
            std::error_code linked;
            fs::create_hard_link(entry->path(), target, linked);
            if (linked) {
                fs::copy_file(entry->path(), target);
            }
        }
    }
}

const Setup& setup()
{
    // The checks run on each call, not just the first. Empty paths are reported before missing
    // files, so that a forgotten option gets the usage message.
    const Setup& named = named_setup();
    for (const std::string* path : {&named.program, &named.peer, &named.prefix, &named.scratch}) {
        if (path->empty()) {
            throw std::runtime_error("give --program PATH --peer PATH --prefix DIR --scratch DIR");
        }
    }
    for (const std::string* path : {&named.program, &named.peer}) {
        if (!fs::exists(*path)) {
            throw std::runtime_error(*path + " does not exist: build it first (make windows)");
        }
    }
    // Wine keeps system.reg at the top of a prefix, so its presence tells a prefix from some other
    // folder.
    if (!fs::exists(fs::path(named.prefix) / "system.reg")) {
        throw std::runtime_error("no Wine prefix at " + named.prefix +
                                 ": the test wine.make_prefix makes it");
    }
    return named;
}

std::string take_setup_arguments(int argc, char** argv)
{
    Setup& named = named_setup();
    // Options come in pairs of name and value, hence the step of two; a repeated option keeps its
    // last value. An option that is left out is not noticed here but by setup().
    for (int index = 1; index < argc; index += 2) {
        const std::string option = argv[index];
        if (index + 1 == argc) {
            return "no value after " + option;
        }
        const std::string value = argv[index + 1];
        if (option == "--program") {
            named.program = value;
        } else if (option == "--peer") {
            named.peer = value;
        } else if (option == "--prefix") {
            named.prefix = value;
        } else if (option == "--scratch") {
            named.scratch = value;
        } else {
            return "cannot use " + option;
        }
    }
    return "";
}

// Replaces all the paths at once; they are checked when setup() is next called.
void use_setup(const Setup& given) { named_setup() = given; }

ConsoleWindow::ConsoleWindow(const WindowOptions& options)
{
    // Checked first, so that a wrong path throws before any folder or process is made.
    const Setup& shared = setup();
    fs::create_directories(shared.scratch);
    std::string name = shared.scratch + "/window-XXXXXX";
    // mkdtemp writes the unique suffix over the X's in `name` itself, so the path is stored only
    // afterwards.
    if (mkdtemp(name.data()) == nullptr) {
        throw std::runtime_error("cannot make a folder in " + shared.scratch);
    }
    directory_ = name;
    prefix_ = directory_ + "/prefix";
    link_prefix(shared.prefix, prefix_);
    write_batch(options);
    write_console_settings(options);

    // The display has to exist before any Wine command runs, as wine_environment() adds DISPLAY
    // only once display_ is set. The import comes before wineconsole so that the console finds its
    // sizes and colours when it starts.
    display_ = std::make_unique<real::XDisplay>(directory_ + "/xvfb.log", options.key_repeat);
    wine({"reg", "import", windows_path(directory_ + "/console.reg")});
    console_ = std::make_unique<real::Child>(
        std::vector<std::string>{"wineconsole", "cmd", "/c", windows_path(directory_ + "/run.bat")},
        wine_environment(),
        real::Child::Options{.directory = directory_, .log = directory_ + "/wineconsole.log"});
    display_->focus(find_window());
}

ConsoleWindow::~ConsoleWindow()
{
    // Asks the prefix's server to end its processes, then waits for it with -w, so that nothing
    // still uses the folder when it is removed. The two have separate try blocks so that the wait
    // runs even if the first command fails, and no exception may leave a destructor. The display
    // goes last of the processes, since the others draw on it.
    try {
        real::run({"wineserver", "-k"}, wine_environment(), real::ErrorOutput::dropped);
    } catch (const std::runtime_error&) {
        // no server running: nothing of the prefix is left
    }
    try {
        real::run({"wineserver", "-w"}, wine_environment(), real::ErrorOutput::dropped);
    } catch (const std::runtime_error&) {
    }
    console_.reset();
    display_.reset();
    std::error_code ignored;
    fs::remove_all(directory_, ignored);
}

real::Environment ConsoleWindow::wine_environment() const
{
    // WINEPREFIX ties each command to this window's own server. The LC_ variables are unset
    // because they would take precedence over LANG.
    real::Environment environment{.set = {{"WINEPREFIX", prefix_},
                                          {"WINEDEBUG", "-all"},
                                          // No Mono or Gecko: their installers would ask.
                                          {"WINEDLLOVERRIDES", "mscoree,mshtml="},
                                          // Code pages 1252 and 437.
                                          {"LANG", "C.UTF-8"}},
                                  .unset = {"LC_ALL", "LC_CTYPE", "LC_MESSAGES"}};
    if (display_) {
        environment.set["DISPLAY"] = display_->name();
    }
    return environment;
}

std::string ConsoleWindow::wine(const std::vector<std::string>& arguments)
{
    std::vector<std::string> command{"wine"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return real::run(command, wine_environment(), real::ErrorOutput::dropped);
}

std::string ConsoleWindow::peer(const std::vector<std::string>& arguments)
{
    std::vector<std::string> command{setup().peer};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return wine(command);
}

// Wine's drive Z: is the root of the file system.
std::string ConsoleWindow::windows_path(const std::string& path) const
{
    // The path is made absolute and normalised before the drive is added: "/tmp/w/run.bat" becomes
    // "Z:\tmp\w\run.bat".
    return "Z:" + replaced(fs::absolute(path).lexically_normal().string(), "/", "\\");
}

void ConsoleWindow::write_batch(const WindowOptions& options) const
{
    // Both program paths are quoted here once, so that folders with spaces survive cmd's parsing;
    // a test's {peer} gets the quotes with it.
    const std::string peer_program = "\"" + windows_path(setup().peer) + "\"";
    const std::string program = "\"" + windows_path(setup().program) + "\"";
    const std::string here = windows_path(directory_);
    std::vector<std::string> lines{"@echo off", "chcp " + std::to_string(kCmdCodePage) + " > nul"};
    for (const std::string& line : options.batch_lines) {
        lines.push_back(replaced(line, "{peer}", peer_program));
    }
    if (options.run_under_peer) {
        lines.push_back(peer_program + " run \"" + here + "\\report.txt\" " + program);
    } else {
        lines.push_back(program);
    }
    // The status line must directly follow the program, because the dump after it would change
    // errorlevel. The first dump comes before `set /p`, which would take the queued key records.
    lines.insert(lines.end(), {"echo status %errorlevel%",
                               peer_program + " dump > \"" + here + "\\after.txt\"", "set /p after=",
                               "echo after [%after%]", peer_program + " dump > \"" + here + "\\end.txt\""});
    // The stream closes on return, so the batch is complete on disk before the constructor starts
    // it.
    std::ofstream batch(directory_ + "/run.bat", std::ios::binary);
    for (const std::string& line : lines) {
        batch << line << "\r\n";
    }
}

// The window's size, its buffer's, and the colour of its text (light grey on black).
void ConsoleWindow::write_console_settings(const WindowOptions& options) const
{
    std::ofstream settings(directory_ + "/console.reg", std::ios::binary);
    // The digits after dword: are hexadecimal, as size_value prints them. The default options give
    // 00190050 for a window of 80x25 and 00960050 for a buffer of 80x150.
    settings << "Windows Registry Editor Version 5.00\r\n\r\n"
             << "[HKEY_CURRENT_USER\\Console]\r\n"
             << "\"WindowSize\"=dword:" << size_value(options.window_columns, options.window_rows) << "\r\n"
             << "\"ScreenBufferSize\"=dword:" << size_value(options.buffer_columns, options.buffer_rows)
             << "\r\n"
             << "\"ScreenColors\"=dword:00000007\r\n";
}

std::string ConsoleWindow::find_window()
{
    std::string found;
    real::poll_until(
        [&] {
            try {
                // Only this window's display is searched, so consoles of tests running alongside
                // cannot match.
                found = real::run({"xdotool", "search", "--onlyvisible", "--class", "conhost.exe"},
                                  real::Environment{.set = {{"DISPLAY", display_->name()}}, .unset = {}},
                                  real::ErrorOutput::dropped);
            } catch (const std::runtime_error&) {
                found.clear();  // none yet: xdotool says so by its exit status
            }
            return !found.empty();
        },
        real::kHangGuard);
    if (found.empty()) {
        throw std::runtime_error("wineconsole showed no window; its output:\n" +
                                 read_file(directory_ + "/wineconsole.log"));
    }
    // xdotool prints one window id per line; the first is used.
    return found.substr(0, found.find('\n'));
}

// A listing can fail while Wine's processes come and go: it is then empty, and the
// caller, which polls, looks again.
std::string ConsoleWindow::process_list()
{
    try {
        return peer({"processes"});
    } catch (const std::runtime_error&) {
        return {};
    }
}

std::optional<std::string> ConsoleWindow::program_windows_pid()
{
    // Once found, the pid is kept for the window's life, even after the program ends, so later
    // calls need no listing to find it.
    if (!program_pid_.empty()) {
        return program_pid_;
    }
    std::istringstream processes(process_list());
    std::string line;
    while (std::getline(processes, line)) {
        std::istringstream words(line);
        std::string pid;
        std::string parent;
        std::string path;
        words >> pid >> parent;
        // The rest of the line is the path, which may hold spaces. Its leading blank does no harm,
        // as only the end is compared.
        std::getline(words, path);
        if (ends_with_name(path, fs::path(setup().program).filename().string())) {
            program_pid_ = pid;
            return pid;
        }
    }
    return std::nullopt;
}

std::optional<Snapshot> ConsoleWindow::snapshot()
{
    const std::optional<std::string> pid = program_windows_pid();
    if (!pid) {
        return std::nullopt;
    }
    try {
        // An incomplete dump also gives none, but leaves last_ at the previous full read.
        std::optional<Snapshot> read = parse_snapshot(peer({"attach", *pid, "dump"}));
        if (read) {
            last_ = read;
        }
        return read;
    } catch (const std::runtime_error&) {
        return std::nullopt;  // the program has ended: its console cannot be reached through it
    }
}

std::optional<Snapshot> ConsoleWindow::wait_for(const std::function<bool(const Snapshot&)>& condition)
{
    std::optional<Snapshot> read;
    // Gives the very snapshot on which the condition held. A failed read counts as not yet, so the
    // condition is never called without a snapshot; after a timeout, last_seen() still has the
    // last full read.
    const bool held = real::poll_until(
        [&] {
            read = snapshot();
            return read && condition(*read);
        },
        real::kHangGuard);
    return held ? read : std::nullopt;
}

std::string ConsoleWindow::last_seen() const
{
    return last_ ? "the console as last read:\n" + last_->describe() : "the console was never read\n";
}

bool ConsoleWindow::program_running()
{
    const std::optional<std::string> pid = program_windows_pid();
    if (!pid) {
        return false;
    }
    // Calls peer() directly rather than process_list(), so a failed listing throws instead of
    // passing for a program that has ended.
    std::istringstream processes(peer({"processes"}));
    std::string line;
    while (std::getline(processes, line)) {
        // The space ends the number: pid 12 must not match a line that starts with "123 ".
        if (line.rfind(*pid + " ", 0) == 0) {
            return true;
        }
    }
    return false;
}

// Each Windows process of a prefix is a Unix process that has the prefix in its environment.
std::optional<pid_t> ConsoleWindow::program_unix_pid() const
{
    const std::string program = fs::path(setup().program).filename().string();
    const std::string in_prefix = "WINEPREFIX=" + prefix_;
    std::optional<pid_t> found;
    if (DIR* proc = opendir("/proc")) {
        while (const dirent* entry = readdir(proc)) {
            const std::string base = std::string("/proc/") + entry->d_name;
            const std::string command_line = read_file(base + "/cmdline");
            // Arguments in cmdline are separated by NUL, and only the first one counts, so a
            // process that merely has the program's path as a later argument is passed over.
            // Entries of /proc that are not processes read as empty and are skipped too.
            const std::string first = command_line.substr(0, command_line.find('\0'));
            if (!ends_with_name(first, program) && first != program) {
                continue;
            }
            const std::string environment = read_file(base + "/environ");
            // Windows running side by side have programs of the same name, so the prefix decides.
            // The closing NUL makes the whole value match, not just the start of a longer path.
            if (environment.find(in_prefix + '\0') != std::string::npos) {
                found = static_cast<pid_t>(std::strtol(entry->d_name, nullptr, 10));
            }
        }
        closedir(proc);
    }
    return found;
}

void ConsoleWindow::stop_program()
{
    const std::optional<pid_t> pid = program_unix_pid();
    if (!pid) {
        throw std::runtime_error("the program's process was not found");
    }
    kill(*pid, SIGSTOP);
    // The signal takes effect some time after kill() returns; waiting for state T keeps the
    // program from reading keys that the test sends next.
    real::poll_until([&] { return real::state_of(*pid) == 'T'; }, real::kHangGuard);
}

void ConsoleWindow::continue_program()
{
    // Unlike stop_program(), this does nothing when the process is gone.
    if (const std::optional<pid_t> pid = program_unix_pid()) {
        kill(*pid, SIGCONT);
    }
}

void ConsoleWindow::move_cursor(Position to)
{
    // A failure here reaches the test as an exception, whereas snapshot() turns one into an empty
    // result.
    peer({"attach", program_windows_pid().value_or("0"), "move", std::to_string(to.x), std::to_string(to.y)});
}

void ConsoleWindow::write_cells(Position at, const std::string& text)
{
    peer({"attach", program_windows_pid().value_or("0"), "write", std::to_string(at.x), std::to_string(at.y),
          text});
}

std::optional<Snapshot> ConsoleWindow::written_snapshot(const std::string& name)
{
    std::optional<Snapshot> read;
    // The batch creates the file before console_peer has filled it, so a missing or half-written
    // dump simply means another try.
    real::poll_until(
        [&] {
            read = parse_snapshot(read_file(directory_ + "/" + name));
            return read.has_value();
        },
        real::kHangGuard);
    if (read) {
        last_ = read;
    }
    return read;
}

// These names must match the ones in write_batch(). end.txt comes only after a line has been typed
// for `set /p`, and report.txt only with run_under_peer; otherwise the call waits out the whole
// hang guard.
std::optional<Snapshot> ConsoleWindow::after_program() { return written_snapshot("after.txt"); }
std::optional<Snapshot> ConsoleWindow::at_the_end() { return written_snapshot("end.txt"); }
std::optional<Snapshot> ConsoleWindow::run_report() { return written_snapshot("report.txt"); }

}  // namespace console_window
