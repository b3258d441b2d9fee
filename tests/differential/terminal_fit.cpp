/*
 * Turns a test case into one that a given kind of terminal can play, and lists the limits that
 * terminal puts on it. Both public functions branch on the same TerminalInput flags, so a change
 * made to the case under a flag must stay paired with the Limit reported for it. Fitting works on
 * a copy and in order: the window, the keys left out, the type-ahead, then each press that
 * remains. Whether a legacy terminal can send a key is asked of legacy_bytes, which keeps that
 * rule in one place.
 */
#include "terminal_fit.hpp"

#include <algorithm>

#include "terminal_keys.hpp"

namespace differential {
namespace {

using Kind = Key::Kind;

// How long after Esc the next key goes where Esc is told from a sequence by time.
constexpr int kEscapeGapMs = 150;

const Limit kTerminalScreen{"the buffer is the window: a terminal has no taller buffer to show a part of",
                            "A terminal's buffer is its window"};
const Limit kSuspendKey{"Ctrl+Z is left out: the terminal's job control takes it",
                        "At a Unix terminal, Ctrl+Z suspends the job"};
const Limit kNoKeypadCodes{"Alt + keypad digits are left out: a legacy terminal does not tell the keypad's "
                           "digits from the others",
                           "other terminals send nothing that tells the keypad's digits from the others"};
const Limit kNoLoneModifiers{"lone modifiers are left out: a legacy terminal sends nothing for them",
                             "A legacy terminal sends nothing for a lone modifier"};
const Limit kLineFeedEnds{"Ctrl+J is the keypad's Enter: a legacy terminal sends both as the same line feed",
                          "in a Unix terminal without the kitty keyboard protocol, Ctrl+J does too"};
const Limit kEscapeByTime{"the key after Esc goes 150 ms after it, and Esc is not typed ahead with the keys "
                          "after it: a legacy terminal's Esc is told from a key sequence only by time",
                          "a key that follows Esc within 100 ms is read with it, as one key sequence"};
const Limit kNoTypeAhead{"nothing is typed before the prompt: Wine keeps the terminal in line mode until the "
                         "program first reads a key",
                         "keys typed before the program first reads one are the terminal driver's"};

// The code is compared as it is stored, so `letter` must be in the same letter case as the key
// codes: 'z' does not match a stored 'Z'.
bool is_ctrl(const Key& key, char letter)
{
    return key.kind == Kind::ctrl_letter && key.code == static_cast<unsigned char>(letter);
}

// The presses but those `left_out` picks, `typed_ahead` counted again; the time the
// user took before a press left out still passes before the next one.
std::vector<Press> without(const std::vector<Press>& presses, int& typed_ahead,
                           const std::function<bool(const Key&)>& left_out)
{
    std::vector<Press> kept;
    int gap_carried = 0;
    int ahead = 0;
    for (std::size_t i = 0; i < presses.size(); ++i) {
        if (left_out(presses[i].key)) {
            gap_carried += presses[i].gap_ms;
            continue;
        }
        kept.push_back(presses[i]);
        // A press left out with a gap of 200 ms before a kept one of 50 ms gives the kept one 250
        // ms. A gap carried past the last kept press is dropped.
        kept.back().gap_ms += gap_carried;
        gap_carried = 0;
        // `i` is the place in the original list: with 3 typed ahead and the second of them left
        // out, 2 remain.
        ahead += static_cast<int>(i) < typed_ahead ? 1 : 0;
    }
    typed_ahead = ahead;
    return kept;
}

}  // namespace

Case fit_to_terminal(const Case& given, const TerminalInput& input)
{
    Case c = given;
    c.buffer_rows = c.rows;
    c.window_top = 0;
    const auto left_out = [&input](const Key& key) {
        return (input.suspend_key && is_ctrl(key, 'z')) || (!input.kitty && !legacy_bytes(key));
    };
    c.entry = without(given.entry, c.typed_ahead, left_out);
    int none_ahead = 0;
    c.wait = without(given.wait, none_ahead, left_out);
    if (!input.type_ahead) {
        // The presses stay in the entry; with a count of 0 they are all sent after the prompt.
        c.typed_ahead = 0;
    }
    for (std::vector<Press>* presses : {&c.entry, &c.wait}) {
        for (std::size_t i = 0; i < presses->size(); ++i) {
            Press& press = (*presses)[i];
            if (input.line_feed_is_enter && is_ctrl(press.key, 'j')) {
                // A fresh Key drops the old code and modifiers, while the press keeps its gap and
                // repeats.
                press.key = Key{};
                press.key.kind = Kind::enter;
            }
            if (input.escape_read_by_time && i > 0 && (*presses)[i - 1].key.kind == Kind::escape) {
                press.gap_ms = std::max(press.gap_ms, kEscapeGapMs);
                if (presses == &c.entry) {
                    // Keys typed ahead are sent without their gaps, so the key after Esc has to
                    // wait for the prompt. With Esc at index 0 and 3 typed ahead, `i` is 1 and
                    // only the Esc still goes ahead.
                    c.typed_ahead = std::min(c.typed_ahead, static_cast<int>(i));
                }
            }
        }
    }
    // An Esc that ends the entry's keys goes before the wait's first key in time too.
    if (input.escape_read_by_time && !c.entry.empty() && c.entry.back().key.kind == Kind::escape &&
        !c.wait.empty()) {
        c.wait.front().gap_ms = std::max(c.wait.front().gap_ms, kEscapeGapMs);
    }
    return c;
}

std::vector<Limit> terminal_limits(const TerminalInput& input)
{
    std::vector<Limit> limits{kTerminalScreen};
    if (input.suspend_key) {
        limits.push_back(kSuspendKey);
    }
    // These two match the kinds for which legacy_bytes returns none and which fit_to_terminal
    // therefore drops.
    if (!input.kitty) {
        limits.push_back(kNoKeypadCodes);
        limits.push_back(kNoLoneModifiers);
    }
    if (input.line_feed_is_enter) {
        limits.push_back(kLineFeedEnds);
    }
    if (input.escape_read_by_time) {
        limits.push_back(kEscapeByTime);
    }
    if (!input.type_ahead) {
        limits.push_back(kNoTypeAhead);
    }
    return limits;
}

}  // namespace differential
