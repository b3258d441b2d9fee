/*
 * Checks how KeyInput picks key presses out of a console's event queue, using scripted events on a
 * MemoryConsole. key_waiting() takes events off the queue until it finds a key press, keeps that
 * press and leaves what follows; read() then hands over the kept press, or waits for one. The
 * table covers what counts as a key and how much stays queued, and the fixture tests cover
 * sequences of calls on one KeyInput. Because the kept press and a half-typed Alt code live in
 * KeyInput, each test starts with a new one.
 */
#include "conlib/key_input.hpp"

#include <gtest/gtest.h>

#include <string>

#include "key_script.hpp"
#include "memory_console.hpp"
#include "printers.hpp"

namespace {

using testing_support::MemoryConsole;
using testing_support::PrintTo;
using testing_support::operator+;
namespace keys = testing_support;
namespace ck = conlib::control_key;
namespace vk = conlib::vk;

// A key with the enhanced flag and no character. Under Alt its scan code still stands for a keypad
// digit: 0x4B is 4 and 0x4D is 6, so left then right composes code 46.
keys::Events grey(std::uint16_t virtual_key, std::uint16_t scan_code)
{
    return keys::tap(virtual_key, 0, ck::enhanced, scan_code);
}

struct KeyTestCase {
    const char* name;
    keys::Events events;
    bool waiting;
    // Counted after one key_waiting() call, when the found press has already left the queue.
    // Typing "ab" queues four events; the press of a is taken, so 3 stay.
    std::size_t left_in_queue;
};

// Alt codes finish only when Alt is released, and count modulo 256: 321 gives 65, a key, while 256
// gives 0, which is no key. The digits leave the queue even when the answer is still false, so an
// unfinished code shows as false with 0 left. Any other key ends the search at once, as X does in
// the last case, leaving its own release and that of Alt.
const KeyTestCase kKeyTestCases[] = {
    {"empty_queue", {}, false, 0},
    {"key_press_held_release_stays", keys::typed("a"), true, 1},
    {"release_alone", {keys::up('A', 'a')}, false, 0},
    {"enter_release", {keys::up(vk::enter, 13, 0, 0x1C)}, false, 0},
    {"shift_alone", keys::lone(vk::shift), false, 0},
    {"ctrl_alone", keys::lone(vk::control), false, 0},
    {"alt_alone", keys::lone(vk::menu), false, 0},
    {"caps_lock_alone", keys::lone(vk::capital), false, 0},
    {"num_lock_alone", keys::lone(vk::num_lock), false, 0},
    {"scroll_lock_alone", keys::lone(vk::scroll), false, 0},
    {"left_and_right_modifier_codes",
     keys::tap(vk::left_shift) + keys::tap(vk::right_shift) + keys::tap(vk::left_control) +
         keys::tap(vk::right_control) + keys::tap(vk::left_menu) + keys::tap(vk::right_menu),
     false, 0},
    {"non_key_events", {keys::non_key_event(), keys::non_key_event()}, false, 0},
    {"ignored_events_then_a_key",
     keys::Events{keys::non_key_event(), keys::up('X', 'x')} + keys::lone(vk::shift) + keys::typed("b"), true,
     1},
    {"stops_at_the_first_key", keys::typed("ab"), true, 3},
    {"shifted_key",
     {keys::down(vk::shift, 0, ck::shift, 0x2A), keys::down('A', 'A', ck::shift),
      keys::up('A', 'A', ck::shift), keys::up(vk::shift, 0, 0, 0x2A)},
     true,
     2},
    {"ctrl_letter", keys::ctrl('q'), true, 1},
    {"alt_letter", keys::with_alt(keys::tap('X', 'x')), true, 2},
    {"function_key", keys::tap(vk::f1, 0, 0, 0x3B), true, 1},
    {"navigation_key", keys::left(), true, 1},
    {"keypad_digit_without_alt", keys::tap(vk::numpad0 + 6, '6', ck::num_lock, 0x4D), true, 1},
    {"alt_keypad_code_at_alt_release", keys::alt_keypad("65"), true, 0},
    {"alt_keypad_code_before_alt_release", keys::without_last(keys::alt_keypad("65")), false, 0},
    {"alt_keypad_code_modulo_256", keys::alt_keypad("321"), true, 0},
    {"alt_keypad_zero", keys::alt_keypad("0"), false, 0},
    {"alt_keypad_256_is_zero", keys::alt_keypad("256"), false, 0},
    {"zero_code_keeps_composing", keys::alt_keypad("0") + keys::alt_keypad("65"), true, 0},
    {"grey_keys_compose_by_scan_code", keys::with_alt(grey(vk::left, 0x4B) + grey(vk::right, 0x4D)), true, 0},
    {"grey_keys_before_alt_release",
     keys::without_last(keys::with_alt(grey(vk::left, 0x4B) + grey(vk::right, 0x4D))), false, 0},
    {"keypad_with_num_lock_off_composes",
     keys::with_alt(keys::tap(vk::clear, 0, 0, 0x4C) + keys::tap(vk::home, 0, 0, 0x47)), true, 0},
    {"other_key_during_alt_code",
     keys::with_alt(keys::tap(vk::numpad0 + 6, 0, 0, 0x4D) + keys::tap('X', 'x')), true, 2},
};

class KeyTest : public testing::TestWithParam<KeyTestCase> {};

TEST_P(KeyTest, AnswerAndWhatStaysQueued)
{
    const KeyTestCase& c = GetParam();
    MemoryConsole console;
    conlib::KeyInput input(console);
    console.push(c.events);
    EXPECT_EQ(input.key_waiting(), c.waiting);
    // Must come after key_waiting(), which is what removes events from the queue.
    EXPECT_EQ(console.queued_events(), c.left_in_queue);
    EXPECT_EQ(console.waits(), 0);
}

INSTANTIATE_TEST_SUITE_P(KeyInput, KeyTest, testing::ValuesIn(kKeyTestCases), testing_support::case_name);

class KeyInputTest : public testing::Test {
protected:
    conlib::KeyPress read()
    {
        // A failed read is reported but does not stop the test, so the caller then gets this
        // default press.
        conlib::KeyPress press;
        EXPECT_EQ(input.read(press), 0);
        return press;
    }

    MemoryConsole console;
    // Declared after console, since members are built in that order and this one takes the
    // console.
    conlib::KeyInput input{console};
};

TEST_F(KeyInputTest, AHeldKeyAnswersAtOnceWithoutTouchingTheQueue)
{
    console.push(keys::typed("a"));
    ASSERT_TRUE(input.key_waiting());
    // The count is taken after the first call, which had to look at the queue. The two calls below
    // must add nothing to it.
    const int looks = console.calls(MemoryConsole::Operation::next_event);
    EXPECT_TRUE(input.key_waiting());
    EXPECT_TRUE(input.key_waiting());
    EXPECT_EQ(console.calls(MemoryConsole::Operation::next_event), looks);
    EXPECT_EQ(console.queued_events(), 1u);
}

TEST_F(KeyInputTest, TheHeldPressIsReadAndItsReleaseStaysQueued)
{
    console.push(keys::typed("a"));
    ASSERT_TRUE(input.key_waiting());
    EXPECT_EQ(read().event.character, 'a');
    std::optional<conlib::InputEvent> left;
    // Asks the console directly, past KeyInput, which would drop the release without showing it.
    ASSERT_EQ(console.next_event(left), 0);
    ASSERT_TRUE(left.has_value());
    EXPECT_FALSE(left->key.key_down);
    EXPECT_EQ(left->key.character, 'a');
}

TEST_F(KeyInputTest, EachRepeatRecordCountsOnce)
{
    const conlib::InputEvent press = keys::down('A', 'a');
    console.push({press, press, keys::up('A', 'a')});
    EXPECT_TRUE(input.key_waiting());
    (void)read();
    EXPECT_TRUE(input.key_waiting());
    (void)read();
    EXPECT_FALSE(input.key_waiting());
}

TEST_F(KeyInputTest, ARecordWithARepeatCountIsOneKeyPress)
{
    // One record with a count of 3 is handed over whole. Acting three times is left to the caller
    // of read(), who finds the count in the event.
    console.push({keys::repeated(keys::down('A', 'a'), 3), keys::up('A', 'a')});
    EXPECT_TRUE(input.key_waiting());
    EXPECT_EQ(read().event.repeat_count, 3);
    EXPECT_FALSE(input.key_waiting());
}

TEST_F(KeyInputTest, AnAltCodeIsReadAsItsByteNotAsTheConsolesCharacter)
{
    // A console puts the code's character in its own code page on the Alt release.
    console.push(keys::alt_keypad("130", 0xE9));
    // No key_waiting() call comes first, so read() has to compose the code by itself. The release
    // carries 0xE9, yet the typed number 130 must win.
    const conlib::KeyPress press = read();
    EXPECT_TRUE(press.composed);
    EXPECT_EQ(press.event.character, 130);
    EXPECT_EQ(console.queued_events(), 0u);
}

TEST_F(KeyInputTest, ReadingWaitsOnTheInputBetweenLooksAtAnEmptyQueue)
{
    keys::deliver_after_empty_looks(console, 3, keys::typed("z"));
    EXPECT_EQ(read().event.character, 'z');
    // One wait for each empty look: three looks find nothing, and the fourth finds z.
    EXPECT_EQ(console.waits(), 3);
}

TEST_F(KeyInputTest, TheKeyTestNeverWaits)
{
    keys::deliver_after_empty_looks(console, 1, keys::typed("z"));
    // This look finds the queue empty and sets off the delivery of z, so the answer is false now
    // and true on the next call.
    EXPECT_FALSE(input.key_waiting());
    EXPECT_EQ(console.waits(), 0);
    EXPECT_TRUE(input.key_waiting());
}

}  // namespace
