// How the program's Windows-1252 bytes are shown on a Unix terminal, and how the
// terminal's bytes are read back, in the character set of the user's locale.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/unix/input/key_decoder.hpp"

namespace platform::terminal {

std::string utf8_encode(char32_t code_point);

// What the terminal is sent for each byte: the byte's character, or the glyph that
// stands for a control byte, encoded in `charset` (a name as nl_langinfo(CODESET)
// gives it), "?" where that character set has no such character. No entry holds a
// control byte.
class GlyphTable {
public:
    explicit GlyphTable(std::string_view charset);
    [[nodiscard]] const std::string& operator[](std::uint8_t byte) const { return glyphs_[byte]; }

private:
    std::array<std::string, 256> glyphs_;
};

// How typed bytes are decoded under `charset`: UTF-8, or a single-byte table.
InputCharset input_charset(std::string_view charset);

// The locale's character set, once LC_CTYPE has been taken from the environment;
// UTF-8 in the C and POSIX locales, whose ASCII no terminal sends.
std::string locale_charset();

bool is_utf8(std::string_view charset);

}  // namespace platform::terminal
