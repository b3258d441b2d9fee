/*
 * Builds the steps of a scenario as plain data, then carries them out against a real terminal. The
 * builder functions pack their arguments into a Step, and StepRunner::run() unpacks them by
 * action, so both sides must agree on what each entry of `words` means. Steps that only send keys
 * succeed without a look at the screen; the others poll and report whether what they wait for
 * came. Screens are compared from the last row with text upwards, so older output above and blank
 * rows below do not matter.
 */
#include "steps.hpp"

#include <algorithm>

namespace real {

Step type(const std::string& text) { return {Step::Action::type, {text}}; }
Step keys(const std::vector<std::string>& names) { return {Step::Action::keys, names}; }
Step keys_apart(int milliseconds, const std::vector<std::string>& names)
{
    // The 0 fills `rows`, so that the delay lands in `milliseconds`, the fourth member.
    return {Step::Action::keys_apart, names, 0, milliseconds};
}
Step tap(const std::string& key) { return {Step::Action::tap, {key}}; }
Step hold(const std::string& key) { return {Step::Action::hold, {key}}; }
Step release(const std::string& key) { return {Step::Action::release, {key}}; }

Step press_until_shown(const std::string& key, const Screen& rows)
{
    // The key goes in front of the rows: "x" with rows {"a", "b"} gives words {"x", "a", "b"},
    // which run() splits again after the first entry.
    Step step{Step::Action::press_until_shown, rows};
    step.words.insert(step.words.begin(), key);
    return step;
}

Step alt_code(const std::string& code) { return {Step::Action::alt_code, {code}}; }
Step command(const std::string& line) { return {Step::Action::command, {line}}; }
Step resize(int rows) { return {Step::Action::resize, {}, rows}; }
Step shows(const Screen& rows) { return {Step::Action::shows, rows}; }
Step job_stopped() { return {Step::Action::job_stopped, {}}; }
Step waits_for_a_key() { return {Step::Action::waits_for_a_key, {}}; }
Step layout(const std::string& name) { return {Step::Action::layout, {name}}; }

std::string describe(const Step& step)
{
    // Indexed by the enumerator's value, so the names must keep the order of Step::Action: `tap`
    // is 3 and so is the index of "tap". A new action needs its name at the same place.
    static const char* const kActions[] = {
        "type",     "keys",    "keys_apart", "tap",   "hold",        "release",         "press_until_shown",
        "alt_code", "command", "resize",     "shows", "job_stopped", "waits_for_a_key", "layout"};
    std::string text = std::string("step ") + kActions[static_cast<int>(step.action)];
    for (const auto& word : step.words) {
        text += " [" + word + "]";
    }
    if (step.action == Step::Action::keys_apart) {
        text += " " + std::to_string(step.milliseconds) + " ms apart";
    }
    return step.action == Step::Action::resize ? text + " " + std::to_string(step.rows) : text;
}

Screen operator+(Screen first, const Screen& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

Screen without_trailing_blank_rows(Screen screen)
{
    // Blank rows between rows of text stay: {"a", "", "b", ""} becomes {"a", "", "b"}.
    while (!screen.empty() && screen.back().empty()) {
        screen.pop_back();
    }
    return screen;
}

bool ends_with(const Screen& screen, const Screen& rows)
{
    const Screen shown = without_trailing_blank_rows(screen);
    // The size test comes first because std::equal would otherwise read past the first row of
    // `shown`. `rows` is not trimmed, so rows that end with a blank one never match.
    return shown.size() >= rows.size() && std::equal(rows.rbegin(), rows.rend(), shown.rbegin());
}

std::string listing(const Screen& rows)
{
    std::string text;
    for (const auto& row : rows) {
        text += "  |" + row + "\n";
    }
    return text;
}

StepRunner::StepRunner(RealTerminal& terminal, std::string program)
    : terminal_(terminal), program_(std::move(program))
{
}

bool StepRunner::run(const Step& step)
{
    const XDisplay& x = terminal_.keys();
    using enum Step::Action;
    switch (step.action) {
    case type: x.type(step.words[0]); return true;
    case keys: x.press(step.words); return true;
    case keys_apart: x.press_apart(step.words, step.milliseconds); return true;
    case tap: x.tap(step.words); return true;
    case hold: x.hold(step.words[0]); return true;
    case release: x.release(step.words[0]); return true;
    case press_until_shown: {
        x.hold(step.words[0]);
        const Screen rows(step.words.begin() + 1, step.words.end());
        const bool shown =
            terminal_.wait_for_screen([&](const Screen& screen) { return ends_with(screen, rows); });
        // Released whether the rows came or the wait ran out, so that the key is not left down for
        // later steps.
        x.release(step.words[0]);
        return shown;
    }
    case alt_code: {
        std::vector<std::string> digits;
        // "233" becomes KP_2, KP_3, KP_3, all pressed while Alt_L is down.
        for (const char digit : step.words[0]) {
            digits.push_back(std::string("KP_") + digit);
        }
        x.hold("Alt_L");
        x.press(digits);
        x.release("Alt_L");
        return true;
    }
    case command: return terminal_.enter_command(step.words[0]);
    case resize: return terminal_.resize(step.rows);
    case shows:
        return terminal_.wait_for_screen([&](const Screen& screen) { return ends_with(screen, step.words); });
    case job_stopped: return job_is_stopped() && terminal_.wait_for_screen(RealTerminal::shows_prompt);
    case waits_for_a_key: return program_waits();
    case layout: x.set_layout(step.words[0]); return true;
    }
    // Each case returns, so only a value outside the enumeration gets here.
    return false;
}

bool StepRunner::job_is_stopped()
{
    return poll_until(
        [&] {
            const auto job = terminal_.jobs();
            // An empty job must not pass: std::all_of is true for an empty range.
            return !job.empty() &&
                   std::all_of(job.begin(), job.end(), [](pid_t pid) { return state_of(pid) == 'T'; });
        },
        kHangGuard);
}

// Once the program has read every key sent, one more key that must not end the wait
// either: the program reads it only if it still waits, as nothing else reads the
// terminal until the program has ended and the shell has taken the terminal back.
bool StepRunner::program_waits()
{
    // The process is looked up before the extra key is sent, so that the checks afterwards are
    // about this same process.
    const auto program = terminal_.process_running(program_);
    if (!program || !terminal_.wait_until_keys_read()) {
        return false;
    }
    terminal_.keys().press({"Shift_L"});
    // A program that has ended can stay as a zombie, state 'Z', until its parent collects it, so
    // finding the process is not enough.
    return terminal_.wait_until_keys_read() && executable_of(*program) == program_ &&
           state_of(*program) != 'Z';
}

}  // namespace real
