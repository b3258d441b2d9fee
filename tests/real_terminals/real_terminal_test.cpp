// The native program in real terminals: kitty, which speaks its keyboard protocol, and
// xterm, with the legacy key sequences. Keys are X key events; the screen is read back
// from the terminal. The program runs from a wrapper script that traps the signal
// keys and, once the program has ended, shows its exit status and whether `stty -g`
// is what it was before the run.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "program_under_test.hpp"
#include "real_terminal.hpp"
#include "steps.hpp"

namespace real {
namespace {

using enum TerminalKind;

constexpr const char* kWrapper = "bash w.sh";

std::string wrapper_script(const std::string& program)
{
    return "ulimit -c 0\n"
           "trap 'echo trapped INT' INT\n"
           "trap 'echo trapped QUIT' QUIT\n"
           "before=$(stty -g)\n"
           "'" +
           program +
           "'\n"
           "rc=$?\n"
           "if [ \"$(stty -g)\" = \"$before\" ]; then modes=same; else modes=changed; fi\n"
           "echo \"rc=$rc stty $modes\"\n";
}

struct Scenario {
    const char* name;
    std::vector<TerminalKind> kinds;
    std::string command_line;  // typed at the shell's prompt
    std::vector<Step> steps;   // once the program shows its question
    Screen end;                // the screen at the end, its trailing blank rows left out
};

const Screen kQuestion = {"Quel est votre nom ? :"};

Screen dialogue_from(const std::string& command_line)
{
    return Screen{std::string(kShellPrompt) + " " + command_line,
                  "Produit par :", "Le compilateur Tessaroline", ""} +
           kQuestion;
}

const Screen kDialogue = dialogue_from(kWrapper);
const Screen kEndedWell = {"rc=0 stty same", kShellPrompt};
const std::string kStopped = "[1]+  Stopped                 bash w.sh";

// clang-format off
const std::vector<Scenario> kScenarios = {
    {"PlainName", {kitty, xterm}, kWrapper,
     {type("Ada"), shows(kQuestion + Screen{"Ada"}), keys({"Return"}), shows({"Ada", "Bonjour, Ada !"}),
      press_until_shown("x", kEndedWell)},
     kDialogue + Screen{"Ada", "Bonjour, Ada !"} + kEndedWell},

    // A code is taken modulo 256 and read as Windows-1252; a control code shows as
    // its glyph; a code of 0 types nothing. In the wait, a composed key ends it.
    {"AltKeypadCodes", {kitty}, kWrapper,
     {type("Ren"), alt_code("233"), shows({"Ren\u00e9"}), alt_code("0"), alt_code("321"), alt_code("1"),
      shows({"Ren\u00e9A\u263a"}), keys({"Return"}), shows({"Ren\u00e9A\u263a", "Bonjour, Ren\u00e9A\u263a !"}),
      alt_code("65")},
     kDialogue + Screen{"Ren\u00e9A\u263a", "Bonjour, Ren\u00e9A\u263a !"} + kEndedWell},

    // kitty reports releases and lone modifiers; none of them is the key the wait is for.
    {"LoneModifiersAndReleasesKeepTheWait", {kitty}, kWrapper,
     {type("Zoe"), hold("Shift_L"), keys({"Return"}), shows({"Zoe", "Bonjour, Zoe !"}), release("Shift_L"),
      keys({"Control_L", "Shift_L", "Alt_L"}), waits_for_a_key(), press_until_shown("x", kEndedWell)},
     kDialogue + Screen{"Zoe", "Bonjour, Zoe !"} + kEndedWell},

    // Esc erases all; Home and Left move back and typing replaces; End and Right move
    // forward; Backspace erases only at the end; Delete does nothing.
    {"EditingKeys", {xterm, kitty}, kWrapper,
     {type("Bob"), keys({"Escape"}), shows(kQuestion), type("Xdz"), keys({"Home"}), type("A"), shows({"Adz"}),
      keys({"End", "BackSpace"}), type("e"), keys({"Left"}), type("a"), shows({"Ada"}),
      keys({"Left", "BackSpace", "Delete", "Right"}), type("m"), shows({"Adam"}), keys({"Return"}),
      shows({"Adam", "Bonjour, Adam !"}), press_until_shown("x", kEndedWell)},
     kDialogue + Screen{"Adam", "Bonjour, Adam !"} + kEndedWell},

    // xterm sends Esc as a lone ESC: the key typed 40 ms after it is a key of its own,
    // not Alt with that key.
    {"EscThenALetterApart", {xterm, kitty}, kWrapper,
     {type("ab"), shows(kQuestion + Screen{"ab"}), keys_apart(40, {"Escape", "z"}), shows(kQuestion + Screen{"z"}),
      keys({"Return"}), shows({"z", "Bonjour, z !"}), press_until_shown("x", kEndedWell)},
     kDialogue + Screen{"z", "Bonjour, z !"} + kEndedWell},

    {"EscThenEnterApart", {xterm, kitty}, kWrapper,
     {type("ab"), shows(kQuestion + Screen{"ab"}), keys_apart(50, {"Escape", "Return"}),
      shows(kQuestion + Screen{"", "Bonjour,  !"}), press_until_shown("x", kEndedWell)},
     kDialogue + Screen{"", "Bonjour,  !"} + kEndedWell},

    // With the French (Canada) layout kitty reports the \u00e9 key with no text: Caps Lock
    // must still make it a capital, as xterm's own text does.
    {"CapsLockOnLettersOfAnotherLayout", {kitty, xterm}, kWrapper,
     {layout("ca"), keys({"Caps_Lock", "eacute", "e"}), shows(kQuestion + Screen{"\u00c9E"}),
      keys({"Caps_Lock", "eacute"}), shows(kQuestion + Screen{"\u00c9E\u00e9"}), layout("us"), keys({"Return"}),
      shows({"\u00c9E\u00e9", "Bonjour, \u00c9E\u00e9 !"}), press_until_shown("x", kEndedWell)},
     kDialogue + Screen{"\u00c9E\u00e9", "Bonjour, \u00c9E\u00e9 !"} + kEndedWell},

    // The signal keys reach the whole job: the script's traps run, and it goes on.
    {"CtrlCInTheEntry", {kitty, xterm}, kWrapper,
     {type("Ab"), shows({"Ab"}), press_until_shown("ctrl+c", {"rc=130 stty same", kShellPrompt})},
     kDialogue + Screen{"Abtrapped INT", "rc=130 stty same", kShellPrompt}},

    {"CtrlBackslashInTheWait", {kitty, xterm}, kWrapper,
     {type("Ab"), keys({"Return"}), shows({"Ab", "Bonjour, Ab !"}),
      press_until_shown("ctrl+backslash", {"rc=131 stty same", kShellPrompt})},
     kDialogue + Screen{"Ab", "Bonjour, Ab !", "Quit", "trapped QUIT", "rc=131 stty same", kShellPrompt}},

    // The shell gets the terminal back; after `fg` typing goes on where the cursor is.
    {"CtrlZThenFg", {kitty, xterm}, kWrapper,
     {type("Zo"), shows({"Zo"}), press_until_shown("ctrl+z", {"Zo", kStopped, kShellPrompt}), job_stopped(),
      command("fg"), shows({"ready> fg", "bash w.sh"}), type("e"), shows({"bash w.sh", "e"}), keys({"Return"}),
      shows({"e", "Bonjour, Zoe !"}), press_until_shown("x", kEndedWell)},
     kDialogue + Screen{"Zo", kStopped, "ready> fg", "bash w.sh", "e", "Bonjour, Zoe !"} + kEndedWell},

    // After `fg` the keyboard protocol is back: Alt with keypad digits types again.
    {"KeypadCodesAfterFg", {kitty}, kWrapper,
     {type("Zo"), shows({"Zo"}), press_until_shown("ctrl+z", {"Zo", kStopped, kShellPrompt}), job_stopped(),
      command("fg"), shows({"ready> fg", "bash w.sh"}), alt_code("101"), shows({"bash w.sh", "e"}), keys({"Return"}),
      shows({"e", "Bonjour, Zoe !"}), press_until_shown("x", kEndedWell)},
     kDialogue + Screen{"Zo", kStopped, "ready> fg", "bash w.sh", "e", "Bonjour, Zoe !"} + kEndedWell},

    // A key released right after it ended the program: its release is the program's
    // to take, and the shell must not get it as a key report.
    {"QuickKeyPressInTheWait", {kitty, xterm}, kWrapper,
     {type("Ab"), keys({"Return"}), shows({"Ab", "Bonjour, Ab !"}), tap("x")},
     kDialogue + Screen{"Ab", "Bonjour, Ab !"} + kEndedWell},

    {"QuickCtrlCInTheEntry", {kitty, xterm}, kWrapper,
     {type("Ab"), shows({"Ab"}), tap("ctrl+c")},
     kDialogue + Screen{"Abtrapped INT", "rc=130 stty same", kShellPrompt}},

    // The terminal moves the rows when it shrinks; the greeting still comes on the row
    // below the name, and nothing is drawn over the rows above.
    {"ShrunkDuringTheEntry", {kitty, xterm}, "seq 20; bash w.sh",
     {type("Ada"), shows(kQuestion + Screen{"Ada"}), resize(6), keys({"Return"}), shows({"Ada", "Bonjour, Ada !"}),
      press_until_shown("x", kEndedWell)},
     Screen{"", "Quel est votre nom ? :", "Ada", "Bonjour, Ada !"} + kEndedWell},
};
// clang-format on

// Where the test keeps the wrapper script, the terminal's socket and the logs.
class ScratchDirectory {
public:
    ScratchDirectory()
    {
        char name[] = "/tmp/real-terminal-XXXXXX";  // short: kitty's socket path must fit
        if (mkdtemp(name) == nullptr) {
            throw std::runtime_error("cannot make a scratch directory");
        }
        path_ = name;
    }
    ~ScratchDirectory() { std::filesystem::remove_all(path_); }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    [[nodiscard]] const std::string& path() const { return path_; }

private:
    std::string path_;
};

struct Case {
    const Scenario* scenario;
    TerminalKind kind;
};

void PrintTo(const Case& tested, std::ostream* out)
{
    *out << tested.scenario->name << " in ";
    PrintTo(tested.kind, out);
}

std::vector<Case> every_case()
{
    std::vector<Case> cases;
    for (const Scenario& scenario : kScenarios) {
        for (const TerminalKind kind : scenario.kinds) {
            cases.push_back({&scenario, kind});
        }
    }
    return cases;
}

class InARealTerminal : public testing::TestWithParam<Case> {};

TEST_P(InARealTerminal, Scenario)
{
    const Scenario& scenario = *GetParam().scenario;
    const std::string& program = e2e::program_under_test().path;
    const ScratchDirectory directory;
    std::ofstream(directory.path() + "/w.sh") << wrapper_script(program);
    const auto terminal = RealTerminal::open(GetParam().kind, directory.path());

    ASSERT_TRUE(terminal->enter_command(scenario.command_line)) << terminal->dump() << terminal->logs();
    // Keys typed before the program has taken the terminal would be echoed by the driver.
    ASSERT_TRUE(terminal->wait_for_screen([](const Screen& screen) { return ends_with(screen, kQuestion); }))
        << terminal->dump() << terminal->logs();
    StepRunner runner(*terminal, program);
    for (const Step& step : scenario.steps) {
        ASSERT_TRUE(runner.run(step)) << describe(step) << "\n" << terminal->dump() << terminal->logs();
    }
    ASSERT_TRUE(terminal->wait_for_screen([&](const Screen& screen) {
        return without_trailing_blank_rows(screen) == scenario.end;
    })) << "expected:\n"
        << listing(scenario.end) << terminal->dump() << terminal->logs();

    // The shell takes typed lines again: the program gave back the terminal's modes and
    // its keyboard as they were (kitty would send the shell key reports otherwise).
    ASSERT_TRUE(terminal->enter_command("echo $((6*7))")) << terminal->dump();
    EXPECT_TRUE(terminal->wait_for_screen([](const Screen& screen) {
        return ends_with(screen, {"ready> echo $((6*7))", "42", kShellPrompt});
    })) << terminal->dump();
}

INSTANTIATE_TEST_SUITE_P(Native, InARealTerminal, testing::ValuesIn(every_case()),
                         [](const testing::TestParamInfo<Case>& tested) {
                             return std::string(tested.param.scenario->name) +
                                    (tested.param.kind == kitty ? "_kitty" : "_xterm");
                         });

}  // namespace
}  // namespace real
