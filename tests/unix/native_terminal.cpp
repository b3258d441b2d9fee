/*
 * Drives the program on a pseudo-terminal for the tests and checks what it leaves behind. A test
 * makes a terminal from a launch, waits for the prompt before it types, sends keys and waits for
 * the exit. It can then compare the terminal's modes with those of an untouched pseudo-terminal
 * and search the transcript for unexpected control bytes. The kitty helpers only build strings of
 * key reports to send. Nothing here keeps state between calls.
 */
#include "native_terminal.hpp"

#include <gtest/gtest.h>

#include <pty.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace native {
namespace {

// 31 is 1+2+4+8+16, all five enhancement flags of the kitty keyboard protocol. A push with other
// flags is neither counted nor allowed.
constexpr std::string_view kPushFlags = "\x1b[>31u";
constexpr std::string_view kPopFlags = "\x1b[<u";
// Besides the push and the pop, these ask for the cursor position, the keyboard flags and the
// device attributes. None is the start of another, so their order does not matter to the search.
constexpr std::string_view kAllowedSequences[] = {"\x1b[6n", "\x1b[?u", "\x1b[c", kPushFlags, kPopFlags};

int count(std::string_view text, std::string_view part)
{
    int found = 0;
    // Resuming one byte on would count overlapping matches too, but the sequences counted here
    // have ESC only as their first byte and cannot overlap.
    for (auto at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) {
        ++found;
    }
    return found;
}

std::string escaped(std::string_view bytes)
{
    std::string text;
    for (const char c : bytes) {
        // Without the cast, a byte from 0x80 up could be negative where char is signed, and would
        // not print as two hex digits.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            text += c;
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", byte);
            text += hex;
        }
    }
    return text;
}

// The length of a relative cursor move (CSI digits A/B/C/D) at the start of `bytes`, or 0.
std::size_t relative_move_length(std::string_view bytes)
{
    if (!bytes.starts_with("\x1b[")) {
        return 0;
    }
    std::size_t end = 2;
    while (end < bytes.size() && bytes[end] >= '0' && bytes[end] <= '9') {
        ++end;
    }
    // A sequence cut off by the end of the text gives 0. The digits may be missing: `\x1b[C` gives
    // 3 and `\x1b[5D` gives 4.
    return end < bytes.size() && std::string_view("ABCD").find(bytes[end]) != std::string_view::npos ? end + 1
                                                                                                     : 0;
}

}  // namespace

e2e::Launch launch(TerminalKind kind, std::string_view wrapper)
{
    return e2e::program_under_test().at(kind).launch(wrapper);
}

bool wait_for_prompt(e2e::Terminal& terminal, int prompt_row)
{
    // The text alone is not enough: it can show before the cursor has reached the start of the row
    // below, where the name is typed.
    return terminal.wait_until(
        [prompt_row](const e2e::Terminal& t) {
            return t.row(prompt_row) == "Quel est votre nom ? :" &&
                   t.cursor() == e2e::CursorPosition{prompt_row + 1, 0};
        },
        kTimeout);
}

void type_and_edit_a_name(e2e::Terminal& terminal)
{
    ASSERT_TRUE(wait_for_prompt(terminal)) << terminal.dump();
    // Two steps left from the end of `Mario` put the cursor on the `i`, which `k` overwrites to
    // give `Marko`. Home then changes only the cursor, so the wait checks its position as well as
    // the row.
    terminal.send("Mario\x1b[D\x1b[Dk\x1b[H");
    ASSERT_TRUE(terminal.wait_until(
        [](const e2e::Terminal& t) {
            return t.row(4) == "Marko" && t.cursor() == e2e::CursorPosition{4, 0};
        },
        kTimeout))
        << terminal.dump();
    // End, then 0x7F as Backspace, removes the `o` before Enter, hence the greeting to `Mark`.
    terminal.send("\x1b[F\x7f\r");
    ASSERT_TRUE(terminal.wait_until(
        [](const e2e::Terminal& t) {
            return t.row(5) == "Bonjour, Mark !" && t.cursor() == e2e::CursorPosition{6, 0};
        },
        kTimeout))
        << terminal.dump();
}

void expect_keys_to_end_the_program(e2e::Terminal& terminal, std::string_view keys)
{
    terminal.send(keys);
    const auto status = terminal.wait_for_exit(kTimeout);
    // No status means the program was still running at the timeout. A fatal assertion returns from
    // this function only, so callers wrap the call in ASSERT_NO_FATAL_FAILURE to stop as well.
    ASSERT_TRUE(status) << terminal.dump();
    EXPECT_EQ(*status, (e2e::ExitStatus{true, 0}));
}

// The modes come from a new pseudo-terminal that no program has touched, so they are the system's
// own defaults and no table of expected flags is needed.
termios fresh_terminal_modes()
{
    int master = -1;
    int slave = -1;
    winsize size{24, 80, 0, 0};
    if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
        throw std::runtime_error("openpty failed");
    }
    termios modes{};
    tcgetattr(slave, &modes);
    close(slave);
    close(master);
    return modes;
}

termios modes_of(const e2e::Terminal& terminal)
{
    termios modes{};
    // On Linux the master side reports the modes of the slave, so they can still be read after the
    // program has ended.
    tcgetattr(terminal.master_fd(), &modes);
    return modes;
}

// Gives an empty string when the flags and control characters agree, and otherwise lists each
// change, as in `c_cc[4]: 4 became 1; `, so that a failed comparison with "" says what changed.
std::string differences(const termios& expected, const termios& actual)
{
    std::string text;
    const auto compare = [&text](const char* name, unsigned long want, unsigned long got) {
        if (want != got) {
            text += std::string(name) + ": " + std::to_string(want) + " became " + std::to_string(got) + "; ";
        }
    };
    compare("iflag", expected.c_iflag, actual.c_iflag);
    compare("oflag", expected.c_oflag, actual.c_oflag);
    compare("cflag", expected.c_cflag, actual.c_cflag);
    compare("lflag", expected.c_lflag, actual.c_lflag);
    for (std::size_t i = 0; i < NCCS; ++i) {
        compare(("c_cc[" + std::to_string(i) + "]").c_str(), expected.c_cc[i], actual.c_cc[i]);
    }
    return text;
}

int keyboard_flag_pushes(std::string_view transcript) { return count(transcript, kPushFlags); }
int keyboard_flag_pops(std::string_view transcript) { return count(transcript, kPopFlags); }

// Walks the transcript by the length of each accepted piece and reports the first place where
// nothing matches. A length of 0 stands for a refusal, so each step that goes on moves at least
// one byte.
std::string first_other_control(std::string_view transcript)
{
    std::size_t at = 0;
    while (at < transcript.size()) {
        const std::string_view rest = transcript.substr(at);
        const auto byte = static_cast<unsigned char>(rest[0]);
        std::size_t length = 0;
        // This must come before the printable test, which would accept 0xC2. U+0080 to U+009F are
        // C2 80 to C2 9F in UTF-8, while an é, C3 A9, passes below as two single bytes.
        if (byte == 0xC2 && rest.size() > 1 && static_cast<unsigned char>(rest[1]) < 0xA0) {
            length = 0;  // a C1 control in UTF-8
        } else if (byte == '\r' || byte == '\n' || byte == '\b' || (byte >= 0x20 && byte != 0x7F)) {
            length = 1;
        } else if (const std::size_t move = relative_move_length(rest); move != 0) {
            length = move;
        } else {
            for (const std::string_view allowed : kAllowedSequences) {
                if (rest.starts_with(allowed)) {
                    length = allowed.size();
                }
            }
        }
        if (length == 0) {
            return "at byte " + std::to_string(at) + ": " + escaped(rest.substr(0, 12));
        }
        at += length;
    }
    return "";
}

namespace kitty {

std::string press(unsigned code, unsigned modifiers)
{
    // Modifiers are sent as 1 plus their bits, so 1 means none and is left out: Ctrl+C, with 5, is
    // `\x1b[99;5u`. With no event type, the report counts as a press.
    return "\x1b[" + std::to_string(code) + (modifiers != 1 ? ";" + std::to_string(modifiers) : "") + "u";
}

std::string release(unsigned code, unsigned modifiers)
{
    // The event type, 3 for a release, is a sub-field of the modifiers, so these are written even
    // when they are 1: `\x1b[97;1:3u` for an `a`.
    return "\x1b[" + std::to_string(code) + ";" + std::to_string(modifiers) + ":3u";
}

std::string type(std::string_view text)
{
    std::string keys;
    for (const char c : text) {
        const bool capital = c >= 'A' && c <= 'Z';
        // The protocol names a key by its unshifted code, so `Z` goes out as 122 with modifiers 2,
        // between a press and a release of Shift.
        const auto code = static_cast<unsigned>(capital ? c - 'A' + 'a' : c);
        if (capital) {
            keys += press(left_shift, 2);
        }
        keys += press(code, capital ? 2 : 1) + release(code, capital ? 2 : 1);
        if (capital) {
            keys += release(left_shift);
        }
    }
    return keys;
}

std::string alt_keypad(unsigned code)
{
    constexpr unsigned alt = 3;
    std::string keys = press(left_alt, alt);
    // Goes through the decimal digits, so 233 types keypad 2, 3 and 3 while Alt is held, and 0
    // still types one digit. Alt's release comes last because it is what completes the code.
    for (const char digit : std::to_string(code)) {
        const unsigned key = keypad_0 + static_cast<unsigned>(digit - '0');
        keys += press(key, alt) + release(key, alt);
    }
    return keys + release(left_alt);
}

}  // namespace kitty
}  // namespace native
