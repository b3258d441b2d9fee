#include "platform/unix/input/key_decoder.hpp"

#include "conlib/glyphs.hpp"
#include "platform/unix/input/control_sequences.hpp"
#include "platform/unix/input/key_codes.hpp"

namespace platform::posix::input {
namespace {

constexpr std::uint8_t kEscape = 0x1B;
constexpr std::uint8_t kBell = 0x07;
constexpr std::uint8_t kDelete = 0x7F;
// Parameters past this many bytes are not held; the sequence is dropped at its final byte.
constexpr std::size_t kLongestParameters = 256;

bool is_control(std::uint8_t byte) { return byte < 0x20 || byte == kDelete; }
// Bytes that no escape sequence holds: they cut the one that is open.
bool cuts_sequences(std::uint8_t byte) { return is_control(byte) || byte >= 0x80; }
bool is_parameter(std::uint8_t byte) { return byte >= 0x30 && byte <= 0x3F; }
bool is_intermediate(std::uint8_t byte) { return byte >= 0x20 && byte <= 0x2F; }

// DCS, SOS, OSC, PM and APC: the strings that answers to queries come in.
bool opens_control_string(std::uint8_t byte)
{
    return byte == 'P' || byte == 'X' || byte == ']' || byte == '^' || byte == '_';
}

// The second byte of a UTF-8 character has a narrower range after some leads: no
// overlong forms, no surrogates, nothing past U+10FFFF.
std::uint8_t lowest_second_byte(std::uint8_t lead)
{
    return lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
}
std::uint8_t highest_second_byte(std::uint8_t lead)
{
    return lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
}

const conlib::KeyEvent kInvalidCharacter = key_for_text('?');

}  // namespace

KeyDecoder::KeyDecoder(InputCharset charset) : charset_(charset) {}

void KeyDecoder::feed(std::span<const std::uint8_t> bytes, Clock::time_point now, More more)
{
    if (bytes.empty()) {
        return;
    }
    if (holds_bytes()) {
        settle(now);  // what waited past the delay is taken as it stands first
    }
    last_byte_ = now;
    for (const std::uint8_t byte : bytes) {
        while (!take(byte)) {
        }
    }
    if (state_ == State::escape && more == More::none_waiting && !keys_are_reports_) {
        if (alt_) {
            emit_key(key_for_character(kEscape));  // Alt+Esc after ESC ESC
            state_ = State::ground;
        } else {
            split_ = true;  // Esc, or a key's sequence that a slow link cut here
            split_bytes_.clear();
        }
    }
}

void KeyDecoder::settle(Clock::time_point now)
{
    const auto due = settle_time();
    if (!due || now < *due) {
        return;
    }
    if (split_) {
        give_up_split_sequence();
        return;
    }
    switch (state_) {
    case State::ground: break;
    case State::escape:
        emit_key(key_for_character(kEscape));  // Alt+Esc after ESC ESC
        break;
    case State::control_sequence:
        if (parameters_.empty() && !has_intermediates_ && !unreadable_) {
            alt_ = true;
            emit_key(key_for_character('['));
        }
        break;
    case State::single_shift:
        alt_ = true;
        emit_key(key_for_character('O'));
        break;
    case State::control_string:
        // An introducer alone is Alt with its key (Alt+P, Alt+]). A string left open
        // is dropped: it held nothing, so what comes after the pause is read afresh.
        if (string_empty_) {
            alt_ = true;
            emit_key(key_for_character(string_introducer_));
        }
        break;
    case State::linux_function_key:
    case State::string_escape:  // most likely the first half of the string's ST
        break;
    case State::utf8: emit_key(kInvalidCharacter); break;
    }
    state_ = State::ground;
    alt_ = false;
}

std::optional<KeyDecoder::Clock::time_point> KeyDecoder::settle_time() const
{
    if (state_ == State::ground || awaits_a_report()) {
        return std::nullopt;
    }
    return last_byte_ + settle_delay;
}

bool KeyDecoder::awaits_a_report() const
{
    return keys_are_reports_ && state_ != State::ground && state_ != State::utf8;
}

std::optional<conlib::KeyEvent> KeyDecoder::key_alone(std::uint8_t byte) const
{
    if (byte == kEscape || byte >= 0x80 || state_ != State::ground || !decoded_.empty()) {
        return std::nullopt;
    }
    return key_for_character(byte);  // as take_character makes it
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

bool KeyDecoder::take(std::uint8_t byte)
{
    if (split_) {
        if (state_ == State::escape && byte != '[' && byte != 'O') {
            give_up_split_sequence();
            return false;  // Esc, then this byte as typed
        }
        if (!cuts_sequences(byte)) {
            split_bytes_ += static_cast<char>(byte);
        }
    }
    const bool taken = take_in_state(byte);
    if (split_ && split_bytes_.size() >= longest_split_sequence) {
        give_up_split_sequence();
    }
    return taken;
}

bool KeyDecoder::take_in_state(std::uint8_t byte)
{
    switch (state_) {
    case State::ground: take_character(byte); return true;
    case State::escape: take_after_escape(byte); return true;
    case State::control_sequence: return take_in_control_sequence(byte);
    case State::linux_function_key:
        if (cuts_sequences(byte)) {
            return cut();
        }
        finish(linux_console_meaning(static_cast<char>(byte)));
        return true;
    case State::single_shift:
        if (cuts_sequences(byte)) {
            return cut();
        }
        finish(single_shift_meaning(static_cast<char>(byte)));
        return true;
    case State::control_string: return take_in_control_string(byte);
    case State::string_escape:
        state_ = State::ground;
        if (byte == '\\') {
            return true;  // ST
        }
        // An escape sequence cut the string: its ESC is read afresh.
        state_ = State::escape;
        alt_ = false;
        return false;
    case State::utf8: return take_in_utf8(byte);
    }
    return true;
}

// One character: ASCII or a control byte, or text in the input character set. With
// alt_ set, the ESC before it made it Alt + that key.
void KeyDecoder::take_character(std::uint8_t byte)
{
    if (byte == kEscape) {
        state_ = State::escape;
        alt_ = false;
        return;
    }
    if (byte < 0x80) {
        emit_key(key_for_character(byte));
    } else if (!charset_.utf8) {
        const char32_t decoded = charset_.high_half[byte - 0x80u];
        emit_key(key_for_text(decoded != 0 ? conlib::encode_windows_1252(decoded) : '?'));
    } else if (byte >= 0xC2 && byte <= 0xF4) {
        state_ = State::utf8;
        utf8_lead_ = byte;
        utf8_length_ = byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
        utf8_taken_ = 1;
        code_point_ = byte & (0x7Fu >> utf8_length_);
    } else {
        emit_key(kInvalidCharacter);
    }
}

void KeyDecoder::take_after_escape(std::uint8_t byte)
{
    if (byte == '[') {
        state_ = State::control_sequence;
        parameters_.clear();
        has_intermediates_ = false;
        unreadable_ = false;
    } else if (byte == 'O') {
        state_ = State::single_shift;
    } else if (byte == kEscape && keys_are_reports_) {
        alt_ = false;  // the report the first ESC began never came
    } else if (byte == kEscape && !alt_) {
        alt_ = true;  // ESC ESC: Alt with what follows (ESC ESC [A is Alt+Up)
    } else if (byte == kEscape) {
        emit_key(key_for_character(kEscape));  // Alt+Esc; the third ESC starts afresh
        state_ = State::escape;
    } else if (opens_control_string(byte)) {
        // No terminal sends a string with Alt: an ESC before it was the Esc key.
        if (alt_) {
            alt_ = false;
            emit_key(key_for_character(kEscape));
        }
        state_ = State::control_string;
        string_introducer_ = byte;
        string_empty_ = true;
    } else {
        state_ = State::ground;
        alt_ = true;
        take_character(byte);  // a byte that opens no sequence: Alt + its key
    }
}

bool KeyDecoder::take_in_control_sequence(std::uint8_t byte)
{
    if (cuts_sequences(byte)) {
        return cut();
    }
    if (is_parameter(byte)) {
        if (has_intermediates_ || parameters_.size() == kLongestParameters) {
            unreadable_ = true;
        } else {
            parameters_ += static_cast<char>(byte);
        }
        return true;
    }
    if (is_intermediate(byte)) {
        has_intermediates_ = true;  // no key has them: dropped at the final byte
        return true;
    }
    if (byte == '[' && parameters_.empty() && !has_intermediates_) {
        state_ = State::linux_function_key;
        return true;
    }
    const bool readable = !has_intermediates_ && !unreadable_;
    finish(readable ? control_sequence_meaning(parameters_, static_cast<char>(byte), cursor_report_expected_)
                    : std::nullopt);
    return true;
}

// Nothing of a string is held or typed, however long it runs. Answers never hold a
// control byte, so one that comes (Enter, say) cut the string and is read afresh; so is
// an ESC that does not begin ST. Bytes from 0x80 up are part of the string (UTF-8 text
// in a title); their 8-bit ST and BEL forms are not taken as such, since UTF-8 and
// the single-byte character sets use those bytes for text.
bool KeyDecoder::take_in_control_string(std::uint8_t byte)
{
    if (byte == kEscape) {
        state_ = State::string_escape;
        return true;
    }
    if (byte == kBell && string_introducer_ == ']') {
        state_ = State::ground;  // xterm's end of an OSC
        return true;
    }
    if (is_control(byte)) {
        return cut();
    }
    string_empty_ = false;
    return true;
}

bool KeyDecoder::take_in_utf8(std::uint8_t byte)
{
    const bool second = utf8_taken_ == 1;
    const std::uint8_t lowest = second ? lowest_second_byte(utf8_lead_) : 0x80;
    const std::uint8_t highest = second ? highest_second_byte(utf8_lead_) : 0xBF;
    if (byte < lowest || byte > highest) {
        emit_key(kInvalidCharacter);
        state_ = State::ground;
        return false;  // the byte that broke it is read afresh
    }
    code_point_ = (code_point_ << 6) | (byte & 0x3Fu);
    if (++utf8_taken_ == utf8_length_) {
        emit_key(key_for_text(conlib::encode_windows_1252(code_point_)));
        state_ = State::ground;
    }
    return true;
}

bool KeyDecoder::cut()
{
    if (split_) {
        give_up_split_sequence();
    }
    state_ = State::ground;
    alt_ = false;
    return false;
}

void KeyDecoder::give_up_split_sequence()
{
    split_ = false;
    state_ = State::ground;
    alt_ = false;
    emit_key(key_for_character(kEscape));
    for (const char byte : split_bytes_) {
        emit_key(key_for_character(static_cast<std::uint8_t>(byte)));
    }
    split_bytes_.clear();
}

void KeyDecoder::emit_key(conlib::KeyEvent key)
{
    if (alt_) {
        key.control_keys |= conlib::control_key::left_alt;
        alt_ = false;
    }
    decoded_.push_back(key);
}

void KeyDecoder::finish(std::optional<Decoded> item)
{
    if (split_ && !item) {
        give_up_split_sequence();
        return;
    }
    split_ = false;
    split_bytes_.clear();
    state_ = State::ground;
    if (!item) {
        alt_ = false;
    } else if (const auto* key = std::get_if<conlib::KeyEvent>(&*item)) {
        emit_key(*key);
    } else {
        if (alt_) {
            alt_ = false;
            emit_key(key_for_character(kEscape));  // an answer never comes with Alt
        }
        decoded_.push_back(*item);
    }
}

}  // namespace platform::posix::input
