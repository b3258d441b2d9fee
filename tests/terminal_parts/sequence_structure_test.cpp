// The structure of escape sequences: a sequence that breaks off, control strings that
// must never be typed, and what the settle delay makes of what is left open.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "key_decoder_harness.hpp"

namespace key_decoder_testing {
namespace {

const KeyEvent kAltBracket = with_alt(typed("[")[0]);

const std::vector<Case> kBrokenSequenceCases = {
    // ESC O then ESC: the ESC ends the SS3 and begins the Left key.
    {"ss3_cut_by_escape", "ABC\x1bO\x1b[Dx\r", keys({typed("ABC"), {kLeft}, typed("x\r")})},
    // A terminal sends no key as ESC [ or ESC O followed by a control, so the two
    // bytes are the start of a sequence that broke off: dropped, not Alt+[ or Alt+O
    // (which would type them back in a line that takes Alt keys).
    {"csi_cut_by_enter", "\x1b[\r", {kEnter}},
    {"ss3_cut_by_enter", "\x1bO\r", {kEnter}},
    {"csi_with_parameters_cut_by_enter", "\x1b[12;5\r", {kEnter}},
    {"alt_csi_cut_by_enter", "\x1b\x1b[1\r", {kEnter}},
    {"linux_function_key_cut_by_enter", "\x1b[[\r", {kEnter}},
    {"csi_cut_by_escape", "\x1b[1;\x1b[D", {kLeft}},
    {"csi_cut_by_delete", "\x1b[3\x7f", {kBackspace}},
    {"csi_cut_by_cancel", "\x1b[3\x18x", typed("\x18x")},
    {"csi_cut_by_utf8", "\x1b[1\xc3\xa9", {text(0xE9)}},
    {"ss3_cut_by_utf8", "\x1bO\xc3\xa9", {text(0xE9)}},
    {"ss3_takes_one_byte", "\x1bOzx\x1bOAx", keys({typed("x"), {kUp}, typed("x")})},
    // Bytes out of order (a parameter after an intermediate) or unknown: the whole
    // sequence is dropped at its final byte and nothing of it is typed.
    {"parameter_after_intermediate", "\x1b[1$2ya", {kLetterA}},
    {"intermediates_no_key_has", "\x1b[?2004;1$y\x1b[ qa", {kLetterA}},
    {"unknown_sequences_dropped_whole",
     "\x1b[99;99X\x1b[?1049$y\x1b[<0;10;5M\x1b[>1;2m\x1bOz.",
     {down(0xBE, 0, '.')}},
    {"secondary_device_attributes_dropped", "\x1b[>1;10;0c\x1b[>41;379;0c", {}},
    // ESC then a byte that opens no sequence is Alt with that key, controls included.
    {"escape_then_enter_is_alt_enter", "\x1b\r", {with_alt(kEnter)}},
    {"escape_then_backslash_is_alt_backslash", "\x1b\\", {with_alt(typed("\\")[0])}},
};
INSTANTIATE_TEST_SUITE_P(BrokenSequences, DecodesKeys, testing::ValuesIn(kBrokenSequenceCases),
                         testing_support::case_name);

const std::vector<Case> kControlStringCases = {
    {"terminal_version_answer", "\x1bP>|xterm(379)\x1b\\", {}},
    {"osc_colour_answer_ended_by_bell", "\x1b]11;rgb:0000/0000/0000\x07", {}},
    {"osc_colour_answer_ended_by_st", "\x1b]10;rgb:ffff/ffff/ffff\x1b\\", {}},
    {"kitty_graphics_answer", "\x1b_Gi=1;OK\x1b\\", {}},
    {"privacy_message_and_start_of_string", "\x1b^secret\x1b\\\x1bXany [A text\x1b\\", {}},
    {"utf8_text_inside", "\x1b]2;caf\xc3\xa9 \xe2\x82\xac\x1b\\", {}},
    {"keys_around_strings", "a\x1bP1$r0m\x1b\\b\x1b]11;rgb:0/0/0\x07\r",
     keys({{kLetterA}, typed("b"), {kEnter}})},
    {"bell_ends_only_osc",
     "\x1bPab\x07"
     "c",
     typed("\x07"
           "c")},
    // No answer holds a control byte: one inside a string cut it, and is a key.
    {"string_cut_by_enter", "\x1b_Gi=1\r", {kEnter}},
    {"string_cut_by_delete", "\x1bPab\x7f", {kBackspace}},
    {"string_cut_by_an_escape_sequence", "\x1b]11;rgb\x1b[A", {kUp}},
    {"string_cut_by_escape_escape", "\x1b]11\x1b\x1bx", {with_alt(typed("x")[0])}},
    // No terminal sends a string with Alt: the ESC before one was the Esc key.
    {"escape_before_a_string", "\x1b\x1bP>|xterm\x1b\\", {kEscape}},
};
INSTANTIATE_TEST_SUITE_P(ControlStrings, DecodesKeys, testing::ValuesIn(kControlStringCases),
                         testing_support::case_name);

// What is left open when the settle delay has passed (the harness settles after the bytes).
const std::vector<Case> kLeftOpenCases = {
    {"lone_escape", "\x1b", {kEscape}},
    {"escape_escape", "\x1b\x1b", {with_alt(kEscape)}},
    {"csi_introducer_alone_is_alt_bracket", "\x1b[", {kAltBracket}},
    {"ss3_introducer_alone_is_alt_o", "\x1bO", {with_alt(typed("O")[0])}},
    {"string_introducer_alone_is_alt_key", "\x1bP", {with_alt(typed("P")[0])}},
    {"open_csi_dropped", "\x1b[1;5", {}},
    {"open_linux_function_key_dropped", "\x1b[[", {}},
    {"open_string_dropped", "\x1bP>|xterm(37", {}},
    {"open_string_with_half_of_st_dropped", "\x1b_Gi=1;OK\x1b", {}},
};
INSTANTIATE_TEST_SUITE_P(LeftOpen, DecodesKeys, testing::ValuesIn(kLeftOpenCases),
                         testing_support::case_name);

TEST(KeyDecoderTiming, EscapeWithMoreWaitingWaitsForTheSettleDelay)
{
    KeyDecoder decoder;
    decoder.feed(bytes_of("\x1b"), kStart, More::waiting);
    ASSERT_EQ(decoder.settle_time(), kStart + KeyDecoder::settle_delay);
    decoder.settle(kStart + KeyDecoder::settle_delay / 2);
    EXPECT_FALSE(decoder.next());
    decoder.settle(kStart + KeyDecoder::settle_delay);
    EXPECT_EQ(keys_of(decoder), std::vector{kEscape});
    EXPECT_FALSE(decoder.settle_time());
}

TEST(KeyDecoderTiming, RestOfSequenceBeforeTheDelayMakesOneKey)
{
    KeyDecoder decoder;
    decoder.feed(bytes_of("\x1b"), kStart, More::waiting);
    decoder.settle(kStart + KeyDecoder::settle_delay / 2);
    decoder.feed(bytes_of("[A"), kStart + KeyDecoder::settle_delay / 2);
    EXPECT_EQ(keys_of(decoder), std::vector{kUp});
}

TEST(KeyDecoderTiming, CutSequenceIsDroppedAndWhatFollowsIsTyped)
{
    KeyDecoder decoder;
    decoder.feed(bytes_of("\x1b[1;5"), kStart);
    decoder.settle(kLater);
    decoder.feed(bytes_of("a"), kLater);
    EXPECT_EQ(keys_of(decoder), std::vector{kLetterA});
}

TEST(KeyDecoderTiming, OverlongSequenceIsSkippedToItsFinalByte)
{
    KeyDecoder decoder;
    const std::string sequence = "\x1b[" + std::string(5000, '1') + "m";
    for (std::size_t at = 0; at < sequence.size(); at += 100) {
        decoder.feed(bytes_of(std::string_view(sequence).substr(at, 100)), kStart);
    }
    decoder.feed(bytes_of("a"), kStart);
    EXPECT_EQ(keys_of(decoder), std::vector{kLetterA});
}

// Each key after a sequence cut short comes at once, with no pause needed.
TEST(KeyDecoderTiming, KeysAfterACutSequenceComeAtOnce)
{
    KeyDecoder decoder;
    decoder.feed(bytes_of("\x1b[\r"), kStart);
    EXPECT_EQ(keys_of(decoder), std::vector{kEnter});
    auto now = kStart;
    for (int i = 0; i < 5; ++i) {
        now += KeyDecoder::settle_delay / 2;
        decoder.feed(bytes_of("a"), now);
        EXPECT_EQ(keys_of(decoder), std::vector{kLetterA});
        EXPECT_FALSE(decoder.settle_time());
    }
}

// Text typed into a string left open is taken for its content until a pause; after
// the pause, keys are typed again.
TEST(KeyDecoderTiming, OpenStringEndsAtThePause)
{
    KeyDecoder decoder;
    decoder.feed(bytes_of("\x1bP>|xterm"), kStart);
    const auto later = kStart + KeyDecoder::settle_delay / 2;
    decoder.feed(bytes_of("b"), later);
    decoder.settle(later + KeyDecoder::settle_delay / 2);
    EXPECT_TRUE(keys_of(decoder).empty());
    ASSERT_EQ(decoder.settle_time(), later + KeyDecoder::settle_delay);
    decoder.settle(later + KeyDecoder::settle_delay);
    EXPECT_FALSE(decoder.settle_time());
    decoder.feed(bytes_of("a"), kLater);
    EXPECT_EQ(keys_of(decoder), std::vector{kLetterA});
}

TEST(KeyDecoderTiming, LongStringIsSwallowedToItsEnd)
{
    KeyDecoder decoder;
    decoder.feed(bytes_of("\x1b_G"), kStart);
    const std::string payload(4096, 'A');
    for (int i = 0; i < 256; ++i) {
        decoder.feed(bytes_of(payload), kStart);
    }
    decoder.feed(bytes_of("\x1b\\a"), kStart);
    EXPECT_EQ(keys_of(decoder), std::vector{kLetterA});
}

}  // namespace
}  // namespace key_decoder_testing
