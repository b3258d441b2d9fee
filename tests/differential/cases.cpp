/*
 * Builds one random but repeatable dialogue case from a seed, and renders keys and cases as
 * readable text. One generator, passed by reference, supplies every random choice: first the
 * screen, then the name entry and its closing Enter, then the presses of the final wait. Small
 * helpers each turn a few draws into one key, and weighted rolls choose between the helpers.
 * Because all of them advance the same state, adding, removing or reordering a draw changes what
 * follows it, so an old seed then stands for a different case.
 */
#include "cases.hpp"

#include <array>
#include <string_view>

namespace differential {
namespace {

using Kind = Key::Kind;

// splitmix64: small, and the same sequence wherever it runs.
class Draw {
public:
    explicit Draw(std::uint64_t seed) : state_(seed) {}

    std::uint64_t next()
    {
        // Unsigned 64-bit arithmetic wraps by definition, so overflow here is harmless and part of
        // the sequence. The state only ever moves by the constant; the mixing works on the copy
        // `z`.
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // From `low` to `high`, both included.
    int between(int low, int high)
    {
        // Needs `high` >= `low`: with `high` one below `low` the divisor would be zero. For 20 to
        // 26 the divisor is 7, the remainder 0 to 6, and the result 20 to 26. A range of one value
        // still uses up a draw.
        return low + static_cast<int>(next() % static_cast<std::uint64_t>(high - low + 1));
    }
    bool chance(int percent) { return between(1, 100) <= percent; }
    // Returns a reference into `choices`, so the array has to outlive the result; the callers pass
    // static tables. An empty array would give `between` an empty range.
    template <typename T, std::size_t N>
    const T& pick(const std::array<T, N>& choices)
    {
        return choices.at(static_cast<std::size_t>(between(0, static_cast<int>(N) - 1)));
    }

private:
    std::uint64_t state_;
};

Key key_of(Kind kind)
{
    Key key;
    key.kind = kind;
    return key;
}

Key character(std::uint32_t code)
{
    Key key = key_of(Kind::character);
    key.code = code;
    return key;
}

// Letters with and without Shift, digits, punctuation and the space.
Key plain_character(Draw& draw)
{
    static constexpr std::string_view kPlain =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .,;:!?-_'\"()/\\@#$%&*+=<>[]{}|~^`";
    return character(static_cast<unsigned char>(
        kPlain.at(static_cast<std::size_t>(draw.between(0, static_cast<int>(kPlain.size()) - 1)))));
}

// Windows-1252 letters and signs above 0x7F, both halves of the code page.
Key accented_character(Draw& draw)
{
    // These are Unicode code points, not code page bytes. Those above 0xFF, such as 0x20AC, have
    // their Windows-1252 bytes between 0x80 and 0x9F.
    static constexpr std::array<std::uint32_t, 16> kAccented{0xE9,  0xE8,  0xE0,   0xE7, 0xFC, 0xC9,
                                                             0xDF,  0xF1,  0xC0,   0xFF, 0xA3, 0x20AC,
                                                             0x153, 0x160, 0x2019, 0x178};
    return character(draw.pick(kAccented));
}

// Characters that Windows-1252 lacks.
Key foreign_character(Draw& draw)
{
    static constexpr std::array<std::uint32_t, 6> kForeign{0x100, 0x141, 0x151, 0x3A9, 0x436, 0x11F};
    return character(draw.pick(kForeign));
}

Key ctrl_letter(Draw& draw)
{
    // Ctrl+C is the interrupt on every console: it ends the run, so no case types it.
    static constexpr std::string_view kLetters = "abdefghijklmnopqrstuvwxyz";
    Key key = key_of(Kind::ctrl_letter);
    key.code = static_cast<unsigned char>(
        kLetters.at(static_cast<std::size_t>(draw.between(0, static_cast<int>(kLetters.size()) - 1))));
    return key;
}

Key alt_keypad(Draw& draw)
{
    // The codes are kept as text because a leading zero is a keystroke of its own: "0233" and
    // "233" are different entries. The random branch below never produces a leading zero.
    static constexpr std::array<std::string_view, 14> kCodes{
        "65", "0233", "321", "256", "13", "8", "27", "1", "9", "10", "26", "0", "00097", "999"};
    Key key = key_of(Kind::alt_keypad);
    if (draw.chance(40)) {
        key.digits = std::string(draw.pick(kCodes));
    } else {
        key.digits = std::to_string(draw.between(1, 300));
    }
    return key;
}

Key editing_key(Draw& draw)
{
    // Repeated entries act as weights: Left fills three of the ten slots, Backspace and Right two
    // each, the others one.
    static constexpr std::array<Kind, 10> kEditing{Kind::backspace, Kind::backspace, Kind::left,  Kind::left,
                                                   Kind::left,      Kind::right,     Kind::right, Kind::home,
                                                   Kind::end,       Kind::escape};
    Key key = key_of(draw.pick(kEditing));
    // Backspace and Esc keep both modifiers off and skip these two draws, which is why `describe`
    // can print them without a prefix.
    if (key.kind != Kind::backspace && key.kind != Kind::escape) {
        key.shift = draw.chance(25);
        key.ctrl = draw.chance(8);
    }
    return key;
}

Key idle_key(Draw& draw)
{
    static constexpr std::array<Kind, 7> kIdle{Kind::function, Kind::up,      Kind::down,     Kind::insert,
                                               Kind::del,      Kind::page_up, Kind::page_down};
    Key key = key_of(draw.pick(kIdle));
    if (key.kind == Kind::function) {
        key.code = static_cast<std::uint32_t>(draw.between(1, 12));
    }
    // Both modifiers are drawn independently, so one key in about a hundred has Shift and Ctrl
    // together.
    key.shift = draw.chance(10);
    key.ctrl = draw.chance(10);
    return key;
}

Key lone_modifier(Draw& draw)
{
    static constexpr std::array<Key::Modifier, 6> kModifiers{
        Key::Modifier::shift,     Key::Modifier::ctrl,     Key::Modifier::alt,
        Key::Modifier::caps_lock, Key::Modifier::num_lock, Key::Modifier::scroll_lock};
    Key key = key_of(Kind::lone_modifier);
    key.modifier = draw.pick(kModifiers);
    return key;
}

Key entry_key(Draw& draw)
{
    // The limits below are cumulative, so their order matters and each share is the difference
    // from the limit before: accented characters get 48 - 40 = 8 percent, editing keys 85 - 63 =
    // 22, and lone modifiers the last 7.
    const int roll = draw.between(1, 100);
    if (roll <= 40) {
        return plain_character(draw);
    }
    if (roll <= 48) {
        return accented_character(draw);
    }
    if (roll <= 51) {
        return foreign_character(draw);
    }
    if (roll <= 53) {
        Key tab = key_of(Kind::tab);
        tab.shift = draw.chance(30);
        return tab;
    }
    if (roll <= 58) {
        return ctrl_letter(draw);
    }
    if (roll <= 63) {
        return alt_keypad(draw);
    }
    if (roll <= 85) {
        return editing_key(draw);
    }
    if (roll <= 91) {
        return idle_key(draw);
    }
    if (roll <= 93) {
        return key_of(Kind::keypad_slash);
    }
    return lone_modifier(draw);
}

// The key that ends the final wait: one that every console can send.
Key final_key(Draw& draw)
{
    const int roll = draw.between(1, 100);
    if (roll <= 60) {
        return character(static_cast<std::uint32_t>('a' + draw.between(0, 25)));
    }
    if (roll <= 70) {
        return key_of(Kind::enter);
    }
    if (roll <= 80) {
        Key f = key_of(Kind::function);
        f.code = static_cast<std::uint32_t>(draw.between(1, 12));
        return f;
    }
    if (roll <= 90) {
        return key_of(draw.chance(50) ? Kind::up : Kind::down);
    }
    return character(static_cast<std::uint32_t>('0' + draw.between(0, 9)));
}

int gap(Draw& draw)
{
    // 55 percent of the gaps are zero, 35 percent are 1 to 20 ms, and the remaining 10 percent are
    // 21 to 200 ms.
    const int roll = draw.between(1, 100);
    if (roll <= 55) {
        return 0;
    }
    if (roll <= 90) {
        return draw.between(1, 20);
    }
    return draw.between(21, 200);
}

void make_screen(Draw& draw, Case& c)
{
    static constexpr std::array<int, 8> kColumns{20, 21, 23, 26, 40, 64, 80, 100};
    c.columns = draw.chance(60) ? draw.pick(kColumns) : draw.between(20, 100);
    c.rows = draw.chance(70) ? draw.between(20, 26) : draw.between(27, 40);
    c.buffer_rows = draw.chance(60) ? c.rows : c.rows + draw.between(1, 30);
    // Keeps the whole window inside the buffer: with 25 rows in a buffer of 40, the top row is 0
    // to 15, and 15 + 25 is exactly 40. Equal heights leave 0 as the sole position and take no
    // draw.
    c.window_top = c.buffer_rows == c.rows ? 0 : draw.between(0, c.buffer_rows - c.rows);
    const int where = draw.between(1, 4);
    // Three choices in four pin the cursor to the top, middle or bottom row, for 25 rows 0, 12 or
    // 24; the fourth takes any row of the window.
    c.cursor_row = where == 1   ? 0
                   : where == 2 ? c.rows / 2
                   : where == 3 ? c.rows - 1
                                : draw.between(0, c.rows - 1);
    // Earlier output above the cursor, as a shell leaves it, and the cursor after a
    // prompt of its own now and then.
    for (int row = 0; row < c.cursor_row; ++row) {
        if (draw.chance(50)) {
            // The text may fill the row to its last column but never goes past it, and it contains
            // no spaces.
            const int length = draw.between(1, c.columns);
            std::string text;
            for (int i = 0; i < length; ++i) {
                text += static_cast<char>(draw.between(0x21, 0x7E));
            }
            c.screen.push_back({row, text});
        }
    }
    if (draw.chance(30)) {
        const std::string prompt = "C:\\>";
        c.screen.push_back({c.cursor_row, prompt});
        // The window has at least 20 columns, so the four-character prompt fits and the cursor
        // stands right after it, in column 4.
        c.cursor_column = static_cast<int>(prompt.size());
    }
}

}  // namespace

Case generate(std::uint64_t seed)
{
    Draw draw(seed);
    Case c;
    c.seed = seed;
    make_screen(draw, c);

    const int length = draw.chance(6) ? draw.between(250, 300) : draw.between(0, draw.chance(50) ? 8 : 40);
    // The other branch stops at 40, so the length alone identifies a long line. Such a line is
    // mostly plain characters, with no gaps and no held keys.
    const bool long_line = length >= 250;
    for (int i = 0; i < length; ++i) {
        // Braced initializers are evaluated left to right, so the key is drawn before its gap
        // whatever the compiler. Function arguments in parentheses would not promise that order.
        c.entry.push_back({long_line && draw.chance(90) ? plain_character(draw) : entry_key(draw),
                           long_line ? 0 : gap(draw)});
    }
    // Now and then a key is held down long enough to repeat.
    for (Press& press : c.entry) {
        // This pass runs before the closing Enter is appended, so it cannot affect that key. The
        // chance is tested last, so only keys that qualify use up a draw.
        const Kind kind = press.key.kind;
        if ((kind == Kind::character || kind == Kind::backspace || kind == Kind::left ||
             kind == Kind::right) &&
            !long_line && draw.chance(4)) {
            press.repeats = draw.between(2, 5);
        }
    }
    c.entry.push_back({key_of(draw.chance(80) ? Kind::enter : Kind::keypad_enter), gap(draw)});
    if (draw.chance(5)) {
        c.entry.back().repeats = draw.between(2, 3);  // a held Enter: its repeats end the wait
    }
    // The Enter is already in `entry`, so the range is never empty, even for an empty name. It
    // also counts: with three keys and the Enter, 4 means that the whole entry is typed ahead.
    c.typed_ahead = draw.chance(20) ? draw.between(1, static_cast<int>(c.entry.size())) : 0;

    const int idle = draw.between(0, 3);
    for (int i = 0; i < idle; ++i) {
        // The modifier is drawn even when the keypad code then replaces it.
        Key key = lone_modifier(draw);
        if (draw.chance(20)) {
            key = key_of(Kind::alt_keypad);
            key.digits = "256";  // a code of 0 composes nothing, and the wait goes on
        }
        c.wait.push_back({key, gap(draw)});
    }
    // Unlike the other gaps, this one is never zero: at least 20 ms pass before the key that ends
    // the wait.
    c.wait.push_back({final_key(draw), draw.between(20, 120)});
    return c;
}

std::string describe(const Key& key)
{
    std::string with;
    if (key.ctrl) {
        with += "Ctrl+";
    }
    if (key.shift) {
        with += "Shift+";
    }
    switch (key.kind) {
    case Kind::character: {
        char code[16];
        // Four digits are a minimum width: 'a' gives "U+0061 'a'", while 0xE9 gives just "U+00E9",
        // since only printable ASCII is also shown as itself.
        std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(key.code));
        std::string shown = code;
        if (key.code >= 0x20 && key.code < 0x7F) {
            shown += std::string(" '") + static_cast<char>(key.code) + "'";
        }
        return shown;
    }
    case Kind::ctrl_letter: return std::string("Ctrl+") + static_cast<char>(key.code);
    case Kind::enter: return "Enter";
    case Kind::keypad_enter: return "keypad Enter";
    case Kind::keypad_slash: return "keypad /";
    case Kind::tab: return with + "Tab";
    case Kind::backspace: return "Backspace";
    case Kind::escape: return "Esc";
    case Kind::left: return with + "Left";
    case Kind::right: return with + "Right";
    case Kind::home: return with + "Home";
    case Kind::end: return with + "End";
    case Kind::up: return with + "Up";
    case Kind::down: return with + "Down";
    case Kind::insert: return with + "Insert";
    case Kind::del: return with + "Delete";
    case Kind::page_up: return with + "PageUp";
    case Kind::page_down: return with + "PageDown";
    case Kind::function: return with + "F" + std::to_string(key.code);
    case Kind::alt_keypad: return "Alt+keypad " + key.digits;
    case Kind::lone_modifier: {
        // Indexed by the enumerator's value, so the names must stay in the order of
        // `Key::Modifier`.
        static constexpr std::array<std::string_view, 6> kNames{"Shift",    "Ctrl",    "Alt",
                                                                "CapsLock", "NumLock", "ScrollLock"};
        return "lone " + std::string(kNames.at(static_cast<std::size_t>(key.modifier)));
    }
    }
    // The switch handles every `Kind` and has no default, so this is reached only by a value
    // outside the enumeration.
    return "?";
}

std::string describe(const Case& c)
{
    std::string out = "case " + std::to_string(c.seed) + ": window " + std::to_string(c.columns) + "x" +
                      std::to_string(c.rows) + ", buffer of " + std::to_string(c.buffer_rows) +
                      " rows from row " + std::to_string(c.window_top) + ", cursor at column " +
                      std::to_string(c.cursor_column) + " of row " + std::to_string(c.cursor_row) + "\n";
    for (const ScreenLine& line : c.screen) {
        out += "  on row " + std::to_string(line.row) + ": \"" + line.text + "\"\n";
    }
    // `ahead` counts keys from the start of the list. With 2, the first two presses show no gap
    // and the marker follows the second; with 0, every nonzero gap is shown and no marker appears.
    // A new line starts at every eighth key.
    auto presses = [&out](const std::vector<Press>& list, std::string_view title, int ahead) {
        out += "  " + std::string(title) + ":";
        int i = 0;
        for (const Press& press : list) {
            out += (i % 8 == 0 ? "\n    " : ", ") + describe(press.key);
            if (press.repeats > 1) {
                out += " held for " + std::to_string(press.repeats) + " presses";
            }
            if (press.gap_ms != 0 && i >= ahead) {
                out += " (" + std::to_string(press.gap_ms) + " ms)";
            }
            if (i + 1 == ahead) {
                out += " [typed ahead until here]";
            }
            ++i;
        }
        out += "\n";
    };
    presses(c.entry, "entry", c.typed_ahead);
    presses(c.wait, "wait", 0);
    return out;
}

}  // namespace differential
