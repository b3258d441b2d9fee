// What the key decoder hands on: a key record, or one of the terminal's answers to the
// queries sent at start-up. Its own header, so that the decoder and the meaning of each
// sequence both include it and neither includes the other.
#pragma once

#include <variant>

#include "conlib/keys.hpp"

namespace platform::posix::input {

struct CursorReport {
    int row = 0;  // 1-based, as the terminal counts
    int column = 0;
    friend bool operator==(const CursorReport&, const CursorReport&) = default;
};
struct KeyboardFlagsReport {
    unsigned flags = 0;
    friend bool operator==(const KeyboardFlagsReport&, const KeyboardFlagsReport&) = default;
};
struct DeviceAttributesReport {
    friend bool operator==(const DeviceAttributesReport&, const DeviceAttributesReport&) = default;
};

using Decoded = std::variant<conlib::KeyEvent, CursorReport, KeyboardFlagsReport, DeviceAttributesReport>;

}  // namespace platform::posix::input
