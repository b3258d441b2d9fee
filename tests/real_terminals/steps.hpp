// The steps of a scenario in a real terminal, and what runs them: X key events, and
// waits for what the screen shows, each with the hang guard alone as its limit.
#pragma once

#include <string>
#include <vector>

#include "real_terminal.hpp"

namespace real {

struct Step {
    enum class Action {
        type,
        keys,
        keys_apart,
        tap,
        hold,
        release,
        press_until_shown,
        alt_code,
        command,
        resize,
        shows,
        job_stopped,
        waits_for_a_key,
        layout
    };
    Action action;
    std::vector<std::string> words;
    int rows = 0;
    int milliseconds = 0;
};

// Keys in xdotool's keysym names, case-sensitive ("Return", "Alt_L", "KP_6", "ctrl+c").
Step type(const std::string& text);
// Pressed and released one after the other.
Step keys(const std::vector<std::string>& names);
// Each pressed about `milliseconds` after the one before, as a person types them.
Step keys_apart(int milliseconds, const std::vector<std::string>& names);
// Released about a millisecond after the press: under load kitty may take the release
// before it has read that the program has given its keyboard back.
Step tap(const std::string& key);
Step hold(const std::string& key);
Step release(const std::string& key);
// Held down until the last rows with text on screen are `rows`, as a person's key
// press outlasts the program's end on a machine that is not loaded.
Step press_until_shown(const std::string& key, const Screen& rows);
// Alt_L held, the keypad digits of `code` typed, Alt_L released.
Step alt_code(const std::string& code);
// Typed with Enter once the shell shows its prompt.
Step command(const std::string& line);
Step resize(int rows);
// The last rows with text on screen are these.
Step shows(const Screen& rows);
// Every process of the job is stopped and the shell shows its prompt.
Step job_stopped();
// The program has read every key sent so far and still waits.
Step waits_for_a_key();
// The keyboard map becomes that of `name` (setxkbmap's names).
Step layout(const std::string& name);

std::string describe(const Step& step);

Screen operator+(Screen first, const Screen& second);
Screen without_trailing_blank_rows(Screen screen);
// The last rows with text on `screen` are `rows`.
bool ends_with(const Screen& screen, const Screen& rows);
// `rows` one to a line, for failure messages.
std::string listing(const Screen& rows);

class StepRunner {
public:
    // `program` is the absolute path of the program that the scenario runs.
    StepRunner(RealTerminal& terminal, std::string program);

    // False when what the step waits for did not come before the hang guard.
    bool run(const Step& step);

private:
    bool job_is_stopped();
    bool program_waits();

    RealTerminal& terminal_;
    std::string program_;
};

}  // namespace real
