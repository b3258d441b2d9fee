// The bytes a terminal sends for each key of a case: a legacy terminal (xterm's
// sequences, as Wine's terminal console and a pseudo console also read them) and a
// terminal that speaks the kitty keyboard protocol with every key reported.
#pragma once

#include <optional>
#include <string>

#include "case.hpp"

namespace differential {

// None for a key that such a terminal cannot send at all (Alt + keypad digits, a lone
// modifier).
std::optional<std::string> legacy_bytes(const Key& key);

// Press and release reports, as kitty sends them with flags 1|2|8|16 (disambiguate,
// report event types, report every key as an escape code, with its text); Num Lock on.
// A key held for `repeats` presses sends repeat reports between its press and release.
std::string kitty_bytes(const Key& key, int repeats = 1);

}  // namespace differential
