// Not built yet: the runner throws, so that a run says so.
#include "consoles.hpp"

namespace differential {

Console console_window()
{
    Console console;
    console.name = "console_window";
    console.fit = [](const Case& c) { return c; };
    console.run = [](const Case&, const Tools&, std::string&) -> Outcome {
        throw RunFailed("console_window: not built yet");
    };
    return console;
}

}  // namespace differential
