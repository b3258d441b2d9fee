// The greeting dialogue as a user at a terminal goes through it: what is typed, what
// the screen shows after each step, and how the program ends. The same table runs
// against every build of the program.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "printers.hpp"
#include "program_under_test.hpp"
#include "terminal.hpp"

namespace e2e {

// What the screen must show before the next step is taken.
struct ScreenShows {
    int row = 0;
    std::string text;  // the row, without its trailing blanks
    std::optional<CursorPosition> cursor;
};

struct Step {
    std::string keys;                  // the bytes a terminal sends for the keys
    std::optional<ScreenShows> until;  // none for the key that ends the program
};

struct Scenario {
    std::string name;         // usable as a test name
    std::vector<Step> steps;  // taken once the prompt is shown
    // The screen from its top row once the program has ended; the rows below are blank.
    std::vector<std::string> final_rows;
    int exit_status = 0;
    TerminalKind terminal = TerminalKind::answering;
};

// Names the scenario in test output.
using testing_support::PrintTo;

const std::vector<Scenario>& greeting_scenarios();

// The rows the dialogue shows from its first line: the notice, the prompt, the row
// the name was typed on and the greeting.
std::vector<std::string> dialogue_rows(std::string_view typed_row, std::string_view greeting);

// The table is written for a terminal of 80 columns and 24 rows, where the dialogue
// starts on the top row: the cursor of a fresh terminal, and of Wine's console, which
// starts at the top-left whatever the terminal shows.
inline constexpr int kColumns = 80;
inline constexpr int kRows = 24;
inline constexpr int kDialogueTop = 0;
inline constexpr int kNameRow = kDialogueTop + 4;
inline constexpr int kGreetingRow = kNameRow + 1;
inline constexpr std::string_view kPrompt = "Quel est votre nom ? :";

// Keys as a terminal in its normal modes sends them. Home and End are the forms that
// every terminal and Wine's console understand.
namespace keys {
inline constexpr std::string_view enter = "\r";
inline constexpr std::string_view backspace = "\x7f";
inline constexpr std::string_view escape = "\x1b";
inline constexpr std::string_view left = "\x1b[D";
inline constexpr std::string_view right = "\x1b[C";
inline constexpr std::string_view home = "\x1b[H";
inline constexpr std::string_view end = "\x1b[F";
}  // namespace keys

}  // namespace e2e
