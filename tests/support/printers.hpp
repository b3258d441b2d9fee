// Readable values in test failure messages.
#pragma once

#include <ostream>

#include "conlib/device.hpp"

namespace conlib {

inline void PrintTo(const Coord& at, std::ostream* os)
{
    *os << "(" << at.x << ", " << at.y << ")";
}

}  // namespace conlib
