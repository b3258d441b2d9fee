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

// Press and release reports, as kitty sends them with flags 1|2|8 (disambiguate, report
// event types, report every key as an escape code); Num Lock on.
std::string kitty_bytes(const Key& key);

}  // namespace differential
