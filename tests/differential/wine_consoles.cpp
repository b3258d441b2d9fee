// Not built yet: the runner throws, so that a run says so.
#include "consoles.hpp"

namespace differential {

Console wine_terminal_console()
{
    Console console;
    console.name = "wine_terminal_console";
    console.fit = [](const Case& c) { return c; };
    console.run = [](const Case&, const Tools&, std::string&) -> Outcome { throw RunFailed("wine_terminal_console: not built yet"); };
    return console;
}

Console pseudo_console()
{
    Console console;
    console.name = "pseudo_console";
    console.fit = [](const Case& c) { return c; };
    console.run = [](const Case&, const Tools&, std::string&) -> Outcome { throw RunFailed("pseudo_console: not built yet"); };
    return console;
}

}  // namespace differential
