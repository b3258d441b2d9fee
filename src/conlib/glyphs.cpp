/*
 * Converts between Windows-1252 bytes and code points, and separately swaps control code points
 * for signs that can be drawn. Decoding passes the five undefined bytes through as C1 controls, so
 * its result still needs visible_code_point before it is drawn.
 */
#include "conlib/glyphs.hpp"

#include <array>

namespace conlib {
namespace {

// The index is the control's own value, so the order matters: 7 gives U+2022, and 0 shows as a
// space.
constexpr std::array<char32_t, 32> kControlGlyphs = {
    U' ',      U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC',
};
constexpr char32_t kDeleteGlyph = U'\u2302';
constexpr char32_t kReplacement = U'\uFFFD';

// 0x80 to 0x9F; the undefined positions map to the C1 control of the same value.
constexpr std::array<char32_t, 32> kWindows1252High = {
    U'\u20AC', U'\u0081', U'\u201A', U'\u0192', U'\u201E', U'\u2026', U'\u2020', U'\u2021',
    U'\u02C6', U'\u2030', U'\u0160', U'\u2039', U'\u0152', U'\u008D', U'\u017D', U'\u008F',
    U'\u0090', U'\u2018', U'\u2019', U'\u201C', U'\u201D', U'\u2022', U'\u2013', U'\u2014',
    U'\u02DC', U'\u2122', U'\u0161', U'\u203A', U'\u0153', U'\u009D', U'\u017E', U'\u0178',
};

}  // namespace

char32_t visible_code_point(char32_t decoded)
{
    if (decoded < kControlGlyphs.size()) {
        return kControlGlyphs[decoded];
    }
    if (decoded == 0x7F) {
        return kDeleteGlyph;
    }
    if (decoded >= 0x80 && decoded <= 0x9F) {
        return kReplacement;
    }
    return decoded;
}

char32_t decode_windows_1252(std::uint8_t byte)
{
    if (byte >= 0x80 && byte <= 0x9F) {
        return kWindows1252High[byte - 0x80u];
    }
    return byte;
}

std::uint8_t encode_windows_1252(char32_t code_point)
{
    if (code_point < 0x80 || (code_point >= 0xA0 && code_point <= 0xFF)) {
        return static_cast<std::uint8_t>(code_point);
    }
    // Searches the decoding table backwards, so the two directions cannot drift apart: U+20AC is
    // found at index 0 and gives 0x80.
    for (std::size_t i = 0; i < kWindows1252High.size(); ++i) {
        const char32_t mapped = kWindows1252High[i];
        // Entries that are themselves C1 controls don't count as a match: U+0081 becomes '?', so
        // those five bytes do not survive a decode and encode.
        if (mapped == code_point && !(mapped >= 0x80 && mapped <= 0x9F)) {
            return static_cast<std::uint8_t>(0x80 + i);
        }
    }
    return '?';
}

}  // namespace conlib
