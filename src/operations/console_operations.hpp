// The console operations that the dialogue uses, and the pending I/O error number:
// all that the dialogue sees of the console. They work on the console that the
// program made current for the run (operations/console.hpp); with none current they
// do nothing.
//
// An operation that fails sets the pending error number (if none is pending yet);
// the caller reads and clears it with console_io_result() after every operation.
#pragma once

#include <cstddef>
#include <cstdint>

#include "short_text.hpp"

// Adds the characters to the output as they are, with no filling around them.
void console_write_text(const ShortText& text);

// Adds CR LF and pushes everything written so far to the screen.
void console_end_line();

// Reads the characters before the first CR, LF or byte 26 of the current input
// line, at most `capacity` of them.
ShortText console_read_line(std::size_t capacity);

// Skips the rest of the current input line, up to and including its line end.
void console_skip_line();

// Answers at once whether a key press is waiting.
bool console_key_waiting();

// The pending I/O error number (0 for none); reading it clears it.
std::uint16_t console_io_result();
