// The Windows console device against a real console: key records injected into this
// process's own input queue go through the console library's key input and line
// entry; what the device draws, scrolls and switches is read back from the console.
//
//   windows_console_checks --list          names every check, one a line
//   windows_console_checks --check NAME    runs that check alone
//   windows_console_checks                 runs the check that WINDOWS_CONSOLE_CHECK
//                                          names, or every check when it names none
//
// The test run starts one check per process, each in a console of its own
// (tests/windows/CMakeLists.txt); it names the check in the environment, since
// run_in_terminal passes the program no arguments. Prints the failed outcomes and
// ends with status 1 if there are any.
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "conlib/key_input.hpp"
#include "conlib/line_entry.hpp"
#include "conlib/screen_output.hpp"
#include "conlib/screen_session.hpp"
#include "console_probe.hpp"
#include "platform/platform.hpp"

namespace {

using checks::join;
using checks::key;
using checks::stroke;
using Bytes = std::vector<std::uint8_t>;

constexpr WORD kAltScan = 0x38;
constexpr WORD kEnterScan = 0x1C;
constexpr DWORD kNumLock = NUMLOCK_ON;
constexpr DWORD kLeftAlt = LEFT_ALT_PRESSED;

// The keypad positions by digit, as a PC keyboard's scan codes; the grey navigation
// keys share them.
constexpr std::array<WORD, 10> kKeypadScanCode = {0x52, 0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49};
// The keypad positions by digit; the grey navigation keys share them.
constexpr std::array<WORD, 10> kNavigationKey = {VK_INSERT, VK_END,   VK_DOWN, VK_NEXT, VK_LEFT,
                                                 VK_CLEAR,  VK_RIGHT, VK_HOME, VK_UP,   VK_PRIOR};

// How the digits reach the console: with NumLock on as VK_NUMPAD0 to VK_NUMPAD9, with it off as
// the navigation keys at the same positions, and grey as those navigation keys with ENHANCED_KEY
// set. The scan codes are the same in the three cases.
enum class Keypad { num_lock_on, num_lock_off, grey };

// Alt held, `digits` typed on the keypad, Alt released with `release_character` on its
// record, as the console composes it itself.
std::vector<INPUT_RECORD> alt_code(std::string_view digits, Keypad keypad, wchar_t release_character = 0)
{
    const DWORD locks = keypad == Keypad::num_lock_on ? kNumLock : 0;
    std::vector<INPUT_RECORD> records = {key(true, VK_MENU, kAltScan, 0, kLeftAlt | locks)};
    for (const char digit : digits) {
        const auto index = static_cast<std::size_t>(digit - '0');
        const WORD virtual_key =
            keypad == Keypad::num_lock_on ? static_cast<WORD>(VK_NUMPAD0 + index) : kNavigationKey[index];
        const DWORD enhanced = keypad == Keypad::grey ? ENHANCED_KEY : 0;
        const auto digit_stroke = stroke(virtual_key, kKeypadScanCode[index], 0, kLeftAlt | locks | enhanced);
        records.insert(records.end(), digit_stroke.begin(), digit_stroke.end());
    }
    records.push_back(key(false, VK_MENU, kAltScan, release_character, checks::kAltNumpadBit | locks));
    return records;
}

std::vector<INPUT_RECORD> enter() { return stroke(VK_RETURN, kEnterScan, L'\r'); }

std::vector<INPUT_RECORD> lone_modifiers()
{
    return join({stroke(VK_SHIFT, 0x2A, 0, SHIFT_PRESSED), stroke(VK_CONTROL, 0x1D, 0, LEFT_CTRL_PRESSED),
                 stroke(VK_MENU, kAltScan, 0, kLeftAlt), stroke(VK_CAPITAL, 0x3A),
                 stroke(VK_NUMLOCK, 0x45, 0, ENHANCED_KEY), stroke(VK_SCROLL, 0x46)});
}

// One check: its name on the command line and in the test's name, and what it does.
struct Check {
    std::string name;
    std::function<void(checks::Report&)> run;
};

void check_ansi_code_page(checks::Report& report)
{
    report.check(GetACP() == 1252, "the ANSI code page is 1252 (run in a UTF-8 or C locale)",
                 "it is " + std::to_string(GetACP()));
}

CONSOLE_SCREEN_BUFFER_INFO console_info()
{
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info);
    return info;
}

void check_window(checks::Report& report)
{
    const CONSOLE_SCREEN_BUFFER_INFO info = console_info();
    const conlib::Rect window{info.srWindow.Left, info.srWindow.Top, info.srWindow.Right,
                              info.srWindow.Bottom};
    report.check(platform::open_console_device()->window() == window,
                 "the window is the console's visible window");
}

void check_startup_attribute(checks::Report& report)
{
    const CONSOLE_SCREEN_BUFFER_INFO info = console_info();
    report.check(platform::open_console_device()->startup_attribute() == (info.wAttributes & 0xFF),
                 "the attribute is the console's");
}

void check_cursor_moves(checks::Report& report)
{
    const auto device = platform::open_console_device();
    device->set_cursor({5, 3});
    conlib::Coord at;
    device->get_cursor(at);
    report.check(at == conlib::Coord{5, 3} && checks::console_cursor() == at,
                 "the cursor moves and reads back");
}

void check_focus_event(checks::Report& report)
{
    checks::inject({checks::focus_event()});
    std::optional<conlib::InputEvent> event;
    platform::open_console_device()->next_event(event);
    report.check(event && event->kind == conlib::InputEvent::Kind::other,
                 "a focus event is an event of another kind");
}

void check_key_record_fields(checks::Report& report)
{
    checks::inject({key(true, VK_MENU, kAltScan, L'A', checks::kAltNumpadBit | kNumLock | kLeftAlt)});
    std::optional<conlib::InputEvent> event;
    platform::open_console_device()->next_event(event);
    report.check(event && event->kind == conlib::InputEvent::Kind::key &&
                     event->key.control_keys == (kNumLock | kLeftAlt) && event->key.character == 'A' &&
                     event->key.virtual_key == VK_MENU && event->key.scan_code == kAltScan,
                 "a key record keeps its fields, with the control keys masked");
}

void check_empty_queue(checks::Report& report)
{
    checks::inject({});
    std::optional<conlib::InputEvent> event;
    platform::open_console_device()->next_event(event);
    report.check(!event.has_value(), "an empty queue gives no event");
}

// The entry waits between its looks at an empty queue instead of looking again at
// once, which would keep a core busy all the while nothing is typed: each wait lasts
// its millisecond. A wait never ends early, so the real device passes however busy
// the machine is; a wait that does not wait (a 0 ms timeout) makes the 100 last a few
// milliseconds. A bound on the process's CPU time would say the same less surely:
// under Wine part of a busy loop's time is the Wine server's.
void check_wait_for_input_waits(checks::Report& report)
{
    constexpr int kWaits = 100;
    constexpr std::chrono::milliseconds kLeast{50};
    checks::inject({});
    const auto device = platform::open_console_device();
    const auto start = std::chrono::steady_clock::now();
    for (int wait = 0; wait < kWaits; ++wait) {
        device->wait_for_input();
    }
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    report.check(took >= kLeast, "100 waits for input at an empty queue wait 50 ms or more in all",
                 "they took " + std::to_string(took.count()) + " ms");
}

struct KeyTestCase {
    const char* name;
    const char* about;
    std::vector<INPUT_RECORD> records;
    bool waiting;
    DWORD left_in_queue;
};

void check_key_test(checks::Report& report, const KeyTestCase& test)
{
    checks::inject(test.records);
    bool waiting = false;
    {
        const auto device = platform::open_console_device();
        conlib::KeyInput keys(*device);
        waiting = keys.key_waiting();
    }
    const DWORD left = checks::events_waiting();
    report.check(waiting == test.waiting && left == test.left_in_queue, test.about,
                 std::string("answered ") + (waiting ? "yes" : "no") + " and left " + std::to_string(left) +
                     " events");
}

std::vector<KeyTestCase> key_test_cases()
{
    return {
        {"lone_modifiers", "lone modifier and lock keys are no key press", lone_modifiers(), false, 0},
        {"release", "a release is no key press", {key(false, VK_RETURN, kEnterScan, L'\r')}, false, 0},
        {"focus_event", "a focus event is no key press", {checks::focus_event()}, false, 0},
        {"alt_code_held", "Alt + keypad digits wait for the release of Alt",
         [] {
             auto records = alt_code("65", Keypad::num_lock_on);
             records.pop_back();
             return records;
         }(),
         false, 0},
        {"alt_code_released", "Alt + keypad digits, Alt released", alt_code("65", Keypad::num_lock_on, L'A'),
         true, 0},
        {"alt_code_zero", "Alt + keypad 0, Alt released, is no key press", alt_code("0", Keypad::num_lock_on),
         false, 0},
        {"press_taken", "a press is taken; its release stays", stroke('A', 0x1E, L'a'), true, 1},
    };
}

// A press that the key test found has left the queue before anything else happens:
// a process that ends now, by Ctrl+C or otherwise, leaves only its release queued.
void check_found_press_left_queue(checks::Report& report)
{
    checks::inject(stroke('A', 0x1E, L'a'));
    const auto device = platform::open_console_device();
    conlib::KeyInput keys(*device);
    const bool waiting = keys.key_waiting();
    // Counted with the device still open, where check_key_test counts after it has ended; a press
    // that left the queue just at the end would give 2 here.
    const DWORD left = checks::events_waiting();
    report.check(waiting && left == 1, "a press the key test found has already left the queue",
                 std::string("answered ") + (waiting ? "yes" : "no") + " and left " + std::to_string(left) +
                     " events while the console is open");
}

// The console host adds the repeats of a held key to its last queued record while
// that waits: every repeat is handed out once, whenever it arrived.
void check_held_key_repeats(checks::Report& report)
{
    const INPUT_RECORD press = key(true, 'A', 0x1E, L'a');
    checks::inject({press});
    const auto device = platform::open_console_device();
    std::optional<conlib::InputEvent> event;
    int repeats = 0;
    device->next_event(event);
    // The loop ends at the first look that gives no event; the limit of 8 stops it should the same
    // record be handed out again and again.
    for (int look = 0; event && look < 8; ++look) {
        repeats += event->key.repeat_count;
        if (look == 0) {
            // The 2 repeats arrive after the first hand-out. If the press is still queued,
            // hold_key merges them into a count of 3, of which 1 is already handled; if it is
            // gone, they form a record of their own. Either way the sum must be 3, where handing
            // out the merged record whole would give 1 + 3 = 4.
            checks::hold_key(press, 2);
        }
        device->next_event(event);
    }
    report.check(repeats == 3, "repeats added to a held key's record while it is handled are each handed out",
                 std::to_string(repeats) + " of 3 handed out");
}

// Another program that reads the same console takes records while the device reads:
// each record is handled once, by the device or by the other reader, and what neither
// read stays queued.
void check_second_reader(checks::Report& report)
{
    checks::inject({key(true, 'A', 0x1E, L'a'), key(true, 'B', 0x30, L'b'), key(true, 'C', 0x2E, L'c'),
                    key(true, 'D', 0x20, L'd')});
    std::wstring handled;
    const auto note = [&](const std::vector<INPUT_RECORD>& records) {
        for (const INPUT_RECORD& record : records) {
            handled.push_back(record.Event.KeyEvent.uChar.UnicodeChar);
        }
    };
    {
        const auto device = platform::open_console_device();
        std::optional<conlib::InputEvent> event;
        device->next_event(event);
        if (event) {
            handled.push_back(static_cast<wchar_t>(event->key.character));
        }
        // The other reader steps in between two reads of the open device. The device has had 'a',
        // so this should get 'b'; the device must then go on with 'c', not with a 'b' it remembers
        // from an earlier look.
        note(checks::take_records(1));
        device->next_event(event);
        if (event) {
            handled.push_back(static_cast<wchar_t>(event->key.character));
        }
    }
    note(checks::take_records(checks::events_waiting()));
    report.check(handled == L"abcd", "records taken by another reader are neither handled again nor lost",
                 "handled " + checks::printable(handled) + " (device, reader, device, then what was left)");
}

// Another program on the console moves the cursor: the device reads where it is, and
// a move to where the device last put it is made again.
void check_cursor_read_after_outside_move(checks::Report& report)
{
    const auto device = platform::open_console_device();
    device->set_cursor({5, 3});
    checks::move_cursor({40, 15});
    conlib::Coord at;
    device->get_cursor(at);
    report.check(at == conlib::Coord{40, 15},
                 "the cursor read is the console's, after another program moved it",
                 "read (" + std::to_string(at.x) + ", " + std::to_string(at.y) + ")");
}

void check_cursor_put_back_after_outside_move(checks::Report& report)
{
    const auto device = platform::open_console_device();
    device->set_cursor({5, 3});
    checks::move_cursor({40, 15});
    device->set_cursor({5, 3});
    const conlib::Coord now = checks::console_cursor();
    report.check(now == conlib::Coord{5, 3}, "the cursor is put back where it was last put",
                 "it is at (" + std::to_string(now.x) + ", " + std::to_string(now.y) + ")");
}

void check_typing_position_after_outside_move(checks::Report& report)
{
    const auto device = platform::open_console_device();
    conlib::ScreenOutput screen(*device);
    device->set_cursor({0, 4});
    screen.write(Bytes{'a', 'b'});
    checks::move_cursor({40, 15});
    screen.put_cursor_back();
    const conlib::Coord typing = checks::console_cursor();
    report.check(typing == conlib::Coord{2, 4},
                 "the typing position is found again after another program moved the cursor",
                 "it is at (" + std::to_string(typing.x) + ", " + std::to_string(typing.y) + ")");
}

void check_output_after_outside_move(checks::Report& report)
{
    const auto device = platform::open_console_device();
    conlib::ScreenOutput screen(*device);
    device->set_cursor({0, 4});
    screen.write(Bytes{'a', 'b'});
    checks::move_cursor({40, 15});
    screen.put_cursor_back();
    checks::move_cursor({40, 15});
    screen.write(Bytes{'c', 'd'});
    report.check(checks::read_cells({40, 15}, 2) == L"cd", "output goes on where the console's cursor stands",
                 "cells hold " + checks::printable(checks::read_cells({40, 15}, 2)));
}

struct LineCase {
    const char* name;
    const char* about;
    std::vector<INPUT_RECORD> records;  // Enter follows, in case they do not end the line
    Bytes line;
};

// Each case has a device of its own: a device takes the queue as it finds it, and
// the records it took leave the queue when it ends.
void check_line_entry(checks::Report& report, const LineCase& test)
{
    checks::inject(join({test.records, enter()}));
    const auto device = platform::open_console_device();
    device->set_cursor({0, 10});
    conlib::ScreenOutput screen(*device);
    conlib::KeyInput keys(*device);
    conlib::LineEntry entry(screen, keys);
    Bytes line;
    const conlib::IoError error = entry.read_line(line);
    report.check(error == 0 && line == test.line, test.about,
                 "read " + checks::printable(line) + ", expected " + checks::printable(test.line));
}

std::vector<LineCase> line_cases()
{
    return {
        {"alt_code_num_lock_on",
         "Alt + keypad digits (NumLock on); the release's own character is not typed again",
         alt_code("65", Keypad::num_lock_on, L'A'),
         {'A', '\r', '\n'}},
        {"alt_code_num_lock_off",
         "Alt + keypad digits with NumLock off",
         alt_code("233", Keypad::num_lock_off, L'\u00E9'),
         {0xE9, '\r', '\n'}},
        {"alt_code_grey_keys",
         "Alt + the grey navigation keys",
         alt_code("108", Keypad::grey, L'l'),
         {'l', '\r', '\n'}},
        {"alt_code_modulo_256",
         "Alt + keypad code taken modulo 256",
         alt_code("321", Keypad::num_lock_on),
         {'A', '\r', '\n'}},
        {"alt_code_zero",
         "Alt + keypad 0 gives nothing and composing goes on",
         join({alt_code("0", Keypad::num_lock_on), alt_code("66", Keypad::num_lock_on)}),
         {'B', '\r', '\n'}},
        {"alt_code_13",
         "Alt + keypad 13 ends the line",
         alt_code("13", Keypad::num_lock_on, L'\r'),
         {'\r', '\n'}},
        {"lone_modifiers",
         "lone modifier and lock keys type nothing",
         join({lone_modifiers(), stroke('X', 0x2D, L'x')}),
         {'x', '\r', '\n'}},
        {"e_acute", "U+00E9 typed becomes byte 0xE9", stroke(0, 0, L'\u00E9'), {0xE9, '\r', '\n'}},
        {"character_not_in_code_page",
         "a character the code page lacks is '?', with no look-alike",
         stroke(0, 0, L'\u0100'),
         {'?', '\r', '\n'}},
        {"surrogate_pair",
         "a surrogate pair gives one '?'",
         join({stroke(0, 0, static_cast<wchar_t>(0xD83D)), stroke(0, 0, static_cast<wchar_t>(0xDE00))}),
         {'?', '\r', '\n'}},
    };
}

// More records than one look at the queue takes: the line holds its first 254
// characters, and what follows the Enter stays queued once the device has ended.
void check_long_paste(checks::Report& report)
{
    std::vector<INPUT_RECORD> records;
    // 300 letters make 600 records, cycling through a to z so that a lost, doubled or swapped
    // character shows in the comparison. The scan code stays the same; the virtual key and the
    // character tell the letters apart.
    for (int i = 0; i < 300; ++i) {
        const auto letter = static_cast<wchar_t>(L'a' + i % 26);
        const auto letter_stroke = stroke(static_cast<WORD>('A' + i % 26), 0x1E, letter);
        records.insert(records.end(), letter_stroke.begin(), letter_stroke.end());
    }
    checks::inject(join({records, enter(), stroke('Z', 0x2C, L'z')}));
    Bytes line;
    conlib::IoError error = 0;
    {
        // This block ends the device before the queue is counted, since the check is about what a
        // finished device leaves behind.
        const auto device = platform::open_console_device();
        device->set_cursor({0, 10});
        conlib::ScreenOutput screen(*device);
        conlib::KeyInput keys(*device);
        conlib::LineEntry entry(screen, keys);
        error = entry.read_line(line);
    }
    Bytes expected;
    // The last character kept has index 253, and 253 % 26 is 19, so the text ends in 't'; the
    // other 46 letters must be gone from both the line and the queue. With CR and LF the expected
    // line has 256 bytes.
    for (int i = 0; i < 254; ++i) {
        expected.push_back(static_cast<std::uint8_t>('a' + i % 26));
    }
    expected.insert(expected.end(), {'\r', '\n'});
    const DWORD left = checks::events_waiting();
    report.check(error == 0 && line == expected && left == 3,
                 "a long paste: 254 characters taken, the Enter's release and the next key left",
                 "read " + std::to_string(line.size()) + " bytes, left " + std::to_string(left) + " events");
}

// Another program moves the cursor while the entry waits for a key: the key's echo
// still lands at the typing position.
void check_move_during_the_wait(checks::Report& report)
{
    checks::inject(stroke('A', 0x1E, L'a'));
    const auto device = platform::open_console_device();
    device->set_cursor({0, 12});
    conlib::ScreenOutput screen(*device);
    conlib::KeyInput keys(*device);
    conlib::LineEntry entry(screen, keys);
    const HANDLE later = CreateThread(
        nullptr, 0,
        [](void*) -> DWORD {
            Sleep(300);  // the entry has taken the first key and waits
            checks::move_cursor({60, 18});
            checks::inject(join({stroke('B', 0x30, L'b'), enter()}));
            return 0;
        },
        nullptr, 0, nullptr);
    Bytes line;
    const conlib::IoError error = entry.read_line(line);
    WaitForSingleObject(later, INFINITE);
    CloseHandle(later);
    report.check(error == 0 && line == Bytes{'a', 'b', '\r', '\n'} &&
                     checks::read_cells({0, 12}, 2) == L"ab" && checks::read_cells({60, 18}, 1) == L" ",
                 "a move by another program during the wait does not take the next key's echo",
                 "cells at the typing position hold " + checks::printable(checks::read_cells({0, 12}, 2)) +
                     ", at the moved cursor " + checks::printable(checks::read_cells({60, 18}, 1)));
}

// Control bytes, undefined positions of code page 1252 and plain letters, drawn in one
// call at (2, 16) with attribute 0x1E.
constexpr conlib::Coord kSampleAt{2, 16};
constexpr conlib::Attribute kSampleAttribute = 0x1E;
const Bytes kSampleBytes = {0x01, 0x07, 0x08, 0x09, 0x0A, 0x0D, 0x1B,
                            0x7F, 0x81, 0x9D, 0x80, 0xE9, 'A',  0x00};

void draw_sample_cells()
{
    platform::open_console_device()->draw_cells(kSampleAt, kSampleBytes, kSampleAttribute);
}

void check_cells_glyphs(checks::Report& report)
{
    const std::wstring shown = L"\u263A\u2022\u25D8\u25CB\u25D9\u266A\u2190\u2302\uFFFD\uFFFD\u20AC\u00E9A ";
    draw_sample_cells();
    const std::wstring cells = checks::read_cells(kSampleAt, shown.size());
    report.check(cells == shown, "control bytes and undefined positions are drawn as glyphs",
                 "cells hold " + checks::printable(cells));
}

void check_cells_attribute(checks::Report& report)
{
    draw_sample_cells();
    const std::vector<WORD> attributes = checks::read_attributes(kSampleAt, kSampleBytes.size());
    report.check(attributes == std::vector<WORD>(kSampleBytes.size(), kSampleAttribute),
                 "the cells take the attribute");
}

// Every row of the window holds its own letter; after the scroll each row holds the
// letter of the row below, and the bottom row is blank. One outcome per row.
void check_scroll(checks::Report& report)
{
    const auto device = platform::open_console_device();
    const conlib::Rect window = device->window();
    const auto width = static_cast<std::size_t>(window.right - window.left + 1);
    const auto letter_of = [&](int row) { return static_cast<wchar_t>(L'a' + (row - window.top) % 26); };
    for (int row = window.top; row <= window.bottom; ++row) {
        checks::write_cells({window.left, row}, std::wstring(width, letter_of(row)));
    }
    device->scroll_window_up(0x07);
    for (int row = window.top; row <= window.bottom; ++row) {
        const std::wstring expected(width, row < window.bottom ? letter_of(row + 1) : L' ');
        const std::wstring cells = checks::read_cells({window.left, row}, width);
        report.check(cells == expected,
                     "scrolling the window up moves each row up one (row " + std::to_string(row) + ")",
                     "row holds " + checks::printable(cells));
    }
}

// Output code pages that differ from both of this machine's defaults.
constexpr unsigned kStartingCodePage = 850;
constexpr unsigned kOtherCodePage = 1252;
constexpr unsigned kAnotherProgramsCodePage = 852;

std::string code_page_now() { return "it is " + std::to_string(GetConsoleOutputCP()); }

void check_code_page_after_session(checks::Report& report)
{
    SetConsoleOutputCP(kStartingCodePage);
    {
        conlib::ScreenSession session(platform::open_console_device());
        const std::string text = "code page\r\n";
        session.write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    }
    report.check(GetConsoleOutputCP() == kStartingCodePage, "a session leaves the output code page as found",
                 code_page_now());
}

void check_code_page_after_device(checks::Report& report)
{
    SetConsoleOutputCP(kStartingCodePage);
    {
        const auto device = platform::open_console_device();
        device->set_output_code_page(kOtherCodePage);
    }
    report.check(GetConsoleOutputCP() == kStartingCodePage,
                 "the device puts back the output code page it found when it ends", code_page_now());
}

// Global because a control handler receives nothing but the event type. It has to be set before
// note_ctrl_c is registered and stay open until that is removed.
HANDLE ctrl_c_seen = nullptr;

// Registered before the device's, so it runs after it; keeps this process alive.
BOOL WINAPI note_ctrl_c(DWORD control_type)
{
    // FALSE passes other events on to the next handler; TRUE for Ctrl+C stops the default handler,
    // which would end the process.
    if (control_type != CTRL_C_EVENT) {
        return FALSE;
    }
    SetEvent(ctrl_c_seen);
    return TRUE;
}

// Sends this console a Ctrl+C and waits until this process's own handler has seen it.
bool ctrl_c_arrived()
{
    GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
    return WaitForSingleObject(ctrl_c_seen, 20000) == WAIT_OBJECT_0;
}

void check_code_page_on_ctrl_c(checks::Report& report)
{
    SetConsoleOutputCP(kStartingCodePage);
    ctrl_c_seen = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(note_ctrl_c, TRUE);
    {
        const auto device = platform::open_console_device();
        device->set_output_code_page(kOtherCodePage);
        const bool seen = ctrl_c_arrived();
        report.check(seen && GetConsoleOutputCP() == kStartingCodePage,
                     "Ctrl+C puts the output code page back", seen ? code_page_now() : "no Ctrl+C arrived");
    }
    SetConsoleCtrlHandler(note_ctrl_c, FALSE);
    CloseHandle(ctrl_c_seen);
}

// Once the device has put the console's page back, a page another program sets is its
// own: neither a Ctrl+C nor the device's end puts anything over it.
void check_code_page_on_ctrl_c_once_put_back(checks::Report& report)
{
    SetConsoleOutputCP(kStartingCodePage);
    ctrl_c_seen = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(note_ctrl_c, TRUE);
    {
        const auto device = platform::open_console_device();
        device->set_output_code_page(kOtherCodePage);
        device->set_output_code_page(kStartingCodePage);
        SetConsoleOutputCP(kAnotherProgramsCodePage);
        const bool seen = ctrl_c_arrived();
        report.check(seen && GetConsoleOutputCP() == kAnotherProgramsCodePage,
                     "Ctrl+C after the switch was put back leaves another program's code page",
                     seen ? code_page_now() : "no Ctrl+C arrived");
    }
    SetConsoleCtrlHandler(note_ctrl_c, FALSE);
    CloseHandle(ctrl_c_seen);
}

void check_code_page_after_device_once_put_back(checks::Report& report)
{
    SetConsoleOutputCP(kStartingCodePage);
    {
        const auto device = platform::open_console_device();
        device->set_output_code_page(kOtherCodePage);
        device->set_output_code_page(kStartingCodePage);
        SetConsoleOutputCP(kAnotherProgramsCodePage);
    }
    report.check(GetConsoleOutputCP() == kAnotherProgramsCodePage,
                 "the device's end after the switch was put back leaves another program's code page",
                 code_page_now());
}

// Every check, by the name that tests/windows/CMakeLists.txt registers it under.
std::vector<Check> all_checks()
{
    std::vector<Check> all = {
        {"ansi_code_page", check_ansi_code_page},
        {"geometry.window", check_window},
        {"geometry.startup_attribute", check_startup_attribute},
        {"geometry.cursor_moves", check_cursor_moves},
        {"events.focus_event", check_focus_event},
        {"events.key_record_fields", check_key_record_fields},
        {"events.empty_queue", check_empty_queue},
        {"input_wait.waits_between_looks", check_wait_for_input_waits},
    };
    for (const KeyTestCase& test : key_test_cases()) {
        all.push_back({std::string("key_test.") + test.name,
                       [test](checks::Report& report) { check_key_test(report, test); }});
    }
    const std::vector<Check> more = {
        {"key_test.found_press_left_queue", check_found_press_left_queue},
        {"input.held_key_repeats", check_held_key_repeats},
        {"input.second_reader", check_second_reader},
        {"outside_cursor.read", check_cursor_read_after_outside_move},
        {"outside_cursor.put_back", check_cursor_put_back_after_outside_move},
        {"outside_cursor.typing_position", check_typing_position_after_outside_move},
        {"outside_cursor.output", check_output_after_outside_move},
    };
    all.insert(all.end(), more.begin(), more.end());
    for (const LineCase& test : line_cases()) {
        all.push_back({std::string("line_entry.") + test.name,
                       [test](checks::Report& report) { check_line_entry(report, test); }});
    }
    const std::vector<Check> last = {
        {"line_entry.long_paste", check_long_paste},
        {"line_entry.move_during_the_wait", check_move_during_the_wait},
        {"cells.glyphs", check_cells_glyphs},
        {"cells.attribute", check_cells_attribute},
        {"scroll.window_up", check_scroll},
        {"code_page.after_session", check_code_page_after_session},
        {"code_page.after_device", check_code_page_after_device},
        {"code_page.on_ctrl_c", check_code_page_on_ctrl_c},
        {"code_page.on_ctrl_c_once_put_back", check_code_page_on_ctrl_c_once_put_back},
        {"code_page.after_device_once_put_back", check_code_page_after_device_once_put_back},
    };
    all.insert(all.end(), last.begin(), last.end());
    return all;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<Check> all = all_checks();
    const std::string_view option = argc > 1 ? argv[1] : "";
    if (argc == 2 && option == "--list") {
        for (const Check& check : all) {
            std::printf("%s\n", check.name.c_str());
        }
        return 0;
    }
    std::string chosen;
    if (argc == 3 && option == "--check") {
        chosen = argv[2];
    } else if (argc == 1) {
        const char* named = std::getenv("WINDOWS_CONSOLE_CHECK");
        chosen = named != nullptr ? named : "";
    } else {
        std::fprintf(stderr, "usage: windows_console_checks [--list | --check NAME]\n");
        return 2;
    }

    checks::Report report;
    const UINT starting_code_page = GetConsoleOutputCP();
    bool found = false;
    for (const Check& check : all) {
        if (chosen.empty() || check.name == chosen) {
            found = true;
            check.run(report);
        }
    }
    if (!found) {
        report.check(false, "a check named " + chosen, "there is none: --list names them");
    }
    SetConsoleOutputCP(starting_code_page);
    return report.show() ? 0 : 1;
}
