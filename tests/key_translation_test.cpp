// The Windows console's key records as the library's key events, with a stand-in for
// the ANSI code page: the rules of the translation, without a console.
#include "platform/windows/key_translation.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::windows::ConsoleKeyRecord;
using platform::windows::KeyTranslator;
namespace ck = conlib::control_key;
namespace vk = conlib::vk;

// The pair decodes as 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600, where 0x3D and 0x200 are the
// offsets of the halves from 0xD800 and 0xDC00.
constexpr char16_t kHighSurrogate = 0xD83D;  // U+1F600 is D83D DE00
constexpr char16_t kLowSurrogate = 0xDE00;
// Differs from kHighSurrogate, so the case with two high halves in a row is not just one unit
// repeated.
constexpr char16_t kOtherHighSurrogate = 0xD800;

// As Windows-1252 does for these: Latin-1 has a byte of its own, the rest has none.
std::uint8_t latin1_byte(char16_t unit)
{
    // 0xE9 comes back as 0xE9 and 0xFF is the last unit kept; 0x100 would be cut to 0 by the cast,
    // so it takes the '?' branch.
    return unit < 0x100 ? static_cast<std::uint8_t>(unit) : std::uint8_t{'?'};
}

ConsoleKeyRecord press(char16_t unit) { return ConsoleKeyRecord{.key_down = true, .unit = unit}; }

ConsoleKeyRecord release(char16_t unit) { return ConsoleKeyRecord{.key_down = false, .unit = unit}; }

// One run of records through a fresh translator, so no surrogate half is carried over from one
// case to the next.
struct CharacterCase {
    const char* name;
    std::vector<ConsoleKeyRecord> records;
    std::vector<std::uint8_t> characters;  // one per record
    // Shorter than `characters` when a record holds 0 or a surrogate: a high half followed by 'b'
    // gives two characters, '?' and 'b', but only "b" here.
    std::u16string converted;              // the units the code page was asked about
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CharacterCase.
void PrintTo(const CharacterCase& c, std::ostream* os) { *os << c.name; }

// Presses and releases are paired separately. A high half gives '?' at once, and a low half gives
// 0 only if the previous record of the same kind was a high half. So a release of 'x' between two
// pressed halves leaves the pair whole, while a press of 0 there breaks it and the low half gives
// its own '?'.
const CharacterCase kCharacterCases[] = {
    {"no_character", {press(0), release(0)}, {0, 0}, u""},
    {"ascii", {press(u'a'), release(u'a')}, {'a', 'a'}, u"aa"},
    {"code_page_byte", {press(u'\u00E9')}, {0xE9}, u"\u00E9"},
    {"no_byte_in_the_code_page", {press(u'\u0100')}, {'?'}, u"\u0100"},
    {"surrogate_pair_is_one_question_mark", {press(kHighSurrogate), press(kLowSurrogate)}, {'?', 0}, u""},
    {"presses_and_releases_pair_apart",
     {press(kHighSurrogate), release(kHighSurrogate), press(kLowSurrogate), release(kLowSurrogate)},
     {'?', '?', 0, 0},
     u""},
    {"a_release_between_the_halves_of_a_press",
     {press(kHighSurrogate), release(u'x'), press(kLowSurrogate)},
     {'?', 'x', 0},
     u"x"},
    {"low_half_after_a_release_of_the_high_half",
     {release(kHighSurrogate), press(kLowSurrogate)},
     {'?', '?'},
     u""},
    {"lone_low_surrogate", {press(kLowSurrogate)}, {'?'}, u""},
    {"high_surrogate_then_a_character", {press(kHighSurrogate), press(u'b')}, {'?', 'b'}, u"b"},
    {"two_high_surrogates_then_a_low",
     {press(kOtherHighSurrogate), press(kHighSurrogate), press(kLowSurrogate)},
     {'?', '?', 0},
     u""},
    {"a_pair_ends_the_pairing",
     {press(kHighSurrogate), press(kLowSurrogate), press(kLowSurrogate)},
     {'?', 0, '?'},
     u""},
    {"no_character_between_the_halves",
     {press(kHighSurrogate), press(0), press(kLowSurrogate)},
     {'?', 0, '?'},
     u""},
};

class CharacterTest : public testing::TestWithParam<CharacterCase> {};

TEST_P(CharacterTest, GivesOneByteARecord)
{
    const CharacterCase& c = GetParam();
    std::u16string converted;
    // The callback notes each unit before converting it. It holds `converted` by reference, so
    // that string must outlive the translator.
    KeyTranslator translator([&converted](char16_t unit) {
        converted.push_back(unit);
        return latin1_byte(unit);
    });
    std::vector<std::uint8_t> characters;
    // The records go through one translator in order, since the result for a low half depends on
    // what came before it.
    for (const ConsoleKeyRecord& record : c.records) {
        characters.push_back(translator.translate(record).character);
    }
    EXPECT_EQ(characters, c.characters);
    // Neither 0 nor a surrogate ever reaches the code page.
    EXPECT_EQ(converted, c.converted);
}

// The case name becomes part of the test name, so it must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(KeyTranslation, CharacterTest, testing::ValuesIn(kCharacterCases),
                         [](const auto& each) { return std::string(each.param.name); });

TEST(KeyTranslation, KeepsTheRecordsFieldsAndOnlyTheLibrarysControlKeys)
{
    KeyTranslator translator(latin1_byte);
    // Every flag is set at once, so a mask that lost any of them would fail the comparison.
    constexpr std::uint32_t kLibraryKeys = ck::right_alt | ck::left_alt | ck::right_ctrl | ck::left_ctrl |
                                           ck::shift | ck::num_lock | ck::scroll_lock | ck::caps_lock |
                                           ck::enhanced;
    constexpr std::uint32_t kAltNumpadBit = 0x80000000;  // the console's own, beyond the library's
    // Bit 0x200 and kAltNumpadBit are the two that must vanish: the expected event has
    // kLibraryKeys alone. The repeat count of 3 must survive although this is a release.
    const ConsoleKeyRecord record{.key_down = false,
                                  .repeat_count = 3,
                                  .virtual_key = vk::menu,
                                  .scan_code = 0x38,
                                  .unit = u'A',
                                  .control_key_state = kAltNumpadBit | 0x200 | kLibraryKeys};
    const conlib::KeyEvent expected{.key_down = false,
                                    .repeat_count = 3,
                                    .virtual_key = vk::menu,
                                    .scan_code = 0x38,
                                    .control_keys = kLibraryKeys,
                                    .character = 'A'};
    EXPECT_EQ(translator.translate(record), expected);
}

}  // namespace
