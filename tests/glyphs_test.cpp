/*
 * Checks how Windows-1252 bytes become characters on the screen and how code points become bytes
 * again. The display tests chain decode_windows_1252 into visible_code_point, so they pin the
 * result of the pair and not which of the two makes a substitution. The encoding tests take
 * encode_windows_1252 alone or after decoding. The tests share no state.
 */
#include "conlib/glyphs.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>

namespace {

bool is_control(char32_t code_point)
{
    // The range 0x80 to 0x9F is included so that a byte passed on undecoded is caught: 0x80 itself
    // would fail, while its character U+20AC passes.
    return code_point < 0x20 || code_point == 0x7F || (code_point >= 0x80 && code_point <= 0x9F);
}

std::uint8_t byte(int value) { return static_cast<std::uint8_t>(value); }

TEST(Glyphs, NoByteEverShowsAsAControl)
{
    for (int b = 0; b < 256; ++b) {
        const char32_t shown = conlib::visible_code_point(conlib::decode_windows_1252(byte(b)));
        EXPECT_FALSE(is_control(shown))
            << "byte " << b << " shows as U+" << std::hex << static_cast<std::uint32_t>(shown);
    }
}

// A control typed into a name can be told from the others and from the letters around
// it: from 0x01 to 0x7F, each byte shows as a character of its own. (NUL shows blank.)
TEST(Glyphs, EachControlByteHasAGlyphOfItsOwn)
{
    std::map<char32_t, int> byte_shown_as;
    for (int b = 0x01; b < 0x80; ++b) {
        const char32_t shown = conlib::visible_code_point(conlib::decode_windows_1252(byte(b)));
        // emplace leaves an existing entry alone, so on a clash first still points at the earlier
        // byte and the message can name both.
        const auto [first, added] = byte_shown_as.emplace(shown, b);
        EXPECT_TRUE(added) << "bytes " << first->second << " and " << b << " show alike";
    }
}

TEST(Glyphs, PrintableBytesShowAsThemselves)
{
    // The two loops leave out 0x7F to 0x9F, which do not show as their own number: 0x7F gives
    // U+2302 and 0x80 gives U+20AC.
    for (int b = 0x20; b < 0x7F; ++b) {
        EXPECT_EQ(conlib::visible_code_point(conlib::decode_windows_1252(byte(b))), static_cast<char32_t>(b));
    }
    for (int b = 0xA0; b < 0x100; ++b) {
        EXPECT_EQ(conlib::visible_code_point(conlib::decode_windows_1252(byte(b))), static_cast<char32_t>(b));
    }
}

struct GlyphCase {
    int byte;
    char32_t shown;
};

class ExactGlyph : public testing::TestWithParam<GlyphCase> {};

TEST_P(ExactGlyph, ShowsTheConsoleFontGlyph)
{
    const GlyphCase c = GetParam();
    EXPECT_EQ(conlib::visible_code_point(conlib::decode_windows_1252(byte(c.byte))), c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Glyphs, ExactGlyph,
    testing::Values(GlyphCase{0x00, U' '}, GlyphCase{0x01, U'\u263A'}, GlyphCase{0x07, U'\u2022'},
                    GlyphCase{0x08, U'\u25D8'}, GlyphCase{0x09, U'\u25CB'}, GlyphCase{0x0A, U'\u25D9'},
                    GlyphCase{0x0D, U'\u266A'}, GlyphCase{0x1B, U'\u2190'}, GlyphCase{0x1F, U'\u25BC'},
                    GlyphCase{0x7F, U'\u2302'}, GlyphCase{0x80, U'\u20AC'}, GlyphCase{0x81, U'\uFFFD'},
                    GlyphCase{0x8D, U'\uFFFD'}, GlyphCase{0x8F, U'\uFFFD'}, GlyphCase{0x90, U'\uFFFD'},
                    GlyphCase{0x9D, U'\uFFFD'}, GlyphCase{0x8C, U'\u0152'}, GlyphCase{0x9F, U'\u0178'},
                    GlyphCase{0xE9, U'\u00E9'}));

TEST(Glyphs, EncodingRoundTripsEveryDefinedByte)
{
    for (int b = 0; b < 256; ++b) {
        // These five bytes have no character in Windows-1252 and show as U+FFFD. That code point
        // encodes as '?', so they cannot come back as themselves.
        if (b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D) {
            continue;
        }
        EXPECT_EQ(conlib::encode_windows_1252(conlib::decode_windows_1252(byte(b))), b) << "byte " << b;
    }
}

TEST(Glyphs, CodePointsWithoutAByteEncodeAsQuestionMark)
{
    for (const char32_t code_point : {U'\u0100', U'\u4E2D', U'\u0081', U'\u009B', U'\uFFFD'}) {
        EXPECT_EQ(conlib::encode_windows_1252(code_point), '?')
            << "U+" << std::hex << static_cast<std::uint32_t>(code_point);
    }
    // Here the code point and the byte differ in number: 0x80 is reached from U+20AC, while U+0081
    // above does not reach 0x81.
    EXPECT_EQ(conlib::encode_windows_1252(U'\u20AC'), 0x80);
    EXPECT_EQ(conlib::encode_windows_1252(U'\u0152'), 0x8C);
}

}  // namespace
