// How the program's Windows-1252 bytes are shown on a Unix terminal, in the character
// set of the user's locale.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform::posix::output {

std::string utf8_encode(char32_t code_point);

// What the terminal is sent for each byte: the byte's character, or the glyph that
// stands for a control byte, encoded in `charset_name` (a name as nl_langinfo(CODESET)
// gives it), "?" where that character set has no such character. No entry holds a
// control byte.
class GlyphTable {
public:
    explicit GlyphTable(std::string_view charset_name);
    [[nodiscard]] const std::string& operator[](std::uint8_t byte) const { return glyphs_[byte]; }

private:
    std::array<std::string, 256> glyphs_;
};

}  // namespace platform::posix::output
