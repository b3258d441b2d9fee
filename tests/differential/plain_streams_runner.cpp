// The program with both standard streams redirected: its input is what a stream can
// say of the case (the characters typed, the line's end, the final key's byte), and
// its output the plain bytes the reference writes for that input.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "console_window.hpp"
#include "consoles.hpp"
#include "reference.hpp"
#include "run_text.hpp"

namespace differential {
namespace {

using Kind = Key::Kind;

// The rule is applied in code by stream_byte, and fit drops the presses it refuses.
const Limit kOnlyCharacters{
    "a stream carries bytes, not keys: only characters, Ctrl+letters, Tab and the line's end",
    "A stream carries bytes, not keys"};

// The byte a press puts in a stream; none for a key that is not a byte.
std::optional<char> stream_byte(const Key& key)
{
    switch (key.kind) {
    // The reference's own table picks the byte, so a character outside the code page enters the
    // stream as '?'.
    case Kind::character: return static_cast<char>(reference::byte_of_character(key.code));
    // The low five bits turn a letter into its control code: 'a' (0x61) gives 1, and 'm' (0x6D)
    // gives 13, the same byte as Enter.
    case Kind::ctrl_letter: return static_cast<char>(key.code & 0x1F);
    case Kind::tab:
        if (key.shift) {
            return std::nullopt;
        }
        return '\t';
    case Kind::enter:
    case Kind::keypad_enter: return '\r';
    // Backspace and Escape land here too, although effect_of in the reference gives them a byte.
    default: return std::nullopt;
    }
}

// Keeps, in their order, only the presses that have a byte, and carries over nothing but their
// key. stream_input relies on this, so a case must pass through here first.
Case fit(const Case& given)
{
    Case c = given;
    c.typed_ahead = 0;
    std::vector<Press> entry;
    for (const Press& press : given.entry) {
        if (stream_byte(press.key)) {
            entry.push_back({press.key, 0});
        }
    }
    c.entry = entry;
    std::vector<Press> wait;
    for (const Press& press : given.wait) {
        if (stream_byte(press.key)) {
            wait.push_back({press.key, 0});
        }
    }
    c.wait = wait;
    return c;
}

// Dereferences stream_byte without testing it: a press without a byte is a broken precondition,
// not an error reported here.
std::string stream_input(const Case& c)
{
    std::string input;
    for (const Press& press : c.entry) {
        input += *stream_byte(press.key);
        // Any CR in the entry, Ctrl+M's included, becomes CR LF; in the wait it stays a lone CR.
        if (input.back() == '\r') {
            input += '\n';
        }
    }
    for (const Press& press : c.wait) {
        input += *stream_byte(press.key);
    }
    return input;
}

// Runs `command` with standard input from `input` and standard output to `output`.
int run_with_files(const std::vector<std::string>& command, const std::string& input,
                   const std::string& output, const std::vector<std::string>& environment)
{
    std::vector<char*> argv;
    for (const std::string& word : command) {
        argv.push_back(const_cast<char*>(word.c_str()));
    }
    // execvp finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child < 0) {
        throw RunFailed("fork failed");
    }
    if (child == 0) {
        const int in = open(input.c_str(), O_RDONLY);
        const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // The child leaves by _exit, so it neither runs the parent's exit handlers nor flushes
        // copies of its buffers. Status 126 means the streams could not be set up, 127 that the
        // program could not be started.
        if (in < 0 || out < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0) {
            _exit(126);
        }
        // putenv keeps the pointer instead of copying, which works because the child's copy of
        // `environment` lives until execvp.
        for (const std::string& setting : environment) {
            putenv(const_cast<char*>(setting.c_str()));
        }
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    // A wait cut short by a signal is tried again.
    while (waitpid(child, &status, 0) < 0) {
    }
    // Death by a signal is reported as 128 plus its number, as shells do: signal 11 gives 139.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

Outcome run_streams(const Case& c, const Tools& tools, std::string& log, bool windows)
{
    // Seed and process id together keep runs of the same case in two processes from sharing files.
    const std::string base =
        tools.scratch + "/streams-" + std::to_string(c.seed) + "-" + std::to_string(getpid());
    const std::string input_path = base + ".in";
    const std::string output_path = base + ".out";
    const std::string input = stream_input(c);
    // The temporary stream closes at the end of this statement, so the input is complete on disk
    // before the child opens it.
    std::ofstream(input_path, std::ios::binary) << input;
    std::vector<std::string> command{tools.native_program};
    std::vector<std::string> environment;
    if (windows) {
        command = {tools.wine, tools.windows_program};
        environment = {"WINEDEBUG=-all", "WINEPREFIX=" + tools.scratch + "/wineprefix-streams"};
    }
    Outcome outcome;
    outcome.status = run_with_files(command, input_path, output_path, environment);
    outcome.stream_output = read_file(output_path);
    log = "input: " + std::to_string(input.size()) + " bytes\n";
    std::remove(input_path.c_str());
    std::remove(output_path.c_str());
    return outcome;
}

}  // namespace

Console plain_streams()
{
    Console console;
    console.name = "plain_streams";
    console.limits = {kOnlyCharacters};
    console.stream_input = stream_input;
    console.fit = fit;
    console.run = [](const Case& c, const Tools& tools, std::string& log) {
        return run_streams(c, tools, log, false);
    };
    return console;
}

// Takes over the limits, fit and stream_input of plain_streams, so both consoles get the same
// bytes for a case. prepare has to come before run, which names the same prefix directory in
// WINEPREFIX.
Console wine_streams()
{
    Console console = plain_streams();
    console.name = "wine_streams";
    console.run = [](const Case& c, const Tools& tools, std::string& log) {
        return run_streams(c, tools, log, true);
    };
    // One prefix for the batch, its Wine server shared by the runs.
    console.prepare = [](const Tools& tools) {
        const std::filesystem::path prefix = tools.scratch + "/wineprefix-streams";
        try {
            // Whatever an earlier batch left at this path goes first, so the links are made
            // afresh.
            std::filesystem::remove_all(prefix);
            console_window::link_prefix(wine_prefix_at_rest(tools), prefix);
        } catch (const std::filesystem::filesystem_error& failure) {
            throw RunFailed(std::string("the Wine prefix for the streams could not be linked: ") +
                            failure.what());
        }
    };
    return console;
}

}  // namespace differential
