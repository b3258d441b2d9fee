// The differential run: generated cases on every console named, each judged by the
// reference; one verdict line per console, and for each difference the case, the first
// differing cell and the shortest case found that still differs.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <sstream>

#include "cases.hpp"
#include "comparison.hpp"
#include "consoles.hpp"

namespace {

using namespace differential;

// Printed as it stands, on --help and after a wrong option. The defaults named here are set in
// Options and parse, so a change must be made in both places.
constexpr std::string_view kUsage = R"(usage: differential [OPTION]...
Runs generated cases of the dialogue on each console named and compares every run with
the reference. Exit status 0 when no case differs, 1 when one does, 2 on a wrong option.
  --console NAME[,NAME]...  the consoles (default: all of them); see --list
  --seed N                  the first case's seed (default 1); case i has seed N + i
  --cases N                 how many cases (default 1)
  --jobs N                  cases run side by side on each console (default 1)
  --shrink SECONDS          time spent shrinking the first difference (default 120; 0: none)
  --native PATH             the native program (greeting)
  --windows PATH            the Windows program (greeting.exe)
  --windows-tools DIR       the cross-built test programs of this folder
  --wine PATH               wine (default: wine)
  --readme PATH             README.md, whose words each console's limits name
  --scratch DIR             a folder of the run's own (default: a new one in /tmp)
  --wine-prefix DIR         a Wine prefix at rest, which each Wine run links its own from
                            (default: one made in the scratch folder)
  --list                    the consoles and the limits each applies to a case
)";

// This order is the order of the runs and of the verdict lines, whatever the order of the names
// after --console.
std::vector<Console> all_consoles()
{
    return {memory_console(), kitty_terminal(), legacy_terminal(), wine_terminal_console(),
            pseudo_console(), console_window(), plain_streams(),   wine_streams()};
}

// What the command line asks for. No names in `consoles` means all of them, an empty `readme`
// skips the check of the limits, and an empty `tools.scratch` makes main create a folder and
// remove it at the end.
struct Options {
    std::vector<std::string> consoles;
    std::uint64_t seed = 1;
    int cases = 1;
    int jobs = 1;
    int shrink_seconds = 120;
    bool list = false;
    std::string readme;
    Tools tools;
};

// An empty text gives no parts, and a comma at the end adds none, but "a,,b" gives an empty part
// in the middle, which main then counts as a name.
std::vector<std::string> split(const std::string& text)
{
    std::vector<std::string> parts;
    std::stringstream in(text);
    for (std::string part; std::getline(in, part, ',');) {
        parts.push_back(part);
    }
    return parts;
}

// No value means that the message is already printed and main has only to return 2. An option
// given twice keeps its last value; a second --console replaces the first list and does not add to
// it.
std::optional<Options> parse(int argc, char** argv)
{
    Options options;
    options.tools.wine = "wine";
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--list") {
            options.list = true;
            continue;
        }
        if (option == "--help") {
            std::cout << kUsage;
            std::exit(0);
        }
        // --list and --help, which take no value, are dealt with above, so whatever gets here
        // needs an argument after it.
        if (i + 1 >= argc) {
            std::cerr << "differential: no value after " << option << "\n" << kUsage;
            return std::nullopt;
        }
        const std::string value = argv[++i];
        try {
            if (option == "--console") {
                options.consoles = split(value);
            } else if (option == "--seed") {
                options.seed = std::stoull(value);
            } else if (option == "--cases") {
                options.cases = std::stoi(value);
            } else if (option == "--jobs") {
                // At least 1, because run_console starts this many workers: with 0 it would run no
                // case and still give a tally without differences.
                options.jobs = std::max(1, std::stoi(value));
            } else if (option == "--shrink") {
                options.shrink_seconds = std::stoi(value);
            } else if (option == "--native") {
                options.tools.native_program = value;
            } else if (option == "--windows") {
                options.tools.windows_program = value;
            } else if (option == "--windows-tools") {
                options.tools.windows_tools = value;
            } else if (option == "--wine") {
                options.tools.wine = value;
            } else if (option == "--readme") {
                options.readme = value;
            } else if (option == "--scratch") {
                options.tools.scratch = value;
            } else if (option == "--wine-prefix") {
                options.tools.wine_prefix = value;
            } else {
                std::cerr << "differential: unknown option " << option << "\n" << kUsage;
                return std::nullopt;
            }
        } catch (const std::logic_error&) {
            // std::logic_error is the base of both exceptions the number conversions throw, so
            // "abc" and a number too large for its type end here alike.
            std::cerr << "differential: " << option << " takes a number, not '" << value << "'\n";
            return std::nullopt;
        }
    }
    return options;
}

// Whitespace runs as single spaces, so that words broken over lines still match.
std::string flattened(const std::string& text) { return std::regex_replace(text, std::regex("\\s+"), " "); }

// Every limit a console applies must be one README.md states.
bool limits_are_documented(const std::vector<Console>& consoles, const std::string& readme_path)
{
    std::ifstream in(readme_path);
    if (!in) {
        std::cerr << "differential: cannot read " << readme_path << "\n";
        return false;
    }
    std::stringstream all;
    all << in.rdbuf();
    const std::string readme = flattened(all.str());
    // The search goes on after a miss, so that one run names each limit whose words are gone from
    // the README.
    bool documented = true;
    for (const Console& console : consoles) {
        for (const Limit& limit : console.limits) {
            // Apart from whitespace the words must match exactly, so rewording that sentence of
            // the README means changing the limit's readme_words too.
            if (readme.find(flattened(limit.readme_words)) == std::string::npos) {
                std::cerr << "differential: " << console.name << "'s limit \"" << limit.what
                          << "\" names words README.md does not hold: \"" << limit.readme_words << "\"\n";
                documented = false;
            }
        }
    }
    return documented;
}

// The counts for one worker or one console. `cases` includes the failed runs, and `seconds` adds
// up the time of the single cases, so with several workers it is more than the time that passed on
// the clock.
struct Tally {
    int cases = 0;
    int differences = 0;
    int failures = 0;
    double seconds = 0;
};

// Runs the cases i = first, first + step, ... of the run on one console, printing each
// difference; the tally goes back on the last line of output.
Tally run_cases(const Console& console, const Options& options, int first, int step)
{
    Tally tally;
    for (int i = first; i < options.cases; i += step) {
        // The seed comes from the case's number alone, so the same cases are run whatever the
        // number of jobs.
        const Case c = generate(options.seed + static_cast<std::uint64_t>(i));
        const auto started = std::chrono::steady_clock::now();
        std::string report;
        try {
            const Verdict verdict = judge(console, c, options.tools);
            if (verdict.differs) {
                ++tally.differences;
                report = "DIFFERENCE on " + console.name + ", seed " + std::to_string(c.seed) +
                         " (make differential SEED=" + std::to_string(c.seed) + "):\n  " +
                         verdict.difference + "\n" + describe(console.fit(c));
                // The first difference is shrunk; the others are more of the same, mostly.
                if (options.shrink_seconds > 0 && tally.differences == 1) {
                    // The count was raised just above, so 1 means the first difference. Each
                    // worker has its own tally: with 4 jobs up to four cases of one console are
                    // shrunk, each with the full time allowed.
                    const Case shortest =
                        shrink(console, c, options.tools, std::chrono::seconds(options.shrink_seconds));
                    // shrink gives back only a case, so it is run once more for the difference and
                    // the log to print.
                    const Verdict again = judge(console, shortest, options.tools);
                    report += "shortest case that still differs:\n  " + again.difference + "\n" +
                              describe(console.fit(shortest)) + "its run:\n" + again.log;
                } else {
                    report += "its run:\n" + verdict.log;
                }
            }
        } catch (const RunFailed& failure) {
            // The loop goes on with the next case; the count alone makes the console's verdict and
            // the exit status fail.
            ++tally.failures;
            report = "RUN FAILED on " + console.name + ", seed " + std::to_string(c.seed) + ": " +
                     failure.what() + "\n";
        } catch (const std::exception& failure) {
            ++tally.failures;
            report = "RUN FAILED on " + console.name + ", seed " + std::to_string(c.seed) + ": " +
                     failure.what() + "\n";
        }
        // Taken after the handlers, so failed runs count, and so does shrinking: 120 seconds of it
        // over 100 cases add 1200 ms to the time per case.
        tally.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        ++tally.cases;
        if (!report.empty()) {
            std::cout << report << std::flush;
        }
    }
    return tally;
}

// The console's cases in `jobs` processes side by side (the library's console is one
// per process), each sending its tally back through a pipe.
Tally run_console(const Console& console, const Options& options)
{
    // Done once before any fork, so that the workers share one set-up. An exception from here goes
    // to main, which counts it as one failed run of this console.
    console.prepare(options.tools);
    if (options.jobs == 1) {
        return run_cases(console, options, 0, 1);
    }
    // Each worker's process id and the end of its pipe to read from.
    std::vector<std::pair<pid_t, int>> workers;
    for (int job = 0; job < options.jobs; ++job) {
        int pipe_ends[2];
        // Close-on-exec: a process a runner starts, and that outlives it, must not hold
        // the pipe open, or the tally would never be read to its end.
        if (pipe2(pipe_ends, O_CLOEXEC) != 0) {
            throw RunFailed("no pipe for a worker");
        }
        // Text still in the buffer would be copied into the child by fork and printed a second
        // time there.
        std::cout << std::flush;
        const pid_t pid = fork();
        if (pid == 0) {
            close(pipe_ends[0]);
            // The worker's number is its first case and the number of jobs its step, so no case is
            // run twice or left out: 8 cases with 3 jobs are split into 0 3 6, 1 4 7 and 2 5.
            const Tally tally = run_cases(console, options, job, options.jobs);
            // The order of the four numbers must match the sscanf below. The line is short enough
            // for the pipe to hold, so a worker can finish while the parent is still reading from
            // another.
            const std::string line = std::to_string(tally.cases) + " " + std::to_string(tally.differences) +
                                     " " + std::to_string(tally.failures) + " " +
                                     std::to_string(tally.seconds) + "\n";
            (void)!write(pipe_ends[1], line.data(), line.size());
            // _exit does not flush the streams, so it is done here. It also skips the exit
            // handlers and static destructors that the child has from its parent.
            std::cout << std::flush;
            _exit(0);
        }
        // The parent must give up its own writing end: read reports the end only when no process
        // holds one, and the loop below would otherwise wait for ever.
        close(pipe_ends[1]);
        workers.emplace_back(pid, pipe_ends[0]);
    }
    Tally total;
    for (const auto& [pid, from] : workers) {
        std::string line;
        char buffer[256];
        // Reads up to the end of the pipe, since one read may give only part of the line. This
        // also waits for the worker to finish.
        for (ssize_t n; (n = read(from, buffer, sizeof buffer)) > 0;) {
            line.append(buffer, static_cast<std::size_t>(n));
        }
        close(from);
        int status = 0;
        // Collects the ended process so that no zombie stays. Its status is not looked at; a
        // missing or incomplete line is what shows that a worker failed.
        waitpid(pid, &status, 0);
        Tally part;
        if (std::sscanf(line.c_str(), "%d %d %d %lf", &part.cases, &part.differences, &part.failures,
                        &part.seconds) != 4) {
            part.failures = 1;  // the worker died
        }
        total.cases += part.cases;
        total.differences += part.differences;
        total.failures += part.failures;
        total.seconds += part.seconds;
    }
    return total;
}

}  // namespace

// Picks the consoles, checks their limits against the README, then runs them one after another and
// prints the verdicts together at the end. The exit status is 2 for a wrong option, and 1 for a
// difference, a failed run, a limit not in the README or no scratch folder.
int main(int argc, char** argv)
{
    const std::optional<Options> parsed = parse(argc, argv);
    if (!parsed) {
        return 2;
    }
    Options options = *parsed;
    std::vector<Console> consoles;
    // The loop keeps the returned vector alive to its end, so the chosen consoles can be moved out
    // of it.
    for (Console& console : all_consoles()) {
        if (options.consoles.empty() || std::find(options.consoles.begin(), options.consoles.end(),
                                                  console.name) != options.consoles.end()) {
            consoles.push_back(std::move(console));
        }
    }
    // True when fewer consoles were found than named: two named and one found gives 1 against 2.
    // With none named it compares the size with itself. A name given twice counts twice and is
    // refused too.
    if (consoles.size() != std::max<std::size_t>(options.consoles.size(), consoles.size()) ||
        consoles.empty()) {
        std::cerr << "differential: unknown console among those named; --list lists them\n";
        return 2;
    }
    // Comes after the choice, so --console narrows the list as well.
    if (options.list) {
        for (const Console& console : consoles) {
            std::cout << console.name << "\n";
            for (const Limit& limit : console.limits) {
                std::cout << "  " << limit.what << "\n    README: \"" << limit.readme_words << "\"\n";
            }
        }
        return 0;
    }
    // Checked before the scratch folder is made, so that returning here leaves no folder behind.
    if (!options.readme.empty() && !limits_are_documented(consoles, options.readme)) {
        return 1;
    }
    // Remembers who made the folder: one given by --scratch is kept, with what the runs left in
    // it.
    bool own_scratch = false;
    if (options.tools.scratch.empty()) {
        // An array and not a pointer to a literal, because mkdtemp writes the name it chose over
        // the X's.
        char folder[] = "/tmp/differential-XXXXXX";
        if (mkdtemp(folder) == nullptr) {
            std::cerr << "differential: no scratch folder\n";
            return 1;
        }
        options.tools.scratch = folder;
        own_scratch = true;
    }
    // For a folder given by --scratch that does not exist yet; its parent must exist. The result
    // is ignored, since the folder is often there already.
    mkdir(options.tools.scratch.c_str(), 0755);

    bool all_agree = true;
    std::vector<std::string> verdicts;
    for (const Console& console : consoles) {
        Tally tally;
        try {
            // Jobs run side by side only within one console. If this throws, the tally stays at 0
            // cases with one failure, and the next console still gets its turn.
            tally = run_console(console, options);
        } catch (const std::exception& failure) {
            std::cout << "RUN FAILED on " << console.name << ": " << failure.what() << "\n";
            tally.failures = 1;
        }
        char line[200];
        // The line is cut at 199 characters if it is longer. With no cases the time is given as
        // 0.0, which avoids dividing by zero.
        std::snprintf(line, sizeof line, "%-22s %6d cases %4d differences %4d runs failed %8.1f ms per case",
                      console.name.c_str(), tally.cases, tally.differences, tally.failures,
                      tally.cases == 0 ? 0.0 : 1000.0 * tally.seconds / tally.cases);
        verdicts.emplace_back(line);
        all_agree = all_agree && tally.differences == 0 && tally.failures == 0;
    }
    std::cout << "differential: seeds " << options.seed << " to "
              << options.seed + static_cast<std::uint64_t>(options.cases) - 1 << "\n";
    // Kept until now so that the verdicts stand together below the reports, which were printed
    // during the runs.
    for (const std::string& line : verdicts) {
        std::cout << "  " << line << "\n";
    }
    if (own_scratch) {
        // With an error code remove_all does not throw, so a file that cannot be removed does not
        // change the exit status.
        std::error_code ignored;
        std::filesystem::remove_all(options.tools.scratch, ignored);
    }
    return all_agree ? 0 : 1;
}
