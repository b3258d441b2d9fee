// Visible characters for bytes that a terminal would otherwise take as controls.
//
// A cell's contents reach the user's terminal as they are on some consoles (Wine's,
// older pseudo-console hosts), so a control byte drawn as a character could drive
// that terminal. Every console draws through these tables instead.
#pragma once

#include <cstdint>

namespace conlib {

// The code point that shows `decoded` (a byte already turned into Unicode by its
// code page) safely: C0 controls and DEL as the glyphs of the classic console font,
// C1 controls (the code page's undefined positions) as U+FFFD; others unchanged.
char32_t visible_code_point(char32_t decoded);

// A Windows-1252 byte as Unicode; the five undefined positions give their C1 control
// code points, as Windows itself maps them.
char32_t decode_windows_1252(std::uint8_t byte);

// The Windows-1252 byte for a code point; '?' where there is none.
std::uint8_t encode_windows_1252(char32_t code_point);

}  // namespace conlib
