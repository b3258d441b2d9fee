#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "key_decoder_harness.hpp"
#include "platform/unix/input/input_charset.hpp"

namespace key_decoder_testing {

TEST_P(DecodesKeys, FedWhole)
{
    KeyDecoder decoder;
    decoder.feed(bytes_of(GetParam().bytes), kStart);
    decoder.settle(kLater);
    EXPECT_EQ(keys_of(decoder), GetParam().keys);
}

// As the terminal device reads: one byte at a time, each with the rest waiting behind it.
TEST_P(DecodesKeys, FedOneByteAtATime)
{
    KeyDecoder decoder;
    const std::string& bytes = GetParam().bytes;
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        decoder.feed(bytes_of(std::string_view(bytes).substr(at, 1)), kStart,
                     at + 1 < bytes.size() ? More::waiting : More::none_waiting);
    }
    decoder.settle(kLater);
    EXPECT_EQ(keys_of(decoder), GetParam().keys);
}

namespace {

using platform::posix::input::CursorReport;
using platform::posix::input::Decoded;
using platform::posix::input::DeviceAttributesReport;
using platform::posix::input::KeyboardFlagsReport;
using testing_support::PrintTo;

// kitty's numbers for the keys that the cases press, as its keyboard protocol documents
// them: Escape, Enter, Tab and Backspace by the bytes they send, the others from U+E000 on.
namespace kitty {
constexpr unsigned escape = 27;
constexpr unsigned enter = 13;
constexpr unsigned tab = 9;
constexpr unsigned backspace = 127;
constexpr unsigned first_private_use = 57344;  // U+E000
constexpr unsigned caps_lock = 57358;
constexpr unsigned scroll_lock = 57359;
constexpr unsigned num_lock = 57360;
constexpr unsigned f13 = 57376;
constexpr unsigned f24 = 57387;
constexpr unsigned keypad_0 = 57399;
constexpr unsigned keypad_1 = 57400;
constexpr unsigned keypad_2 = 57401;
constexpr unsigned keypad_3 = 57402;
constexpr unsigned keypad_4 = 57403;
constexpr unsigned keypad_5 = 57404;
constexpr unsigned keypad_6 = 57405;
constexpr unsigned keypad_7 = 57406;
constexpr unsigned keypad_8 = 57407;
constexpr unsigned keypad_9 = 57408;
constexpr unsigned keypad_decimal = 57409;
constexpr unsigned keypad_divide = 57410;
constexpr unsigned keypad_multiply = 57411;
constexpr unsigned keypad_subtract = 57412;
constexpr unsigned keypad_add = 57413;
constexpr unsigned keypad_enter = 57414;
constexpr unsigned keypad_equal = 57415;
constexpr unsigned keypad_separator = 57416;
constexpr unsigned keypad_left = 57417;
constexpr unsigned keypad_right = 57418;
constexpr unsigned keypad_up = 57419;
constexpr unsigned keypad_down = 57420;
constexpr unsigned keypad_page_up = 57421;
constexpr unsigned keypad_page_down = 57422;
constexpr unsigned keypad_home = 57423;
constexpr unsigned keypad_end = 57424;
constexpr unsigned keypad_insert = 57425;
constexpr unsigned keypad_delete = 57426;
constexpr unsigned keypad_begin = 57427;
constexpr unsigned left_shift = 57441;
constexpr unsigned left_control = 57442;
constexpr unsigned left_alt = 57443;
constexpr unsigned left_hyper = 57445;
constexpr unsigned left_meta = 57446;
constexpr unsigned right_shift = 57447;
constexpr unsigned right_control = 57448;
constexpr unsigned right_alt = 57449;
constexpr unsigned iso_level3_shift = 57453;
}  // namespace kitty

// clang-format off
const std::vector<Case> kLegacyCases = {
    {"letter", "a", {kLetterA}},
    {"capital_letter", "A", {down('A', ck::shift, 'A')}},
    {"digit_and_shifted_digit", "1!", {down('1', 0, '1'), down('1', ck::shift, '!')}},
    {"space_and_punctuation", " /?",
     {down(0x20, 0, ' '), down(vk::oem_2, 0, '/'), down(vk::oem_2, ck::shift, '?')}},
    {"enter_is_cr", "\r", {kEnter}},
    {"line_feed_is_keypad_enter", "\n", {down(vk::enter, ck::enhanced, '\r')}},
    {"tab", "\t", {down(vk::tab, 0, '\t')}},
    {"delete_and_ctrl_h_are_backspace", "\x7f\x08", {kBackspace, kBackspace}},
    {"ctrl_letters", "\x01\x13\x19\x1a",
     {down('A', ck::left_ctrl, 1), down('S', ck::left_ctrl, 19), down('Y', ck::left_ctrl, 25),
      down('Z', ck::left_ctrl, 26)}},
    {"lone_escape_after_the_delay", "\x1b", {kEscape}},
    {"escape_escape_is_alt_escape", "\x1b\x1b", {down(vk::escape, ck::left_alt, 0x1B)}},
    {"alt_letter", "\x1bx", {down('X', ck::left_alt, 'x')}},
    {"alt_backspace", "\x1b\x7f", {down(vk::back, ck::left_alt, 8)}},
    {"arrows", "\x1b[A\x1bOA\x1b[B\x1b[C\x1b[D",
     {kUp, kUp, down(vk::down, ck::enhanced, 0, keypad(2)), down(vk::right, ck::enhanced, 0, keypad(6)),
      down(vk::left, ck::enhanced, 0, keypad(4))}},
    {"ctrl_left_and_alt_up", "\x1b[1;5D\x1b[1;3A",
     {down(vk::left, ck::enhanced | ck::left_ctrl, 0, keypad(4)),
      down(vk::up, ck::enhanced | ck::left_alt, 0, keypad(8))}},
    {"alt_prefixed_arrow", "\x1b\x1b[A", {down(vk::up, ck::enhanced | ck::left_alt, 0, keypad(8))}},
    {"home_in_every_form", "\x1b[H\x1bOH\x1b[1~\x1b[7~", {kHome, kHome, kHome, kHome}},
    {"end_in_every_form", "\x1b[F\x1bOF\x1b[4~\x1b[8~", {kEnd, kEnd, kEnd, kEnd}},
    {"ctrl_home", "\x1b[1;5H", {down(vk::home, ck::enhanced | ck::left_ctrl, 0, keypad(7))}},
    {"editing_keys", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~",
     {down(vk::insert, ck::enhanced, 0, keypad(0)), down(vk::del, ck::enhanced, 0),
      down(vk::prior, ck::enhanced, 0, keypad(9)), down(vk::next, ck::enhanced, 0, keypad(3))}},
    {"function_keys", "\x1bOP\x1bOS\x1b[11~\x1b[15~\x1b[21~\x1b[24~\x1b[[E",
     {down(vk::f1, 0, 0), down(vk::f1 + 3, 0, 0), down(vk::f1, 0, 0), down(vk::f1 + 4, 0, 0),
      down(vk::f1 + 9, 0, 0), down(vk::f1 + 11, 0, 0), down(vk::f1 + 4, 0, 0)}},
    {"shifted_function_keys", "\x1b[1;2P\x1b[15;2~",
     {down(vk::f1, ck::shift, 0), down(vk::f1 + 4, ck::shift, 0)}},
    {"shift_tab", "\x1b[Z", {down(vk::tab, ck::shift, 0)}},
    {"keypad_in_application_mode", "\x1bOq\x1bOM\x1bOo",
     {down(vk::numpad0 + 1, ck::num_lock, '1', keypad(1)), down(vk::enter, ck::num_lock | ck::enhanced, '\r'),
      down(vk::divide, ck::num_lock | ck::enhanced, '/')}},
    {"bracketed_paste_markers_dropped", "\x1b[200~hi\x1b[201~", {down('H', 0, 'h'), down('I', 0, 'i')}},
    {"unknown_sequences_dropped_whole", "\x1b[99;99X\x1b[?1049$y\x1b[<0;10;5M\x1b[>1;2m\x1bOz.",
     {down(0xBE, 0, '.')}},
    {"utf8_letters_in_windows_1252", "\xc3\xa9\xe2\x82\xac\xc5\x93", {text(0xE9), text(0x80), text(0x9C)}},
    {"utf8_without_windows_1252_byte", "\xe4\xb8\xad\xf0\x9f\x98\x80\xc4\x80", {text('?'), text('?'), text('?')}},
    {"invalid_utf8", "\xff\xc3(\xc0\xaf\xed\xa0\x80",
     {text('?'), text('?'), down('9', ck::shift, '('), text('?'), text('?'), text('?'), text('?'),
      text('?')}},
    {"utf8_cut_at_the_end", "\xe2\x82", {text('?')}},
    {"alt_with_utf8_letter", "\x1b\xc3\xa9", {down(0, ck::left_alt, 0xE9)}},
    {"alt_with_broken_utf8", "\x1b\xc3(", {with_alt(text('?')), down('9', ck::shift, '(')}},
};
// clang-format on
INSTANTIATE_TEST_SUITE_P(Legacy, DecodesKeys, testing::ValuesIn(kLegacyCases), testing_support::case_name);

// clang-format off
const std::vector<Case> kKittyCases = {
    {"text_key_press_repeat_release", "\x1b[97u\x1b[97;1:2u\x1b[97;1:3u",
     {kLetterA, kLetterA, up('A', 0, 'a')}},
    {"shifted_text_key", "\x1b[97;2u\x1b[49;2u", {down('A', ck::shift, 'A'), down('1', ck::shift, '!')}},
    {"caps_lock_letter", "\x1b[97;65u", {down('A', ck::caps_lock, 'A')}},
    // A letter key without its text, beyond ASCII: Shift and Caps Lock as the
    // terminal's own text would have them, in Windows-1252 (é É, œ Œ, ÿ Ÿ).
    {"caps_lock_letters_beyond_ascii", "\x1b[233;65u\x1b[339;65u\x1b[255;65u",
     {down(0, ck::caps_lock, 0xC9), down(0, ck::caps_lock, 0x8C), down(0, ck::caps_lock, 0x9F)}},
    {"shift_and_caps_lock_beyond_ascii", "\x1b[233;2u\x1b[233;66u\x1b[97;66u",
     {down(0, ck::shift, 0xC9), down(0, ck::shift | ck::caps_lock, 0xE9),
      down('A', ck::shift | ck::caps_lock, 'a')}},
    // What Windows-1252 has in one case only stays as it is (ß, µ, ÷, 1); ł, which it
    // lacks, is '?' either way.
    {"caps_lock_leaves_other_characters",
     "\x1b[223;65u\x1b[181;65u\x1b[247;65u\x1b[49;65u\x1b[322;65u",
     {down(0, ck::caps_lock, 0xDF), down(0, ck::caps_lock, 0xB5), down(0, ck::caps_lock, 0xF7),
      down('1', ck::caps_lock, '1'), down(0, ck::caps_lock, '?')}},
    {"text_given_wins_over_caps_lock", "\x1b[233;65;233u", {down(0, ck::caps_lock, 0xE9)}},
    {"num_lock_bit", "\x1b[97;129u", {down('A', ck::num_lock, 'a')}},
    {"shifted_key_and_text_when_given", "\x1b[49:33;2u\x1b[101;1;233u",
     {down('1', ck::shift, '!'), down('E', 0, 0xE9)}},
    {"non_ascii_key", "\x1b[233u", {text(0xE9)}},
    {"enter_press_and_release", report(kitty::enter) + report(kitty::enter, 1, kReleased),
     {kEnter, up(vk::enter, 0, '\r')}},
    {"escape_backspace_tab", report(kitty::escape) + report(kitty::backspace) + report(kitty::tab) + report(kitty::tab, 2),
     {kEscape, kBackspace, down(vk::tab, 0, '\t'), down(vk::tab, ck::shift, 0)}},
    {"ctrl_c", "\x1b[99;5u", {down('C', ck::left_ctrl, 3)}},
    {"lone_shift_left_and_right",
     report(kitty::left_shift, 2) + report(kitty::left_shift, 1, kReleased) + report(kitty::right_shift, 2),
     {down(vk::shift, ck::shift, 0), up(vk::shift, 0, 0), down(vk::shift, ck::shift, 0)}},
    {"lone_ctrl_and_alt",
     report(kitty::left_control, 5) + report(kitty::right_control, 5) + report(kitty::left_alt, 3) +
         report(kitty::right_alt, 3) + report(kitty::iso_level3_shift, 3),
     {down(vk::control, ck::left_ctrl, 0), down(vk::control, ck::left_ctrl | ck::enhanced, 0),
      down(vk::menu, ck::left_alt, 0), down(vk::menu, ck::left_alt | ck::enhanced, 0),
      down(vk::menu, ck::left_alt | ck::enhanced, 0)}},
    {"lock_keys", report(kitty::caps_lock, 65) + report(kitty::num_lock, 129) + report(kitty::scroll_lock),
     {down(vk::capital, ck::caps_lock, 0), down(vk::num_lock, ck::num_lock | ck::enhanced, 0),
      down(vk::scroll, 0, 0)}},
    {"keypad_digits_with_alt", report(kitty::keypad_6, 3) + report(kitty::keypad_6, 3, kReleased),
     {down(vk::numpad0 + 6, ck::left_alt, 0, keypad(6)), up(vk::numpad0 + 6, ck::left_alt, 0, keypad(6))}},
    {"keypad_digit_types_it", report(kitty::keypad_0, 129), {down(vk::numpad0, ck::num_lock, '0', keypad(0))}},
    {"keypad_divide_and_enter", report(kitty::keypad_divide) + report(kitty::keypad_enter),
     {down(vk::divide, ck::enhanced, '/'), down(vk::enter, ck::enhanced, '\r')}},
    {"keypad_navigation", report(kitty::keypad_home) + report(kitty::keypad_left),
     {down(vk::home, 0, 0, keypad(7)), down(vk::left, 0, 0, keypad(4))}},
    {"keypad_begin_in_every_form",
     "\x1b[E\x1bOE\x1b[" + std::to_string(kitty::keypad_begin) + ";5~" +
         report(kitty::keypad_begin),
     {down(vk::clear, 0, 0, keypad(5)), down(vk::clear, 0, 0, keypad(5)),
      down(vk::clear, ck::left_ctrl, 0, keypad(5)), down(vk::clear, 0, 0, keypad(5))}},
    {"function_keys_past_f12", report(kitty::f13) + report(kitty::f24, 2),
     {down(vk::f1 + 12, 0, 0), down(vk::f1 + 23, ck::shift, 0)}},
    {"functional_key_events", "\x1b[1;1:3A\x1b[3;5:3~\x1b[1;2:1H",
     {up(vk::up, ck::enhanced, 0, keypad(8)), up(vk::del, ck::enhanced | ck::left_ctrl, 0),
      down(vk::home, ck::enhanced | ck::shift, 0, keypad(7))}},
    // A number of kitty's range of keys without a character that the table does not name.
    {"key_without_windows_counterpart", report(kitty::first_private_use), {down(0, 0, 0)}},
    // The rest of the private-use area, where kitty numbers its keys, types nothing either.
    {"unnamed_private_use_numbers_type_nothing", "a" + report(57455) + report(57500) + report(63743) + "b",
     keys({{kLetterA, down(0, 0, 0), down(0, 0, 0), down(0, 0, 0)}, typed("b")})},
    // No key has a number past the last code point: the report is dropped.
    {"numbers_past_the_last_code_point_dropped",
     "a" + report(1114112) + report(99999999, 2) + "\x1b[27;5;1114112~" + report(1114112, 1, kReleased) +
         "b",
     keys({{kLetterA}, typed("b")})},
    {"hyper_and_meta_dropped", report(kitty::left_hyper, 17) + report(kitty::left_meta), {}},
    {"xterm_modify_other_keys", "\x1b[27;5;97~", {down('A', ck::left_ctrl, 1)}},
};
// clang-format on
INSTANTIATE_TEST_SUITE_P(Kitty, DecodesKeys, testing::ValuesIn(kKittyCases), testing_support::case_name);

// Every key of the keypad: kitty's number for it, the letter after SS3 in xterm's
// application keypad mode where it has one, and the key it is on a Windows keyboard
// (virtual key, the scan code of its keypad position, the character it types).
struct KeypadKey {
    std::string name;
    unsigned kitty_number;
    char application_letter;  // 0: none
    KeyEvent key;
};

// clang-format off
const KeypadKey kKeypadKeys[] = {
    {"keypad_0", kitty::keypad_0, 'p', down(0x60, 0, '0', 0x52)},
    {"keypad_1", kitty::keypad_1, 'q', down(0x61, 0, '1', 0x4F)},
    {"keypad_2", kitty::keypad_2, 'r', down(0x62, 0, '2', 0x50)},
    {"keypad_3", kitty::keypad_3, 's', down(0x63, 0, '3', 0x51)},
    {"keypad_4", kitty::keypad_4, 't', down(0x64, 0, '4', 0x4B)},
    {"keypad_5", kitty::keypad_5, 'u', down(0x65, 0, '5', 0x4C)},
    {"keypad_6", kitty::keypad_6, 'v', down(0x66, 0, '6', 0x4D)},
    {"keypad_7", kitty::keypad_7, 'w', down(0x67, 0, '7', 0x47)},
    {"keypad_8", kitty::keypad_8, 'x', down(0x68, 0, '8', 0x48)},
    {"keypad_9", kitty::keypad_9, 'y', down(0x69, 0, '9', 0x49)},
    {"keypad_decimal", kitty::keypad_decimal, 'n', down(0x6E, 0, '.')},
    {"keypad_divide", kitty::keypad_divide, 'o', down(0x6F, ck::enhanced, '/')},
    {"keypad_multiply", kitty::keypad_multiply, 'j', down(0x6A, 0, '*')},
    {"keypad_subtract", kitty::keypad_subtract, 'm', down(0x6D, 0, '-')},
    {"keypad_add", kitty::keypad_add, 'k', down(0x6B, 0, '+')},
    {"keypad_enter", kitty::keypad_enter, 'M', down(0x0D, ck::enhanced, '\r')},
    {"keypad_equal", kitty::keypad_equal, 'X', down(0xBB, 0, '=')},
    {"keypad_separator", kitty::keypad_separator, 0, down(0x6C, 0, ',')},
    // With Num Lock off: the navigation keys on the digits' positions, not grey.
    {"keypad_left", kitty::keypad_left, 0, down(0x25, 0, 0, 0x4B)},
    {"keypad_right", kitty::keypad_right, 0, down(0x27, 0, 0, 0x4D)},
    {"keypad_up", kitty::keypad_up, 0, down(0x26, 0, 0, 0x48)},
    {"keypad_down", kitty::keypad_down, 0, down(0x28, 0, 0, 0x50)},
    {"keypad_page_up", kitty::keypad_page_up, 0, down(0x21, 0, 0, 0x49)},
    {"keypad_page_down", kitty::keypad_page_down, 0, down(0x22, 0, 0, 0x51)},
    {"keypad_home", kitty::keypad_home, 0, down(0x24, 0, 0, 0x47)},
    {"keypad_end", kitty::keypad_end, 0, down(0x23, 0, 0, 0x4F)},
    {"keypad_insert", kitty::keypad_insert, 0, down(0x2D, 0, 0, 0x52)},
    {"keypad_delete", kitty::keypad_delete, 0, down(0x2E, 0, 0)},
    {"keypad_begin", kitty::keypad_begin, 0, down(0x0C, 0, 0, 0x4C)},
};
// clang-format on

// Each keypad key reported alone, then its digit with Alt held, which types nothing
// itself: the position's digit is what Alt composes with.
std::vector<Case> kitty_keypad_cases()
{
    std::vector<Case> cases;
    for (const KeypadKey& keypad_key : kKeypadKeys) {
        cases.push_back({keypad_key.name, report(keypad_key.kitty_number), {keypad_key.key}});
    }
    for (const KeypadKey& keypad_key : std::span(kKeypadKeys).first(10)) {
        KeyEvent alt_digit = with_alt(keypad_key.key);
        alt_digit.character = 0;
        cases.push_back({"alt_" + keypad_key.name, report(keypad_key.kitty_number, 3), {alt_digit}});
    }
    return cases;
}
INSTANTIATE_TEST_SUITE_P(KittyKeypad, DecodesKeys, testing::ValuesIn(kitty_keypad_cases()),
                         testing_support::case_name);

// The keypad in application mode types its characters as with Num Lock on.
std::vector<Case> application_keypad_cases()
{
    std::vector<Case> cases;
    for (const KeypadKey& keypad_key : kKeypadKeys) {
        if (keypad_key.application_letter != 0) {
            KeyEvent key = keypad_key.key;
            key.control_keys |= ck::num_lock;
            cases.push_back({keypad_key.name, std::string("\x1bO") + keypad_key.application_letter, {key}});
        }
    }
    return cases;
}
INSTANTIATE_TEST_SUITE_P(ApplicationKeypad, DecodesKeys, testing::ValuesIn(application_keypad_cases()),
                         testing_support::case_name);

// What one read gave: its bytes, how long after the read before they came, and whether
// the terminal had more waiting behind them.
struct Read {
    std::chrono::milliseconds after;
    std::string bytes;
    More more = More::none_waiting;
};

struct ReadsCase {
    std::string name;
    std::vector<Read> reads;
    std::vector<KeyEvent> keys;  // once the settle delay has passed after the last read
};

// As the terminal device feeds its reads, settling what is held at each look.
std::vector<KeyEvent> keys_of_reads(const std::vector<Read>& reads)
{
    KeyDecoder decoder;
    std::vector<KeyEvent> keys;
    auto now = kStart;
    for (const Read& read : reads) {
        now += read.after;
        decoder.settle(now);
        decoder.feed(bytes_of(read.bytes), now, read.more);
        for (const KeyEvent& key : keys_of(decoder)) {
            keys.push_back(key);
        }
    }
    decoder.settle(now + KeyDecoder::settle_delay);
    for (const KeyEvent& key : keys_of(decoder)) {
        keys.push_back(key);
    }
    return keys;
}

class DecodesReads : public testing::TestWithParam<ReadsCase> {};

TEST_P(DecodesReads, AsTheyCame) { EXPECT_EQ(keys_of_reads(GetParam().reads), GetParam().keys); }

using namespace std::chrono_literals;
const KeyEvent kAltZ = with_alt(typed("Z")[0]);

// clang-format off
const std::vector<ReadsCase> kReadsCases = {
    // A terminal writes each key's sequence whole: an ESC that ends a read with nothing
    // behind it is the Esc key, and the key after it is a key of its own.
    {"escape_then_letter_apart", {{0ms, "ab"}, {10ms, "\x1b"}, {40ms, "Z"}, {10ms, "\r"}},
     keys({typed("ab"), {kEscape}, typed("Z\r")})},
    {"escape_then_enter_apart", {{0ms, "ab"}, {10ms, "\x1b"}, {50ms, "\r"}},
     keys({typed("ab"), {kEscape, kEnter}})},
    {"escape_at_the_end_of_a_read", {{0ms, "ab\x1b"}, {40ms, "Z"}},
     keys({typed("ab"), {kEscape}, typed("Z")})},
    {"two_escapes_apart", {{0ms, "\x1b"}, {30ms, "\x1b"}}, {kEscape, kEscape}},
    {"escape_escape_in_one_read", {{0ms, "\x1b\x1b"}}, {with_alt(kEscape)}},
    {"escape_and_letter_in_one_read", {{0ms, "\x1bZ"}}, {kAltZ}},
    // Read apart, but the rest was waiting behind the ESC: they came together.
    {"alt_letter_read_apart", {{0ms, "\x1b", More::waiting}, {1ms, "Z"}}, {kAltZ}},
    {"sequence_read_apart", {{0ms, "\x1b", More::waiting}, {40ms, "[A"}}, {kUp}},
    {"alt_prefix_read_apart", {{0ms, "\x1b\x1b", More::waiting}, {5ms, "[A"}}, {with_alt(kUp)}},
    {"escape_waiting_past_the_delay", {{0ms, "\x1b", More::waiting}, {150ms, "Z"}},
     keys({{kEscape}, typed("Z")})},
    // A sequence cut after its introducer waits for its rest, up to the delay.
    {"csi_introducer_then_its_final_byte", {{0ms, "\x1b["}, {40ms, "A"}}, {kUp}},
    {"csi_parameters_then_the_rest", {{0ms, "\x1b[1;"}, {40ms, "5D"}},
     {down(vk::left, ck::enhanced | ck::left_ctrl, 0, keypad(4))}},
    {"csi_introducer_past_the_delay", {{0ms, "\x1b["}, {150ms, "A"}},
     {with_alt(typed("[")[0]), typed("A")[0]}},
    // An ESC inside a string is most likely the first half of its end.
    {"string_end_split", {{0ms, "\x1bP>|xterm\x1b"}, {20ms, "\\a"}}, {kLetterA}},
    // Under the kitty protocol Esc is a report of its own.
    {"kitty_escape_then_letter", {{0ms, report(kitty::escape)}, {1ms, report('z')}},
     {kEscape, down('Z', 0, 'z')}},
};
// clang-format on
INSTANTIATE_TEST_SUITE_P(ReadBoundaries, DecodesReads, testing::ValuesIn(kReadsCases),
                         testing_support::case_name);

// Esc then another key, read apart after any gap: Esc, then that key. Had the
// terminal had the key waiting behind the ESC, the two make Alt with the key when it
// comes within the delay.
class EscapeThenAKey : public testing::TestWithParam<int> {};

TEST_P(EscapeThenAKey, IsEscAndTheKeyWhateverTheGap)
{
    const auto gap = std::chrono::milliseconds(GetParam());
    for (const std::string next : {"Z", "z", "\r", "\x1b", "\x7f", "P", "]"}) {
        SCOPED_TRACE(testing::PrintToString(next));
        KeyDecoder decoder;
        decoder.feed(bytes_of("\x1b"), kStart);
        decoder.settle(kStart + gap);
        decoder.feed(bytes_of(next), kStart + gap);
        decoder.settle(kStart + gap + KeyDecoder::settle_delay);
        EXPECT_EQ(keys_of(decoder), keys({{kEscape}, typed(next)}));

        KeyDecoder together;
        together.feed(bytes_of("\x1b"), kStart, More::waiting);
        together.settle(kStart + gap);
        together.feed(bytes_of(next), kStart + gap);
        together.settle(kStart + gap + KeyDecoder::settle_delay);
        const bool within_the_delay = gap < KeyDecoder::settle_delay;
        if (next != "P" && next != "]") {  // those open control strings
            EXPECT_EQ(keys_of(together), within_the_delay ? std::vector{with_alt(typed(next)[0])}
                                                          : keys({{kEscape}, typed(next)}));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Gaps, EscapeThenAKey,
                         testing::Values(0, 1, 5, 10, 20, 40, 50, 60, 80, 95, 99, 100, 101, 110, 150, 500),
                         [](const testing::TestParamInfo<int>& gap) {
                             return std::to_string(gap.param) + "ms";
                         });

// An Esc that came alone is the Esc key once the delay has passed with nothing after it.
TEST(KeyDecoderEscape, LoneEscapeIsEscOnceTheDelayHasPassed)
{
    KeyDecoder decoder;
    decoder.feed(bytes_of("\x1b"), kStart);
    EXPECT_EQ(decoder.settle_time(), kStart + std::chrono::milliseconds(100));
    decoder.settle(kStart + std::chrono::milliseconds(99));
    EXPECT_EQ(keys_of(decoder), std::vector<KeyEvent>{});
    decoder.settle(kStart + std::chrono::milliseconds(100));
    EXPECT_EQ(keys_of(decoder), std::vector{kEscape});
}

// A key's sequence cut by a slow link, at any byte, the bytes before the cut in one
// read and those after it in another: within the delay it is that key, an answer
// included. Cut right after its ESC and later than the delay, it is Esc and the keys
// typed.
struct SplitCase {
    std::string name;
    std::string bytes;
    std::vector<Decoded> whole;         // read within the delay
    std::vector<KeyEvent> after_a_gap;  // cut after the ESC, the rest past the delay
};

class SplitSequence : public testing::TestWithParam<SplitCase> {};

std::vector<Decoded> items(const std::vector<KeyEvent>& keys) { return {keys.begin(), keys.end()}; }

std::vector<Decoded> items_read_apart(KeyDecoder& decoder, std::string_view bytes, std::size_t cut,
                                      std::chrono::milliseconds gap);

TEST_P(SplitSequence, IsOneKeyWithinTheDelay)
{
    const SplitCase& c = GetParam();
    for (std::size_t cut = 1; cut < c.bytes.size(); ++cut) {
        for (const int gap : {0, 1, 10, 40, 60, 99}) {
            SCOPED_TRACE("cut after " + std::to_string(cut) + " bytes, " + std::to_string(gap) + " ms");
            KeyDecoder decoder;
            decoder.expect_cursor_report(true);
            EXPECT_EQ(items_read_apart(decoder, c.bytes, cut, std::chrono::milliseconds(gap)), c.whole);
        }
    }
}

TEST_P(SplitSequence, CutAfterItsEscapeAndLateIsEscAndTheKeysTyped)
{
    const SplitCase& c = GetParam();
    for (const int gap : {100, 101, 150, 200, 1000}) {
        SCOPED_TRACE(std::to_string(gap) + " ms");
        KeyDecoder decoder;
        EXPECT_EQ(items_read_apart(decoder, c.bytes, 1, std::chrono::milliseconds(gap)),
                  items(c.after_a_gap));
    }
}

// clang-format off
const std::vector<SplitCase> kSplitCases = {
    {"left", "\x1b[D", items({kLeft}), keys({{kEscape}, typed("[D")})},
    {"ctrl_left", "\x1b[1;5D", {down(vk::left, ck::enhanced | ck::left_ctrl, 0, keypad(4))},
     keys({{kEscape}, typed("[1;5D")})},
    {"single_shift_up", "\x1bOA", {kUp}, keys({{kEscape}, typed("OA")})},
    {"delete", "\x1b[3~", {down(vk::del, ck::enhanced, 0)}, keys({{kEscape}, typed("[3~")})},
    {"linux_console_f1", "\x1b[[A", {down(vk::f1, 0, 0)}, keys({{kEscape}, typed("[[A")})},
    {"cursor_report", "\x1b[12;40R", {CursorReport{12, 40}}, keys({{kEscape}, typed("[12;40R")})},
};
// clang-format on
INSTANTIATE_TEST_SUITE_P(SlowLink, SplitSequence, testing::ValuesIn(kSplitCases), testing_support::case_name);

// Feeds `bytes` as two reads, `gap` apart, cut after `cut` bytes; each read's bytes
// come one at a time with the rest of that read waiting behind them.
std::vector<Decoded> items_read_apart(KeyDecoder& decoder, std::string_view bytes, std::size_t cut,
                                      std::chrono::milliseconds gap)
{
    std::vector<Decoded> items;
    auto take = [&] {
        while (auto item = decoder.next()) {
            if (auto* key = std::get_if<KeyEvent>(&*item)) {
                *key = as_read(*key);
            }
            items.push_back(*item);
        }
    };
    const auto feed = [&](std::string_view part, KeyDecoder::Clock::time_point at) {
        for (std::size_t i = 0; i < part.size(); ++i) {
            decoder.settle(at);
            decoder.feed(bytes_of(part.substr(i, 1)), at,
                         i + 1 < part.size() ? More::waiting : More::none_waiting);
            take();
        }
    };
    feed(bytes.substr(0, cut), kStart);
    decoder.settle(kStart + gap);
    take();
    feed(bytes.substr(cut), kStart + gap);
    decoder.settle(kStart + gap + KeyDecoder::settle_delay);
    take();
    return items;
}

// After an ESC that came alone, bytes that make no key's sequence are the keys typed
// after Esc, however soon they came.
TEST(KeyDecoderEscape, NoKeyAfterALoneEscapeIsEscAndTheKeysTyped)
{
    for (const std::string rest : {"[5x", "[1\r", "Oz\x1b", "[1;5"}) {
        for (const int gap : {0, 40, 99, 150}) {
            SCOPED_TRACE(testing::PrintToString(rest) + ", " + std::to_string(gap) + " ms");
            KeyDecoder decoder;
            EXPECT_EQ(items_read_apart(decoder, "\x1b" + rest, 1, std::chrono::milliseconds(gap)),
                      items(keys({{kEscape}, typed(rest)})));
        }
    }
}

// Under the kitty protocol a lone ESC is never the Esc key: each key is a report, so
// one cut anywhere, however late its rest, is that key. Ctrl+C cut after its ESC still
// interrupts.
TEST(KeyDecoderKitty, ReportCutAnywhereIsItsKeyHoweverLate)
{
    const std::string ctrl_c = "\x1b[99;5u";
    for (std::size_t cut = 1; cut < ctrl_c.size(); ++cut) {
        for (const int gap : {0, 40, 99, 100, 150, 200, 5000}) {
            SCOPED_TRACE("cut after " + std::to_string(cut) + " bytes, " + std::to_string(gap) + " ms");
            KeyDecoder decoder;
            decoder.keys_come_as_reports(true);
            EXPECT_EQ(items_read_apart(decoder, ctrl_c, cut, std::chrono::milliseconds(gap)),
                      std::vector<Decoded>{down('C', ck::left_ctrl, 3)});
        }
    }
}

// A report whose rest never came is dropped when the next one begins; text waits as it
// does at any terminal.
TEST(KeyDecoderKitty, ReportLeftOpenIsDroppedAtTheNextEscape)
{
    KeyDecoder decoder;
    decoder.keys_come_as_reports(true);
    decoder.feed(bytes_of("\x1b"), kStart);
    EXPECT_EQ(decoder.settle_time(), std::nullopt);
    decoder.feed(bytes_of("\x1b[9"), kStart + std::chrono::seconds(2));
    decoder.feed(bytes_of("\x1b[97u\xc3"), kStart + std::chrono::seconds(4));
    decoder.settle(kStart + std::chrono::seconds(5));
    EXPECT_EQ(keys_of(decoder), (std::vector{kLetterA, text('?')}));
}

std::vector<Decoded> items_of(KeyDecoder& decoder)
{
    std::vector<Decoded> items;
    while (auto item = decoder.next()) {
        if (auto* key = std::get_if<KeyEvent>(&*item)) {
            *key = as_read(*key);
        }
        items.push_back(*item);
    }
    return items;
}

TEST(KeyDecoderAnswers, StartupAnswersAreNotKeys)
{
    KeyDecoder decoder;
    decoder.expect_cursor_report(true);
    decoder.feed(bytes_of("a\x1b[12;40R\x1b[?11u\x1b[?62;22c"), kStart);
    EXPECT_EQ(items_of(decoder), (std::vector<Decoded>{kLetterA, CursorReport{12, 40},
                                                       KeyboardFlagsReport{11}, DeviceAttributesReport{}}));
}

// A terminal never sends an answer with Alt: an ESC just before one is the Esc key.
TEST(KeyDecoderAnswers, EscapeJustBeforeAnAnswerIsTheEscKey)
{
    KeyDecoder decoder;
    decoder.feed(bytes_of("\x1b\x1b[?62;22c"), kStart);
    EXPECT_EQ(items_of(decoder), (std::vector<Decoded>{kEscape, DeviceAttributesReport{}}));
}

// Answers to queries the program never sent (another program's, arriving late) are
// not keys: the secondary device attributes, the terminal's name and version, colours.
TEST(KeyDecoderAnswers, OtherAnswersAreDroppedAmongOurs)
{
    KeyDecoder decoder;
    decoder.feed(bytes_of("\x1b[>1;10;0c\x1bP>|kitty(0.31)\x1b\\\x1b[?1u\x1b]11;rgb:0/0/0\x07\x1b[?1;2c"),
                 kStart);
    EXPECT_EQ(items_of(decoder), (std::vector<Decoded>{KeyboardFlagsReport{1}, DeviceAttributesReport{}}));
}

TEST(KeyDecoderAnswers, UnexpectedPositionReportIsDroppedUnlessItIsF3)
{
    KeyDecoder decoder;
    decoder.feed(bytes_of("\x1b[12;40R\x1b[1;2R"), kStart);
    EXPECT_EQ(keys_of(decoder), std::vector{down(vk::f1 + 2, ck::shift, 0)});
}

// The bytes of a paste are taken as keys past the decoder's queue: each must be the
// key that feeding it would have given, and only where feeding it gives that key at once.
TEST(KeyDecoderAlone, AByteThatOpensNothingIsTheKeyFeedingItGives)
{
    for (unsigned byte = 0; byte < 0x80; ++byte) {
        if (byte == 0x1B) {
            continue;
        }
        KeyDecoder fed;
        fed.feed(bytes_of(std::string(1, static_cast<char>(byte))), kStart);
        const auto alone = KeyDecoder().key_alone(static_cast<std::uint8_t>(byte));
        ASSERT_TRUE(alone.has_value()) << std::hex << byte;
        EXPECT_EQ(std::vector{as_read(*alone)}, keys_of(fed)) << std::hex << byte;
    }
    EXPECT_EQ(as_read(*KeyDecoder().key_alone('a')), kLetterA);
    EXPECT_EQ(as_read(*KeyDecoder().key_alone(0x7F)), kBackspace);
    // And the records themselves, written out: letters, digits, controls, punctuation.
    for (const char byte : std::string_view("aZ5 \r\n\t\x08\x01\x1a!?.;[]~")) {
        EXPECT_EQ(as_read(*KeyDecoder().key_alone(static_cast<std::uint8_t>(byte))), typed_key(byte))
            << std::hex << unsigned{static_cast<std::uint8_t>(byte)};
    }
}

TEST(KeyDecoderAlone, NoByteIsAloneThatOpensOrEndsSomethingOrPassesAQueuedKey)
{
    struct Before {
        const char* name;
        std::string fed;
        std::uint8_t byte;
    };
    const std::vector<Before> cases = {
        {"escape", "", 0x1B},
        {"utf8_lead", "", 0xC3},
        {"high_byte", "", 0xFF},
        {"after_an_escape", "\x1b", 'A'},
        {"inside_a_control_sequence", "\x1b[1;", '5'},
        {"inside_a_utf8_character", "\xe2\x82", 'a'},
        {"after_an_alt_escape", "\x1b\x1b", 'x'},
        {"with_a_key_still_queued", "b", 'a'},
    };
    for (const auto& [name, fed, byte] : cases) {
        KeyDecoder decoder;
        decoder.feed(bytes_of(fed), kStart, More::waiting);
        EXPECT_FALSE(decoder.key_alone(byte).has_value()) << name;
    }
}

// The characters of Windows-1252's bytes 0x80 to 0x9F in UTF-8. The five bytes that it
// leaves undefined stand for the C1 controls of the same value, which it has no byte for.
// clang-format off
const std::array<std::string_view, 32> kWindows1252HighInUtf8 = {
    "\xE2\x82\xAC", "\xC2\x81",     "\xE2\x80\x9A", "\xC6\x92",     // € (C1) ‚ ƒ
    "\xE2\x80\x9E", "\xE2\x80\xA6", "\xE2\x80\xA0", "\xE2\x80\xA1", // „ … † ‡
    "\xCB\x86",     "\xE2\x80\xB0", "\xC5\xA0",     "\xE2\x80\xB9", // ˆ ‰ Š ‹
    "\xC5\x92",     "\xC2\x8D",     "\xC5\xBD",     "\xC2\x8F",     // Œ (C1) Ž (C1)
    "\xC2\x90",     "\xE2\x80\x98", "\xE2\x80\x99", "\xE2\x80\x9C", // (C1) ‘ ’ “
    "\xE2\x80\x9D", "\xE2\x80\xA2", "\xE2\x80\x93", "\xE2\x80\x94", // ” • – —
    "\xCB\x9C",     "\xE2\x84\xA2", "\xC5\xA1",     "\xE2\x80\xBA", // ˜ ™ š ›
    "\xC5\x93",     "\xC2\x9D",     "\xC5\xBE",     "\xC5\xB8",     // œ (C1) ž Ÿ
};
// clang-format on
constexpr std::string_view kUndefinedInWindows1252 = "\x81\x8D\x8F\x90\x9D";

TEST(KeyDecoderText, EveryWindows1252CharacterTypedGivesItsByte)
{
    KeyDecoder decoder;
    for (unsigned byte = 0x80; byte <= 0xFF; ++byte) {
        // From 0xA0 on Windows-1252 is Latin-1, each character two bytes in UTF-8.
        const std::string utf8 = byte <= 0x9F ? std::string(kWindows1252HighInUtf8[byte - 0x80])
                                              : std::string{static_cast<char>(0xC0 | (byte >> 6)),
                                                            static_cast<char>(0x80 | (byte & 0x3F))};
        decoder.feed(bytes_of(utf8), kStart);
        const auto keys = keys_of(decoder);
        ASSERT_EQ(keys.size(), 1u) << std::hex << byte;
        const bool defined = kUndefinedInWindows1252.find(static_cast<char>(byte)) == std::string_view::npos;
        EXPECT_EQ(keys[0].character, defined ? byte : '?') << std::hex << byte;
    }
}

TEST(KeyDecoderText, SingleByteLocaleCharacterSet)
{
    KeyDecoder decoder(platform::posix::input::input_charset("ISO-8859-15"));
    decoder.feed(bytes_of("\xe9\xa4\xbd"), kStart);  // é € œ
    EXPECT_EQ(keys_of(decoder), (std::vector{text(0xE9), text(0x80), text(0x9C)}));
}

}  // namespace
}  // namespace key_decoder_testing
