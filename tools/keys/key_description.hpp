// One line that says what the console library made of an input record: the kind of
// record, the key, its character, the modifier and lock keys held, and its repeat
// count. Plain ASCII only, so that any console shows it as it is.
#pragma once

#include <string>

#include "conlib/keys.hpp"

namespace keys_tool {

std::string describe(const conlib::InputEvent& event);

}  // namespace keys_tool
