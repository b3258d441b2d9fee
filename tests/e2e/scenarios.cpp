#include "scenarios.hpp"

#include <initializer_list>

namespace e2e {
namespace {

// The bytes of several keys pressed one after the other.
std::string press(std::initializer_list<std::string_view> sequence)
{
    std::string bytes;
    for (const std::string_view key : sequence) {
        bytes += key;
    }
    return bytes;
}

// The name row shows `text` with the cursor at `column`.
Step typing(std::string keys, std::string text, int column)
{
    return Step{std::move(keys), ScreenShows{kNameRow, std::move(text), CursorPosition{kNameRow, column}}};
}

// Enter hands the line over, wherever the typing position is; the greeting follows
// with its line end.
Step enter_gives(std::string greeting)
{
    return Step{press({keys::enter}),
                ScreenShows{kGreetingRow, std::move(greeting), CursorPosition{kGreetingRow + 1, 0}}};
}

// One full row and five columns of the next.
const std::string kLongName = std::string(kColumns / 2, 'a') + std::string(kColumns / 2, 'b') + "ccccc";
const std::string kLongGreeting = "Bonjour, " + kLongName + " !";

Step final_key(std::string keys) { return Step{std::move(keys), std::nullopt}; }

}  // namespace

std::vector<std::string> dialogue_rows(std::string_view typed_row, std::string_view greeting)
{
    return {"Produit par :",      "Le compilateur Tessaroline", "",
            std::string(kPrompt), std::string(typed_row),       std::string(greeting)};
}

const std::vector<Scenario>& greeting_scenarios()
{
    static const std::vector<Scenario> scenarios = {
        {"PlainName",
         {typing("Marie", "Marie", 5), enter_gives("Bonjour, Marie !"), final_key("q")},
         dialogue_rows("Marie", "Bonjour, Marie !")},
        {"EmptyName", {enter_gives("Bonjour,  !"), final_key(" ")}, dialogue_rows("", "Bonjour,  !")},
        {"BackspaceAtTheEndRemovesTheLastCharacters",
         {typing("Marcel", "Marcel", 6), typing(press({keys::backspace, keys::backspace}), "Marc", 4),
          enter_gives("Bonjour, Marc !"), final_key("x")},
         dialogue_rows("Marc", "Bonjour, Marc !")},
        {"TypingAfterLeftReplaces",
         {typing("Mario", "Mario", 5), typing(press({keys::left, keys::left}), "Mario", 3),
          typing("k", "Marko", 4), enter_gives("Bonjour, Marko !"), final_key("x")},
         dialogue_rows("Marko", "Bonjour, Marko !")},
        {"BackspaceAwayFromTheEndDoesNothing",
         {typing("Anna", "Anna", 4), typing(press({keys::left}), "Anna", 3),
          typing(press({keys::backspace, keys::end}), "Anna", 4), typing(press({keys::backspace}), "Ann", 3),
          enter_gives("Bonjour, Ann !"), final_key("x")},
         dialogue_rows("Ann", "Bonjour, Ann !")},
        // Esc goes alone: a console may wait a moment to tell it from a key sequence.
        {"EscapeErasesTheWholeName",
         {typing("Pierre", "Pierre", 6), typing(press({keys::left, keys::left}), "Pierre", 4),
          typing(press({keys::escape}), "", 0), typing("Zoe", "Zoe", 3), enter_gives("Bonjour, Zoe !"),
          final_key("x")},
         dialogue_rows("Zoe", "Bonjour, Zoe !")},
        {"HomeEndAndRightMoveThroughTheName",
         {typing("Xavier", "Xavier", 6), typing(press({keys::home}), "Xavier", 0), typing("J", "Javier", 1),
          typing(press({keys::right, keys::right}), "Javier", 3), typing(press({keys::end}), "Javier", 6),
          typing("s", "Javiers", 7), enter_gives("Bonjour, Javiers !"), final_key("x")},
         dialogue_rows("Javiers", "Bonjour, Javiers !")},
        {"EnterInTheMiddleHandsOverTheWholeName",
         {typing("Louise", "Louise", 6), typing(press({keys::home}), "Louise", 0),
          enter_gives("Bonjour, Louise !"), final_key("x")},
         dialogue_rows("Louise", "Bonjour, Louise !")},
        {"AccentedLetterTypedAsUtf8",
         {typing("Ren\xC3\xA9", "Ren\xC3\xA9", 4), enter_gives("Bonjour, Ren\xC3\xA9 !"), final_key("x")},
         dialogue_rows("Ren\xC3\xA9", "Bonjour, Ren\xC3\xA9 !")},
        // Control characters typed into the name are shown, never obeyed by the terminal.
        {"ControlCharactersShowAsGlyphs",
         {typing("a\x01\tb", "a\u263A\u25CBb", 4), enter_gives("Bonjour, a\u263A\u25CBb !"), final_key("x")},
         dialogue_rows("a\u263A\u25CBb", "Bonjour, a\u263A\u25CBb !")},
        // Typing forward wraps at the window's right edge, and so does the greeting.
        {"LongNameWrapsAtTheRightEdge",
         {Step{kLongName,
               ScreenShows{kNameRow + 1, kLongName.substr(kColumns), CursorPosition{kNameRow + 1, 5}}},
          Step{press({keys::enter}),
               ScreenShows{kNameRow + 3, kLongGreeting.substr(kColumns), CursorPosition{kNameRow + 4, 0}}},
          final_key("x")},
         {"Produit par :", "Le compilateur Tessaroline", "", std::string(kPrompt),
          kLongName.substr(0, kColumns), kLongName.substr(kColumns), kLongGreeting.substr(0, kColumns),
          kLongGreeting.substr(kColumns)}},
    };
    return scenarios;
}

}  // namespace e2e
