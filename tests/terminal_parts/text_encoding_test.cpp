/*
 * Checks how byte values become what a terminal is sent. A GlyphTable is built from a character
 * set's name and indexed by byte; the tests compare chosen entries for several sets, then sweep
 * all 256 bytes for controls. The rest covers the encoding of single code points as UTF-8, the
 * character set taken from the locale variables, and the spellings accepted for UTF-8. The locale
 * test changes the environment of the whole process.
 */
#include "platform/unix/output/text_encoding.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

#include "platform/unix/charset/charset.hpp"

namespace {

using platform::posix::output::GlyphTable;

struct Glyph {
    std::uint8_t byte;
    std::string_view shown;
};

TEST(GlyphTable, Utf8ShowsEachByteAsItsCharacterOrGlyph)
{
    const GlyphTable glyphs("UTF-8");
    // Bytes from 0x80 up follow Windows-1252, so 0x80 is the euro sign; 0x81, 0x8D and 0x9D have
    // no character there and give U+FFFD. Control bytes show as the old PC glyphs, except 0x00, a
    // space.
    const Glyph expected[] = {
        {'A', "A"},       {' ', " "},       {'~', "~"},       {0x00, " "},      {0x01, "\u263A"},
        {0x07, "\u2022"}, {0x08, "\u25D8"}, {0x09, "\u25CB"}, {0x0A, "\u25D9"}, {0x0D, "\u266A"},
        {0x1B, "\u2190"}, {0x7F, "\u2302"}, {0x80, "\u20AC"}, {0x81, "\uFFFD"}, {0x8D, "\uFFFD"},
        {0x9C, "\u0153"}, {0x9D, "\uFFFD"}, {0xA0, "\u00A0"}, {0xE9, "\u00E9"}, {0xFF, "\u00FF"},
    };
    for (const Glyph& glyph : expected) {
        // A std::uint8_t would print as a character, so it is widened to show its number.
        EXPECT_EQ(glyphs[glyph.byte], glyph.shown) << "byte " << unsigned{glyph.byte};
    }
}

TEST(GlyphTable, OtherCharacterSetsShowQuestionMarksForWhatTheyLack)
{
    const GlyphTable latin1("ISO-8859-1");
    EXPECT_EQ(latin1['A'], "A");
    EXPECT_EQ(latin1[0xE9], "\xE9");
    EXPECT_EQ(latin1[0x80], "?");  // no euro sign in Latin-1
    EXPECT_EQ(latin1[0x1B], "?");
    EXPECT_EQ(latin1[0x00], " ");

    const GlyphTable latin9("ISO-8859-15");
    // Latin-9 has the euro sign at 0xA4, so byte 0x80 goes out as a different byte.
    EXPECT_EQ(latin9[0x80], "\xA4");

    const GlyphTable ascii("ANSI_X3.4-1968");
    EXPECT_EQ(ascii['z'], "z");
    EXPECT_EQ(ascii[0xE9], "?");
    EXPECT_EQ(ascii[0x01], "?");
}

// A terminal takes C0, DEL and C1 as controls; no byte may become one of them.
TEST(GlyphTable, NoByteBecomesAControl)
{
    for (const char* charset : {"UTF-8", "ISO-8859-1", "ISO-8859-15", "ANSI_X3.4-1968", "KOI8-R"}) {
        const GlyphTable glyphs(charset);
        // The counter is wider than a byte: a std::uint8_t would wrap from 255 to 0 and never end
        // the loop.
        for (unsigned byte = 0; byte < 256; ++byte) {
            const std::string& shown = glyphs[static_cast<std::uint8_t>(byte)];
            ASSERT_FALSE(shown.empty()) << charset << " " << byte;
            for (std::size_t i = 0; i < shown.size(); ++i) {
                const auto unit = static_cast<unsigned char>(shown[i]);
                EXPECT_TRUE(unit >= 0x20 && unit != 0x7F) << charset << " " << byte;
                // UTF-8 writes C1, U+0080 to U+009F, as 0xC2 then 0x80 to 0x9F. The no-break
                // space, 0xC2 0xA0, passes.
                const bool utf8_c1 =
                    unit == 0xC2 && i + 1 < shown.size() && static_cast<unsigned char>(shown[i + 1]) < 0xA0;
                EXPECT_FALSE(std::string_view(charset) == "UTF-8" && utf8_c1) << byte;
            }
        }
    }
}

TEST(Utf8Encode, EncodesEachLength)
{
    EXPECT_EQ(platform::posix::output::utf8_encode(U'A'), "A");
    // 0xE9 is 11 101001 in bits, which gives 0xC3 and 0xA9.
    EXPECT_EQ(platform::posix::output::utf8_encode(U'\u00E9'), "\xC3\xA9");
    EXPECT_EQ(platform::posix::output::utf8_encode(U'\u20AC'), "\xE2\x82\xAC");
    EXPECT_EQ(platform::posix::output::utf8_encode(U'\U0001F600'), "\xF0\x9F\x98\x80");
}

// The locale the environment names, as the program takes it: the C and POSIX locales
// (and no locale set at all) are read as UTF-8, as nearly every terminal speaks.
TEST(LocaleCharset, TheCAndPosixLocalesAreTakenAsUtf8)
{
    const struct {
        const char* lc_all;
        const char* lang;
    } settings[] = {
        {"C", nullptr}, {"POSIX", nullptr}, {nullptr, nullptr}, {nullptr, "C"}, {"C.UTF-8", nullptr}};
    for (const auto& setting : settings) {
        for (const auto& [name, value] :
             {std::pair{"LC_ALL", setting.lc_all}, std::pair{"LANG", setting.lang}}) {
            if (value != nullptr) {
                setenv(name, value, 1);
            } else {
                unsetenv(name);
            }
        }
        // LC_CTYPE outranks LANG, so an inherited value would hide the LANG under test.
        unsetenv("LC_CTYPE");
        EXPECT_EQ(platform::posix::charset::locale_charset(), "UTF-8")
            << "LC_ALL=" << (setting.lc_all ? setting.lc_all : "(unset)")
            << " LANG=" << (setting.lang ? setting.lang : "(unset)");
    }
    std::setlocale(LC_CTYPE, "C");
}

TEST(CharsetName, Utf8SpelledAnyWay)
{
    EXPECT_TRUE(platform::posix::charset::is_utf8("UTF-8"));
    EXPECT_TRUE(platform::posix::charset::is_utf8("utf8"));
    EXPECT_FALSE(platform::posix::charset::is_utf8("ISO-8859-1"));
}

}  // namespace
