// The judge: what the dialogue must end with on any console, for a case's starting
// screen and keys, computed from the program's rules alone. It shares no code with
// src/ (its own cells, output, line entry, Alt + keypad composer, key test and
// greeting), so that a fault in a rule of the library cannot hide in both.
#pragma once

#include <string>
#include <string_view>

#include "case.hpp"

namespace reference {

struct Expected {
    differential::Outcome outcome;  // the window, the cursor, status 0
    std::string name;               // Windows-1252 bytes
    std::string greeting;           // Windows-1252 bytes
    // How many presses of the case's `wait` the final wait took (the last one ends
    // it; each repeat of a held key counted); 0 when a key of the entry, typed after
    // its Enter, already ended it.
    int wait_presses_used = 0;
    // How many presses of the entry and the wait, in that order and each repeat of a
    // held key counted, the run took: the presses after these are never read, and are
    // left for the next reader.
    int presses_used = 0;
};

// Throws std::invalid_argument for a case whose line or wait never ends, or whose
// screen, cursor or keys do not fit its window and its key kinds.
Expected expected(const differential::Case& c);

// What a run with both standard streams redirected writes to standard output, given
// the bytes of its standard input.
std::string expected_stream_output(std::string_view input);

// The Windows-1252 byte a typed character gives ('?' outside the code page).
unsigned char byte_of_character(char32_t c);

// What a console shows for a cell holding `byte`, as UTF-8 (the glyph table above).
std::string shown_as(unsigned char byte);

}  // namespace reference
