/*
 * Turns raw terminal bytes into key events and query answers, holding back bytes that may still
 * grow into something longer. feed() appends to pending_ and runs decode(), which lets a Parser
 * take one item at a time from the front and queues the results for next(). The Parser keeps
 * nothing between runs: an undecided tail stays in pending_ and is parsed again from its start
 * when more bytes arrive. The caller must also watch settle_time() and call settle() once it has
 * passed, or a lone Esc stays held back until another byte comes.
 */
#include "platform/unix/key_decoder.hpp"

#include <string_view>

#include "conlib/glyphs.hpp"
#include "platform/unix/key_codes.hpp"

namespace platform::terminal {
namespace {

constexpr std::uint8_t kEscape = 0x1B;
// A sequence still open after this many bytes is skipped to its final byte.
constexpr std::size_t kLongestSequence = 256;
// The last Unicode code point, used as the mark past which a parameter takes no further digits.
constexpr unsigned kLargestParameter = 0x10FFFF;

// What one parse attempt yields. Bytes can be consumed without an item, which is how an unknown
// sequence disappears from the input.
struct Step {
    std::size_t consumed = 0;  // 0: more bytes are needed
    std::optional<Decoded> item;
};

Step need_more() { return {}; }
Step drop(std::size_t consumed) { return {consumed, std::nullopt}; }
Step key(std::size_t consumed, conlib::KeyEvent event) { return {consumed, event}; }

// The parameters of a control sequence: groups split by ";", values within a group by ":".
class Parameters {
public:
    // Starts with one group holding one unset value, so back() is valid even before the first
    // character. An omitted value stays unset rather than 0: "1;;5:3" gives {1}, {unset}, {5, 3}.
    explicit Parameters(std::string_view text)
    {
        groups_.emplace_back().emplace_back();
        for (const char c : text) {
            if (c == ';') {
                groups_.emplace_back().emplace_back();
            } else if (c == ':') {
                groups_.back().emplace_back();
            } else if (c >= '0' && c <= '9') {
                std::optional<unsigned>& value = groups_.back().back();
                const unsigned digit = static_cast<unsigned>(c - '0');
                // The test comes before the multiplication, so a value cannot exceed 0x10FFFF * 10
                // + 9 = 11141119 and does not wrap around, however many digits arrive.
                value = value.value_or(0) > kLargestParameter ? *value : value.value_or(0) * 10 + digit;
            }
        }
    }

    // A missing group, a missing value and an omitted one all come back unset, so callers need not
    // check the sizes first.
    [[nodiscard]] std::optional<unsigned> find(std::size_t group, std::size_t index) const
    {
        if (group < groups_.size() && index < groups_[group].size()) {
            return groups_[group][index];
        }
        return std::nullopt;
    }
    [[nodiscard]] unsigned get(std::size_t group, std::size_t index, unsigned fallback) const
    {
        return find(group, index).value_or(fallback);
    }
    [[nodiscard]] std::size_t group_count() const { return groups_.size(); }

private:
    std::vector<std::vector<std::optional<unsigned>>> groups_;
};

// Serves both `CSI ... final` and `ESC O final`; single_shift() leaves out Z.
std::optional<NamedKey> named_by_final(char final_byte)
{
    switch (final_byte) {
    case 'A': return NamedKey::up;
    case 'B': return NamedKey::down;
    case 'C': return NamedKey::right;
    case 'D': return NamedKey::left;
    case 'H': return NamedKey::home;
    case 'F': return NamedKey::end;
    case 'E': return NamedKey::clear;
    case 'P': return NamedKey::f1;
    case 'Q': return NamedKey::f2;
    case 'R': return NamedKey::f3;
    case 'S': return NamedKey::f4;
    case 'Z': return NamedKey::shift_tab;
    default: return std::nullopt;
    }
}

std::optional<NamedKey> named_by_number(unsigned number)
{
    switch (number) {
    case 1: case 7: return NamedKey::home;
    case 4: case 8: return NamedKey::end;
    case 2: return NamedKey::insert;
    case 3: return NamedKey::del;
    case 5: return NamedKey::page_up;
    case 6: return NamedKey::page_down;
    case 11: return NamedKey::f1;
    case 12: return NamedKey::f2;
    case 13: return NamedKey::f3;
    case 14: return NamedKey::f4;
    case 15: return NamedKey::f5;
    case 17: return NamedKey::f6;
    case 18: return NamedKey::f7;
    case 19: return NamedKey::f8;
    case 20: return NamedKey::f9;
    case 21: return NamedKey::f10;
    case 23: return NamedKey::f11;
    case 24: return NamedKey::f12;
    case 57427: return NamedKey::clear;  // the keypad's middle key
    default: return std::nullopt;
    }
}

// `modifiers:event` in the second group, as xterm and the kitty protocol send it.
std::optional<Decoded> named_key(NamedKey named, const Parameters& parameters)
{
    // The value sent is 1 plus the modifier bits, so an absent one counts as 1, no modifiers, and
    // 5 is 1 + 4, Ctrl.
    conlib::KeyEvent event = key_for_named(named, control_keys_for_modifiers(parameters.get(1, 0, 1)));
    // Event 3 is a release; 1 (press, the default) and 2 (repeat) both count as key down. `CSI
    // 1;5:3 A` is thus Ctrl+Up let go.
    event.key_down = parameters.get(1, 1, 1) != 3;
    return event;
}

KittyKey press(unsigned code, unsigned modifiers)
{
    KittyKey key;
    key.code = code;
    key.modifiers = modifiers;
    return key;
}

// A report that matches no key gives no item, yet its bytes still count as consumed.
std::optional<Decoded> kitty_key(const KittyKey& report)
{
    if (auto event = key_for_kitty(report)) {
        return *event;
    }
    return std::nullopt;
}

// Reads one item from the front of the bytes. With settled_ set it never asks for more and
// resolves an unfinished start with what is there. It refers to the decoder's character set, so it
// is made anew for each decode() run.
class Parser {
public:
    Parser(const InputCharset& charset, bool settled, bool cursor_report_expected)
        : charset_(charset), settled_(settled), cursor_report_expected_(cursor_report_expected)
    {
    }

    // Needs at least one byte, since the first one picks the path.
    Step parse(std::span<const std::uint8_t> bytes) const
    {
        return bytes[0] == kEscape ? escape(bytes, false) : character(bytes);
    }

private:
    // after_alt says that an Esc before this one was already taken as Alt, which limits the
    // recursion to one level. ESC ESC [ A takes 4 bytes and gives Alt+Up; ESC ESC ESC takes 2 as
    // Alt+Esc and leaves the third to start afresh.
    Step escape(std::span<const std::uint8_t> bytes, bool after_alt) const
    {
        conlib::KeyEvent escape_key = key_for_character(kEscape);
        if (bytes.size() == 1) {
            return settled_ ? key(1, escape_key) : need_more();
        }
        Step step;
        switch (bytes[1]) {
        case '[':
            step = control_sequence(bytes.subspan(2));
            // After the delay, ESC [ with nothing behind it is Alt+[, while an open sequence such
            // as ESC [ 1 ; is dropped whole so that its digits do not appear as typed text.
            if (step.consumed == 0 && settled_) {
                return bytes.size() == 2 ? with_alt(character(bytes.subspan(1)), 1) : drop(bytes.size());
            }
            // control_sequence() counts from behind ESC [, hence the 2 more; a 0 must stay 0 to go
            // on meaning that bytes are missing.
            return step.consumed == 0 ? step : Step{step.consumed + 2, step.item};
        case 'O':
            // Alt with a capital O sends these same two bytes, so a third byte or the delay has to
            // decide.
            if (bytes.size() == 2) {
                return settled_ ? with_alt(character(bytes.subspan(1)), 1) : need_more();
            }
            return {3, single_shift(static_cast<char>(bytes[2]))};
        case kEscape:
            if (after_alt) {
                return key(1, escape_key);
            }
            return with_alt(escape(bytes.subspan(1), true), 1);
        default:
            return with_alt(character(bytes.subspan(1)), 1);
        }
    }

    static Step with_alt(Step step, std::size_t prefix)
    {
        // Adding the prefix to 0 would consume the Esc and lose the Alt while the rest is still on
        // its way.
        if (step.consumed == 0) {
            return step;
        }
        if (step.item) {
            if (auto* event = std::get_if<conlib::KeyEvent>(&*step.item)) {
                event->control_keys |= conlib::control_key::left_alt;
            }
        }
        step.consumed += prefix;
        return step;
    }

    // One character: ASCII or a control byte, or text in the input character set.
    Step character(std::span<const std::uint8_t> bytes) const
    {
        const std::uint8_t lead = bytes[0];
        if (lead < 0x80) {
            return key(1, key_for_character(lead));
        }
        // A single-byte set needs no waiting: 0xE9 is looked up at index 0x69, and an entry of 0
        // becomes a question mark.
        if (!charset_.utf8) {
            const char32_t decoded = charset_.high_half[lead - 0x80u];
            return key(1, key_for_text(decoded != 0 ? conlib::encode_windows_1252(decoded) : '?'));
        }
        return utf8_character(bytes);
    }

    // Builds the code point six bits at a time: E2 82 AC goes from 2 to 0x82 to 0x20AC, the euro
    // sign. Malformed input gives one question mark for the bytes accepted so far, so E2 82 41
    // yields that mark and then A.
    Step utf8_character(std::span<const std::uint8_t> bytes) const
    {
        const std::uint8_t lead = bytes[0];
        const conlib::KeyEvent invalid = key_for_text('?');
        std::size_t length = 0;
        char32_t code_point = 0;
        // These limits hold for the second byte alone; later ones may be anything from 80 to BF.
        std::uint8_t lowest = 0x80;
        std::uint8_t highest = 0xBF;
        // C0 and C1 could begin only overlong forms, so they end up in the invalid case, as do
        // stray continuation bytes and F5 to FF.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            code_point = lead & 0x1Fu;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            code_point = lead & 0x0Fu;
            lowest = lead == 0xE0 ? 0xA0 : 0x80;   // no overlong forms
            highest = lead == 0xED ? 0x9F : 0xBF;  // no surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            code_point = lead & 0x07u;
            lowest = lead == 0xF0 ? 0x90 : 0x80;
            // F4 8F BF BF is 0x10FFFF; a higher second byte would go past the last code point.
            highest = lead == 0xF4 ? 0x8F : 0xBF;
        } else {
            return key(1, invalid);
        }
        for (std::size_t i = 1; i < length; ++i) {
            if (i == bytes.size()) {
                return settled_ ? key(i, invalid) : need_more();
            }
            const std::uint8_t next = bytes[i];
            if (next < (i == 1 ? lowest : 0x80) || next > (i == 1 ? highest : 0xBF)) {
                return key(i, invalid);  // the byte that broke it is read afresh
            }
            code_point = (code_point << 6) | (next & 0x3Fu);
        }
        return key(length, key_for_text(conlib::encode_windows_1252(code_point)));
    }

    // The bytes after ESC [, up to and including the final byte.
    Step control_sequence(std::span<const std::uint8_t> bytes) const
    {
        if (bytes.empty()) {
            return need_more();
        }
        if (bytes[0] == '[') {  // the Linux console's F1 to F5
            if (bytes.size() < 2) {
                return need_more();
            }
            const int index = bytes[1] - 'A';
            if (index < 0 || index > 4) {
                return drop(2);
            }
            // Relies on f1 to f5 being consecutive in NamedKey: A is index 0 and E is index 4.
            return key(2, key_for_named(static_cast<NamedKey>(static_cast<int>(NamedKey::f1) + index), 0));
        }
        std::size_t end = 0;
        while (end < bytes.size() && bytes[end] >= 0x30 && bytes[end] <= 0x3F) {
            ++end;
        }
        const std::size_t parameters_end = end;
        while (end < bytes.size() && bytes[end] >= 0x20 && bytes[end] <= 0x2F) {
            ++end;
        }
        if (end == bytes.size()) {
            return need_more();
        }
        const std::uint8_t final_byte = bytes[end];
        if (final_byte < 0x40 || final_byte > 0x7E) {
            return drop(end);  // cut short; the stray byte is read afresh
        }
        if (end != parameters_end) {
            return drop(end + 1);  // no sequence with intermediates is a key
        }
        const std::string_view text(reinterpret_cast<const char*>(bytes.data()), parameters_end);
        return {end + 1, interpret(text, static_cast<char>(final_byte))};
    }

    std::optional<Decoded> interpret(std::string_view text, char final_byte) const
    {
        // Among parameter bytes, those from "<" up are the private marks <, =, > and ?; digits,
        // ":" and ";" sort below them.
        const char prefix = !text.empty() && text[0] >= '<' ? text[0] : '\0';
        const Parameters parameters(prefix != '\0' ? text.substr(1) : text);
        if (prefix == '?') {
            if (final_byte == 'u') {
                return KeyboardFlagsReport{parameters.get(0, 0, 0)};
            }
            if (final_byte == 'c') {
                return DeviceAttributesReport{};
            }
            return std::nullopt;
        }
        if (prefix != '\0') {
            return std::nullopt;
        }
        switch (final_byte) {
        case 'u':
            // The values must follow the order of KittyKey's members. `CSI 97:65;2u` gives 97, 65,
            // modifiers 2, event 1 by default and no text; find() keeps an absent value distinct
            // from a number.
            return kitty_key(KittyKey{parameters.get(0, 0, 0), parameters.find(0, 1),
                                      parameters.get(1, 0, 1), parameters.get(1, 1, 1),
                                      parameters.find(2, 0)});
        case '~':
            return numbered(parameters);
        case 'R':
            // `CSI 1;5R` can be row 1, column 5 or Ctrl+F3, and nothing in the bytes tells which.
            // A plain `CSI R` has one group and stays F3 even while a report is awaited.
            if (parameters.group_count() == 2 && cursor_report_expected_) {
                return CursorReport{static_cast<int>(parameters.get(0, 0, 1)),
                                    static_cast<int>(parameters.get(1, 0, 1))};
            }
            // A first parameter such as the 24 in 24;80 marks a position report that is no longer
            // awaited; it must not turn into F3.
            if (parameters.get(0, 0, 1) != 1) {
                return std::nullopt;
            }
            break;
        default:
            break;
        }
        if (const auto named = named_by_final(final_byte)) {
            return named_key(*named, parameters);
        }
        return std::nullopt;
    }

    static std::optional<Decoded> numbered(const Parameters& parameters)
    {
        const unsigned number = parameters.get(0, 0, 0);
        // The layout is 27;modifiers;code, so `CSI 27;5;105~` is code 105 (i) with Ctrl.
        if (number == 27 && parameters.group_count() == 3) {  // xterm's modifyOtherKeys
            return kitty_key(press(parameters.get(2, 0, 0), parameters.get(1, 0, 1)));
        }
        if (const auto named = named_by_number(number)) {
            return named_key(*named, parameters);
        }
        return std::nullopt;  // bracketed-paste markers and keys unknown here
    }

    // The byte after ESC O: cursor keys, F1 to F4, and the keypad in application mode.
    static std::optional<Decoded> single_shift(char final_byte)
    {
        // A character's place here is its index into keypad_codes, so both must keep the same
        // order and length: p, at 0, gives 57399 and X, at 16, gives 57415.
        constexpr std::string_view keypad = "pqrstuvwxynojmkMX";
        constexpr unsigned keypad_codes[] = {57399, 57400, 57401, 57402, 57403, 57404,
                                             57405, 57406, 57407, 57408, 57409, 57410,
                                             57411, 57412, 57413, 57414, 57415};
        if (const std::size_t index = keypad.find(final_byte); index != std::string_view::npos) {
            return kitty_key(press(keypad_codes[index], 1 + 128));  // Num Lock is on
        }
        if (const auto named = named_by_final(final_byte); named && final_byte != 'Z') {
            return key_for_named(*named, 0);
        }
        return std::nullopt;
    }

    const InputCharset& charset_;
    bool settled_;
    bool cursor_report_expected_;
};

// Covers parameter and intermediate bytes together, as their order does not matter while skipping.
bool is_sequence_byte(std::uint8_t byte) { return byte >= 0x20 && byte <= 0x3F; }
bool is_final_byte(std::uint8_t byte) { return byte >= 0x40 && byte <= 0x7E; }

}  // namespace

KeyDecoder::KeyDecoder(InputCharset charset) : charset_(charset) {}

void KeyDecoder::feed(std::span<const std::uint8_t> bytes, Clock::time_point now)
{
    // An empty read must not touch last_byte_, which would prolong the wait for bytes already
    // held.
    if (bytes.empty()) {
        return;
    }
    pending_.insert(pending_.end(), bytes.begin(), bytes.end());
    last_byte_ = now;
    decode(false);
}

void KeyDecoder::settle(Clock::time_point now)
{
    if (const auto due = settle_time(); due && now >= *due) {
        // If the flag stayed on after the rest failed to come, the next letter typed would be
        // swallowed as the final byte.
        discarding_sequence_ = false;
        decode(true);
    }
}

// Counted from the latest byte, so each feed() that brings bytes moves it. It is also set while a
// sequence is being skipped and pending_ is empty, so that settle() gets to end the skipping.
std::optional<KeyDecoder::Clock::time_point> KeyDecoder::settle_time() const
{
    if (pending_.empty() && !discarding_sequence_) {
        return std::nullopt;
    }
    return last_byte_ + settle_delay;
}

std::optional<Decoded> KeyDecoder::next()
{
    if (decoded_.empty()) {
        return std::nullopt;
    }
    Decoded item = decoded_.front();
    decoded_.pop_front();
    return item;
}

void KeyDecoder::decode(bool settled)
{
    // The parser copies the report flag here, so the caller must set it before feeding the answer.
    const Parser parser(charset_, settled, cursor_report_expected_);
    std::size_t position = 0;
    while (position < pending_.size()) {
        // The final byte is skipped too and ends the skipping. A byte outside both ranges, such as
        // ESC, ends it at once and is parsed as new input.
        if (discarding_sequence_) {
            const std::uint8_t byte = pending_[position];
            if (is_sequence_byte(byte) || is_final_byte(byte)) {
                ++position;
                discarding_sequence_ = !is_final_byte(byte);
                continue;
            }
            discarding_sequence_ = false;
        }
        const std::span<const std::uint8_t> rest = std::span(pending_).subspan(position);
        Step step = parser.parse(rest);
        if (step.consumed == 0) {
            // Checked after parsing, so a longer sequence that arrives complete is still decoded;
            // the limit keeps pending_ from growing while a final byte fails to come.
            if (rest.size() > kLongestSequence) {
                discarding_sequence_ = true;
                position = pending_.size();
            }
            break;
        }
        if (step.item) {
            decoded_.push_back(*step.item);
        }
        position += step.consumed;
    }
    // Done once, after the loop, because `rest` is a view into pending_.
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(position));
}

}  // namespace platform::terminal
