// The dialogue's rules written out once more, plainly and on their own, so that every
// console's run can be judged against them.
#include "reference.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <stdexcept>
#include <vector>

namespace reference {
namespace {

using differential::Case;
using differential::Key;
using differential::Press;

// Caps the name and the greeting separately. For the name it matters only with stream input, since
// a typed line stops at 254 characters.
constexpr std::size_t short_text_capacity = 255;
// With the CR LF that read_line adds, the longest line handed over is 256 bytes.
constexpr std::size_t line_entry_capacity = 254;

// Both the screen and the stream output walk this list and add a line end after each entry, so the
// empty third entry is a blank line.
constexpr std::array<std::string_view, 4> notice_and_prompt = {"Produit par :", "Le compilateur Tessaroline",
                                                               "", "Quel est votre nom ? :"};

constexpr unsigned char carriage_return = 13;
constexpr unsigned char line_feed = 10;
constexpr unsigned char backspace = 8;
constexpr unsigned char bell = 7;
// Typed at the line entry this byte is ignored; in a line already read it cuts the name.
constexpr unsigned char end_of_file = 26;

// Windows-1252 from 0x80 to 0x9F; 0 where the code page defines no character.
// clang-format off
constexpr std::array<char32_t, 32> windows_1252_high = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// What the console shows for the bytes 1 to 31 when they stand in a cell.
constexpr std::array<char32_t, 31> control_glyphs = {
    0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8,
    0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA,
    0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8, 0x2191,
    0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
// clang-format on

char32_t glyph_of(unsigned char byte)
{
    if (byte == 0)
        return U' ';
    // The table starts at byte 1, hence the shift by one: byte 9 reads index 8, U+25CB.
    if (byte < 0x20)
        return control_glyphs[byte - 1u];
    if (byte == 0x7F)
        return U'\u2302';
    if (byte >= 0x80 && byte <= 0x9F) {
        // Byte 0x81 reads index 1, which holds 0, and so shows as U+FFFD.
        const char32_t c = windows_1252_high[byte - 0x80u];
        return c == 0 ? U'\uFFFD' : c;
    }
    // The bytes left, 0x20 to 0x7E and 0xA0 to 0xFF, have the same numbers in Unicode.
    return byte;
}

// Stops at three bytes, enough for glyph_of, whose results all lie below U+10000. U+00E9 becomes
// C3 A9, and U+20AC becomes E2 82 AC.
void append_utf8(std::string& out, char32_t c)
{
    auto put = [&out](char32_t bits) { out.push_back(static_cast<char>(bits)); };
    if (c < 0x80) {
        put(c);
    } else if (c < 0x800) {
        put(0xC0 | (c >> 6));
        put(0x80 | (c & 0x3F));
    } else {
        put(0xE0 | (c >> 12));
        put(0x80 | ((c >> 6) & 0x3F));
        put(0x80 | (c & 0x3F));
    }
}

// The console's buffer with its window, and the cursor in window coordinates.
class Screen {
public:
    explicit Screen(const Case& c)
        : cells_(to_size(c.buffer_rows), std::string(to_size(c.columns), ' ')),
          top_(c.window_top),
          rows_(c.rows),
          columns_(c.columns),
          column_(c.cursor_column),
          row_(c.cursor_row)
    {
        // The last allowed top is buffer_rows - rows: a window of 5 rows in a buffer of 12 may
        // start at row 7 at the latest.
        if (c.columns < 1 || c.rows < 1 || c.buffer_rows < c.rows || c.window_top < 0 ||
            c.window_top > c.buffer_rows - c.rows)
            throw std::invalid_argument("the window does not lie inside its buffer");
        if (c.cursor_column < 0 || c.cursor_column >= c.columns || c.cursor_row < 0 || c.cursor_row >= c.rows)
            throw std::invalid_argument("the cursor does not start inside the window");
        // Rows count from the window's top. The text replaces as many cells as it has bytes, so
        // the row keeps its width and stays blank to the right.
        for (const auto& line : c.screen) {
            if (line.row < 0 || line.row >= c.rows || line.text.size() > to_size(c.columns))
                throw std::invalid_argument("a line of the starting screen does not fit the window");
            window_row(line.row).replace(0, line.text.size(), line.text);
        }
    }

    // A byte of output: CR, LF, backspace and bell act, every other byte is drawn.
    void write(unsigned char byte)
    {
        switch (byte) {
        case carriage_return: column_ = 0; break;
        case line_feed: move_down(); break;
        case backspace:
            if (column_ > 0)
                --column_;
            break;
        case bell: break;
        default: draw(byte);
        }
    }
    void write(std::string_view bytes)
    {
        for (const char byte : bytes)
            write(static_cast<unsigned char>(byte));
    }
    // Both bytes are needed, because a line feed moves down without changing the column.
    void end_line() { write("\r\n"); }

    // The byte in the cell under the cursor, whatever it is, and the cursor one right.
    void draw(unsigned char byte)
    {
        window_row(row_)[to_size(column_)] = static_cast<char>(byte);
        // The wrap happens as soon as the last column is filled, not at the next character. A text
        // exactly as wide as the window, followed by a line end, therefore leaves an empty row
        // below it.
        if (++column_ == columns_) {
            column_ = 0;
            move_down();
        }
    }

    std::vector<std::string> window_as_utf8() const
    {
        std::vector<std::string> shown;
        for (int row = 0; row < rows_; ++row) {
            std::string text;
            for (const char byte : cells_[to_size(top_ + row)])
                append_utf8(text, glyph_of(static_cast<unsigned char>(byte)));
            // On a blank row find_last_not_of gives npos, and npos + 1 is 0, so the whole row is
            // erased. A no-break space is not a plain space and stays.
            text.erase(text.find_last_not_of(' ') + 1);
            shown.push_back(text);
        }
        return shown;
    }

    differential::Cursor cursor() const { return {column_, row_}; }

private:
    static std::size_t to_size(int n) { return static_cast<std::size_t>(n); }
    std::string& window_row(int row) { return cells_[to_size(top_ + row)]; }

    // Below the window's bottom row, the window's rows move up one and the cursor with them.
    void move_down()
    {
        if (++row_ < rows_)
            return;
        // Only the window's rows are copied; buffer rows above and below it keep their content,
        // and top_ does not change.
        for (int row = 0; row + 1 < rows_; ++row)
            window_row(row) = window_row(row + 1);
        window_row(rows_ - 1).assign(to_size(columns_), ' ');
        --row_;
    }

    // The whole buffer, each row exactly columns_ bytes of Windows-1252 rather than UTF-8, so that
    // a column is also an index.
    std::vector<std::string> cells_;
    int top_, rows_, columns_;
    // Between calls, column_ stays in 0 to columns_ - 1 and row_ in 0 to rows_ - 1; draw and
    // move_down restore this before they return.
    int column_, row_;
};

// What a key gives the line entry: a byte, one of the editing moves, or nothing.
struct Effect {
    enum class Kind { nothing, byte, left, right, home, end };
    Kind kind = Kind::nothing;
    // Has a meaning only when kind is byte.
    unsigned char byte = 0;
};

Effect byte_effect(unsigned char byte) { return {Effect::Kind::byte, byte}; }

// The decimal value of the digits, modulo 256 (0 for none).
unsigned char alt_keypad_code(const std::string& digits)
{
    unsigned code = 0;
    for (const char digit : digits) {
        if (digit < '0' || digit > '9')
            throw std::invalid_argument("Alt + keypad digits hold a non-digit: " + digits);
        // Reducing at every digit keeps the number small however many digits there are: "321" runs
        // 3, 32, 65, and "1000" ends at 232.
        code = (code * 10 + static_cast<unsigned>(digit - '0')) % 256;
    }
    return static_cast<unsigned char>(code);
}

Effect effect_of(const Key& key)
{
    using Kind = Key::Kind;
    // Ctrl cancels a move, while Shift is not looked at, so Shift+Left still moves.
    auto move = [&key](Effect::Kind kind) { return key.ctrl ? Effect{} : Effect{kind}; };
    switch (key.kind) {
    case Kind::character: return byte_effect(byte_of_character(key.code));
    case Kind::ctrl_letter:
        if (key.code < 'a' || key.code > 'z')
            throw std::invalid_argument("Ctrl + a key that is not a letter from a to z");
        return byte_effect(static_cast<unsigned char>(key.code - 'a' + 1));
    case Kind::enter:
    case Kind::keypad_enter: return byte_effect(carriage_return);
    case Kind::keypad_slash: return byte_effect('/');
    case Kind::tab: return key.shift ? Effect{} : byte_effect(9);
    case Kind::backspace: return byte_effect(backspace);
    case Kind::escape: return byte_effect(27);
    case Kind::left: return move(Effect::Kind::left);
    case Kind::right: return move(Effect::Kind::right);
    case Kind::home: return move(Effect::Kind::home);
    case Kind::end: return move(Effect::Kind::end);
    case Kind::alt_keypad: {
        const unsigned char code = alt_keypad_code(key.digits);
        // A composed 0 is no input at all: "256", "0" and no digits give nothing.
        return code == 0 ? Effect{} : byte_effect(code);
    }
    case Kind::up:
    case Kind::down:
    case Kind::insert:
    case Kind::del:
    case Kind::page_up:
    case Kind::page_down:
    case Kind::function:
    case Kind::lone_modifier: break;
    }
    return {};
}

// Wider than effect_of: Up, Shift+Tab or Ctrl+Left give the line nothing but do end the wait. Only
// a modifier on its own and an Alt + keypad code of 0 are passed over.
bool ends_the_wait(const Key& key)
{
    if (key.kind == Key::Kind::lone_modifier)
        return false;
    if (key.kind == Key::Kind::alt_keypad)
        return alt_keypad_code(key.digits) != 0;
    return true;
}

// Takes presses from `next` on until one ends the line; gives the line as handed over,
// its typed characters followed by CR LF.
std::string read_line(Screen& screen, const std::vector<Press>& presses, std::size_t& next)
{
    std::string text;
    // Never exceeds text.size(), and equals it when the cursor is at the end of the line. Typing
    // overwrites at this index and never inserts.
    std::size_t position = 0;
    // Each character passed going forward is drawn again.
    auto pass_forward = [&] { screen.draw(static_cast<unsigned char>(text[position++])); };
    // Works only from the end of a non-empty line, and leaves `position` to the caller. At the
    // left edge the first backspace does nothing, so the space is drawn in the current row and the
    // row above keeps its character.
    auto rub_out_last = [&] {
        text.pop_back();
        screen.write("\b \b");
    };
    while (next < presses.size()) {
        const Effect effect = effect_of(presses[next++].key);
        switch (effect.kind) {
        case Effect::Kind::nothing: break;
        case Effect::Kind::left:
            if (position > 0) {
                // The position goes back even when the cursor cannot, as at the left edge after a
                // wrap; from then on the two no longer match.
                --position;
                screen.write(backspace);
            }
            break;
        case Effect::Kind::home:
            for (; position > 0; --position)
                screen.write(backspace);
            break;
        case Effect::Kind::right:
            if (position < text.size())
                pass_forward();
            break;
        case Effect::Kind::end:
            while (position < text.size())
                pass_forward();
            break;
        case Effect::Kind::byte:
            switch (effect.byte) {
            // The whole text is handed over, wherever the cursor stands in it. `next` is already
            // past this press, so the final wait goes on from the following one.
            case carriage_return: screen.end_line(); return text + "\r\n";
            case backspace:
            case 19:
                // Erasing works only at the end of the line; after a move to the left these bytes
                // do nothing.
                if (position == text.size() && !text.empty()) {
                    rub_out_last();
                    --position;
                }
                break;
            case 27:
            case 25:
                // The cursor has to reach the end first, since rub_out_last blanks the cell before
                // it.
                while (position < text.size())
                    pass_forward();
                while (!text.empty())
                    rub_out_last();
                position = 0;
                break;
            case end_of_file: break;
            default:
                // Position 254 is only reached at the end of a full line, so after a move to the
                // left a character can still be replaced.
                if (position == line_entry_capacity)
                    break;  // dropped, nothing shown
                if (position == text.size())
                    text.push_back(static_cast<char>(effect.byte));
                else
                    text[position] = static_cast<char>(effect.byte);
                // draw and not write: a tab, bell or line feed typed into the name takes a cell
                // and shows its glyph.
                screen.draw(effect.byte);
                ++position;
            }
        }
    }
    throw std::invalid_argument("the name's line never ends: no key of the case ends it");
}

// What reading a line keeps: the bytes before the first CR, LF or byte 26, at most 255.
std::string name_from_line(std::string_view line)
{
    const std::size_t end = line.find_first_of("\r\n\x1A");
    // Without an end byte, `end` is npos and the minimum falls to the length or the cap.
    return std::string(line.substr(0, std::min({end, line.size(), short_text_capacity})));
}

std::string greeting_for(const std::string& name)
{
    // The fixed text takes 11 bytes, so a name of 244 just fits. At 245 the "!" is lost, at 246
    // the space too, and a longer name is itself cut.
    return ("Bonjour, " + name + " !").substr(0, short_text_capacity);
}

}  // namespace

unsigned char byte_of_character(char32_t c)
{
    if ((c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xFF))
        return static_cast<unsigned char>(c);
    // Searches by character and answers with the slot: U+20AC stands at index 0 and gives 0x80.
    // The test against 0 keeps the character 0 from matching an undefined slot.
    for (std::size_t i = 0; i < windows_1252_high.size(); ++i)
        if (windows_1252_high[i] != 0 && windows_1252_high[i] == c)
            return static_cast<unsigned char>(0x80 + i);
    return '?';
}

Expected expected(const Case& c)
{
    Screen screen(c);
    for (const auto text : notice_and_prompt) {
        screen.write(text);
        screen.end_line();
    }

    // The entry and the wait are one stream of keys: what the line entry leaves, the wait gets.
    // A held key is as many presses as it repeats.
    std::vector<Press> presses;
    // A repeat count of 0 or 1 both give a single press.
    for (const auto* part : {&c.entry, &c.wait})
        for (const Press& press : *part)
            presses.insert(presses.end(), static_cast<std::size_t>(std::max(press.repeats, 1)), press);
    std::size_t entry_presses = 0;
    for (const Press& press : c.entry)
        entry_presses += static_cast<std::size_t>(std::max(press.repeats, 1));
    std::size_t next = 0;
    const std::string line = read_line(screen, presses, next);

    Expected result;
    result.name = name_from_line(line);
    result.greeting = greeting_for(result.name);
    // write and not draw: control bytes that were drawn while typed now act, so a bell in the name
    // takes no cell here.
    screen.write(result.greeting);
    screen.end_line();

    // Presses that do not end the wait are still taken, and count in both totals below.
    while (next < presses.size() && !ends_the_wait(presses[next].key))
        ++next;
    if (next == presses.size())
        throw std::invalid_argument("no key of the case ends the final wait");
    // For "Ana" and Enter, entry_presses is 4; if the first key of the wait ends it, next is 4 and
    // the result 1. A next of 3 or less would lie in the entry and give 0.
    result.wait_presses_used = next < entry_presses ? 0 : static_cast<int>(next - entry_presses + 1);
    result.presses_used = static_cast<int>(next + 1);

    result.outcome.window = screen.window_as_utf8();
    result.outcome.cursor = screen.cursor();
    result.outcome.status = 0;
    return result;
}

// The input is not echoed, so the greeting follows the prompt's line directly. Nothing here throws
// for a missing line end: empty input greets an empty name.
std::string expected_stream_output(std::string_view input)
{
    std::string output;
    for (const auto text : notice_and_prompt)
        output.append(text).append("\r\n");
    return output + greeting_for(name_from_line(input)) + "\r\n";
}

std::string shown_as(unsigned char byte)
{
    std::string out;
    append_utf8(out, glyph_of(byte));
    return out;
}

}  // namespace reference
