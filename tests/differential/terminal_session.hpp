// A case played at a terminal kept by libvterm: its keys typed as the case times them,
// and what the window shows once the program has ended.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "case.hpp"
#include "terminal.hpp"

namespace differential {

// Bounds that only guard against a hang; Wine's first start in a fresh prefix is slow.
inline constexpr std::chrono::seconds kStartTimeout{90};
inline constexpr std::chrono::seconds kExitTimeout{30};

// Whether the screen shows the prompt, wrapped or not.
bool shows_prompt(const e2e::Terminal& terminal);

// The program must already run in `terminal` and read keys: the typed-ahead keys go at
// once, the others after the prompt shows, each after its gap; before the case's last
// key, whether the program still runs is noted. Throws RunFailed when the program
// does not end.
Outcome play(const Case& c, const std::function<std::string(const Key&)>& bytes_of, e2e::Terminal& terminal,
             std::string& log);
// The same, where a held key sends bytes of its own (`held_bytes(key, repeats)`) rather
// than its bytes again for each repeat.
Outcome play_held(const Case& c, const std::function<std::string(const Key&, int repeats)>& held_bytes,
                  e2e::Terminal& terminal, std::string& log);

}  // namespace differential
