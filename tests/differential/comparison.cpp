/*
 * Runs a case through a console's runner, puts the first disagreement with the reference into
 * words, and cuts a disagreeing case down by trial. Judging fits the case to the console, asks the
 * reference for the outcome, cuts off the presses it did not use, runs the program and compares
 * the two outcomes. Shrinking repeats that whole judgement for each candidate, so its cost is
 * counted in program runs and bounded by a deadline. A candidate replaces the best case so far
 * only when it still differs in some way, not necessarily the way the original did.
 */
#include "comparison.hpp"

#include <stdexcept>

#include "reference.hpp"
#include "run_text.hpp"

namespace differential {
namespace {

// The code points of a UTF-8 row, each as its own string.
std::vector<std::string> characters(const std::string& row)
{
    // The lead byte alone gives the length: 0xC3 starts a two-byte character, 0xE2 a three-byte
    // one. A stray continuation byte counts as one character, and a sequence cut short by the end
    // of the row yields what is left of it, since substr stops at the end.
    std::vector<std::string> out;
    for (std::size_t i = 0; i < row.size();) {
        std::size_t length = 1;
        const auto lead = static_cast<unsigned char>(row[i]);
        if (lead >= 0xF0) {
            length = 4;
        } else if (lead >= 0xE0) {
            length = 3;
        } else if (lead >= 0xC0) {
            length = 2;
        }
        out.push_back(row.substr(i, length));
        i += length;
    }
    return out;
}

std::string shown(const std::string& text) { return text.empty() ? "a blank" : "\"" + text + "\""; }

std::string window_difference(const Outcome& expected, const Outcome& actual)
{
    // Row counts are settled first because the loop below indexes both windows with the same y.
    if (expected.window.size() != actual.window.size()) {
        return "the window has " + std::to_string(actual.window.size()) + " rows, not " +
               std::to_string(expected.window.size());
    }
    for (std::size_t y = 0; y < expected.window.size(); ++y) {
        if (expected.window[y] == actual.window[y]) {
            continue;
        }
        const std::vector<std::string> want = characters(expected.window[y]);
        const std::vector<std::string> got = characters(actual.window[y]);
        // x counts characters, not bytes, so that it can be reported as a column: after a two-byte
        // first character the next one is at 1, not 2.
        std::size_t x = 0;
        while (x < want.size() && x < got.size() && want[x] == got[x]) {
            ++x;
        }
        // A row may end before the other does; the missing cell is then an empty string, which is
        // worded as a blank.
        const std::string want_cell = x < want.size() ? want[x] : "";
        const std::string got_cell = x < got.size() ? got[x] : "";
        return "cell (column " + std::to_string(x) + ", row " + std::to_string(y) + ") shows " +
               shown(got_cell) + ", the reference " + shown(want_cell == " " ? "" : want_cell) +
               "\n    row " + std::to_string(y) + " shows  |" + actual.window[y] + "|\n    the reference |" +
               expected.window[y] + "|";
    }
    return {};
}

}  // namespace

// Checks go from status to output or window, then cursor, then the final wait, and the first
// mismatch hides the later ones. An expected stream output ends the comparison there: window and
// cursor are not looked at.
std::string first_difference(const Outcome& expected, const Outcome& actual)
{
    if (expected.status != actual.status) {
        return "exit status " + std::to_string(actual.status) + ", the reference " +
               std::to_string(expected.status);
    }
    if (expected.stream_output) {
        if (!actual.stream_output || *expected.stream_output != *actual.stream_output) {
            return "standard output\n    is            \"" +
                   escaped(actual.stream_output.value_or(""), true) + "\"\n    the reference \"" +
                   escaped(*expected.stream_output, true) + "\"";
        }
        return {};
    }
    if (std::string cells = window_difference(expected, actual); !cells.empty()) {
        return cells;
    }
    if (expected.cursor != actual.cursor) {
        return "the cursor at (column " + std::to_string(actual.cursor.column) + ", row " +
               std::to_string(actual.cursor.row) + "), the reference's at (column " +
               std::to_string(expected.cursor.column) + ", row " + std::to_string(expected.cursor.row) + ")";
    }
    // Compared only when both sides recorded it; a run that left it unset raises no difference
    // here.
    if (expected.waited_for_final_key && actual.waited_for_final_key &&
        *expected.waited_for_final_key != *actual.waited_for_final_key) {
        return "the program had ended before the key that should have ended it";
    }
    return {};
}

// The case without the presses after the one that ends the run: those are left for
// whatever reads the terminal next (a shell, whose echo would show them), which is no
// part of the dialogue's screen.
Case up_to_the_end(const Case& c, int presses_used)
{
    Case used = c;
    int left = presses_used;
    // Both lists draw on one count, entry first, so the wait gets only what the entry leaves. With
    // nothing left, a list is emptied.
    for (std::vector<Press>* presses : {&used.entry, &used.wait}) {
        std::size_t kept = 0;
        while (kept < presses->size() && left > 0) {
            Press& press = (*presses)[kept++];
            // The press that reaches the count is shortened, not dropped: one held for 5 with 3
            // left becomes 3. A repeat below 1 counts as one press.
            press.repeats = std::min(std::max(press.repeats, 1), left);
            left -= press.repeats;
        }
        presses->resize(kept);
    }
    // The entry may now be shorter than the number of presses typed ahead.
    used.typed_ahead = std::min<int>(used.typed_ahead, static_cast<int>(used.entry.size()));
    return used;
}

Verdict judge(const Console& console, const Case& c, const Tools& tools)
{
    Verdict verdict;
    // Fitting comes before the reference is asked, so that the reference and the program are given
    // the same case.
    Case fitted = console.fit(c);
    Outcome want;
    if (console.stream_input) {
        want.stream_output = reference::expected_stream_output(console.stream_input(fitted));
    } else {
        const reference::Expected expected = reference::expected(fitted);
        fitted = up_to_the_end(fitted, expected.presses_used);
        want = expected.outcome;
        // The reference is taken to wait for its last key, so a run that reports false here
        // differs.
        want.waited_for_final_key = true;
    }
    // A run that could not be made is made once more: under load Wine now and then
    // fails to start a process, which says nothing of the program.
    Outcome got;
    try {
        got = console.run(fitted, tools, verdict.log);
    } catch (const RunFailed& failure) {
        // Replaces whatever the failed run had logged. A second failure is not caught and reaches
        // the caller.
        verdict.log = std::string("the first run could not be made (") + failure.what() + "); once more:\n";
        got = console.run(fitted, tools, verdict.log);
    }
    verdict.difference = first_difference(want, got);
    verdict.differs = !verdict.difference.empty();
    return verdict;
}

namespace {

// Holds the console and tools by reference, so both must outlive it. The deadline is fixed at
// construction and shared by every step of the shrinking.
class Shrinker {
public:
    Shrinker(const Console& console, const Tools& tools, std::chrono::seconds budget)
        : console_(console), tools_(tools), deadline_(std::chrono::steady_clock::now() + budget)
    {
    }

    // Whether `candidate` is a valid case that still differs.
    bool still_differs(const Case& candidate)
    {
        // Looked at only before a run, so one already started may pass the deadline. Afterwards
        // each candidate is refused without a run, and the remaining steps leave the case as it
        // is.
        if (std::chrono::steady_clock::now() > deadline_) {
            return false;
        }
        try {
            return judge(console_, candidate, tools_).differs;
        } catch (const std::invalid_argument&) {
            return false;  // the line never ends, or the wait never does
        } catch (const RunFailed&) {
            // A run that could not be made shows no difference, so the candidate is refused and
            // the larger case kept.
            return false;
        }
    }

    // Drops runs of presses, long runs first.
    void drop_presses(Case& c, std::vector<Press> Case::*list)
    {
        // Ten presses are tried in runs of 5, then 2, then 1. The first size comes from the list's
        // length at the start, and an empty list costs no run.
        for (std::size_t chunk = std::max<std::size_t>(1, (c.*list).size() / 2); chunk >= 1; chunk /= 2) {
            for (std::size_t at = 0; at < (c.*list).size();) {
                Case candidate = c;
                auto& presses = candidate.*list;
                const std::size_t end = std::min(presses.size(), at + chunk);
                presses.erase(presses.begin() + static_cast<std::ptrdiff_t>(at),
                              presses.begin() + static_cast<std::ptrdiff_t>(end));
                if (list == &Case::entry) {
                    // Only capped, not reduced by the presses erased: with 3 of 5 typed ahead,
                    // dropping the first two leaves 3 of 3, so later presses move ahead of the
                    // prompt.
                    candidate.typed_ahead =
                        std::min<int>(candidate.typed_ahead, static_cast<int>(presses.size()));
                }
                if (still_differs(candidate)) {
                    c = candidate;
                } else {
                    // Moves on only after a refusal; after a success the following presses have
                    // slid into this position and are tried next.
                    at += chunk;
                }
            }
            if (chunk == 1) {
                break;
            }
        }
    }

    void try_change(Case& c, const std::function<void(Case&)>& change)
    {
        Case candidate = c;
        change(candidate);
        // A change that alters nothing is dropped before it costs a run.
        if (candidate != c && still_differs(candidate)) {
            c = candidate;
        }
    }

private:
    const Console& console_;
    const Tools& tools_;
    std::chrono::steady_clock::time_point deadline_;
};

}  // namespace

// Returns the case as given when no smaller candidate differs; that first case is not judged again
// here.
Case shrink(const Console& console, const Case& c, const Tools& tools, std::chrono::seconds budget)
{
    Shrinker shrinker(console, tools, budget);
    Case best = c;
    shrinker.drop_presses(best, &Case::entry);
    shrinker.drop_presses(best, &Case::wait);
    shrinker.try_change(best, [](Case& k) { k.screen.clear(); });
    shrinker.try_change(best, [](Case& k) {
        k.typed_ahead = 0;
        for (Press& press : k.entry) {
            press.gap_ms = 0;
        }
        for (Press& press : k.wait) {
            press.gap_ms = std::min(press.gap_ms, 20);
        }
    });
    shrinker.try_change(best, [](Case& k) {
        k.buffer_rows = k.rows;
        k.window_top = 0;
    });
    // Narrowest first: once 20 is accepted, 40 and 80 change nothing and cost no run.
    for (const int columns : {20, 40, 80}) {
        shrinker.try_change(best, [columns](Case& k) {
            if (columns < k.columns) {
                k.columns = columns;
                k.cursor_column = std::min(k.cursor_column, columns - 1);
                for (ScreenLine& line : k.screen) {
                    line.text.resize(
                        std::min<std::size_t>(line.text.size(), static_cast<std::size_t>(columns)));
                }
            }
        });
    }
    shrinker.try_change(best, [](Case& k) {
        const int rows = 20;
        if (k.rows > rows) {
            const int drop = k.rows - rows;
            k.rows = rows;
            // The buffer loses as many rows as the window, which keeps the range of window_top: 25
            // rows in a buffer of 100 become 20 in 95, still 75 apart.
            k.buffer_rows -= drop;
            k.cursor_row = std::min(k.cursor_row, rows - 1);
            std::erase_if(k.screen, [rows](const ScreenLine& line) { return line.row >= rows; });
        }
    });
    shrinker.try_change(best, [](Case& k) {
        k.cursor_row = 0;
        k.cursor_column = 0;
        k.screen.clear();
    });
    return best;
}

}  // namespace differential
