// Cases made from a seed, the same on every machine (the generator's own arithmetic,
// not the standard library's distributions), and cases written out for a person.
#pragma once

#include <cstdint>
#include <string>

#include "case.hpp"

namespace differential {

// The case of `seed`: a starting screen and keys drawn from every class of the line
// entry's keys, then the keys of the final wait.
Case generate(std::uint64_t seed);

// The case in words, one press a line.
std::string describe(const Case& c);
std::string describe(const Key& key);

}  // namespace differential
