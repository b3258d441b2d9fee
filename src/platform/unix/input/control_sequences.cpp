/*
 * Turns the parameters and final byte of a terminal sequence into a key, a report or nothing.
 * Parameter text is first split into numbered groups; the prefix and final byte then choose how
 * the numbers are read. Keys are found by the form of the sequence and its code, then given their
 * modifiers. Nothing is kept between calls, so the caller has to say whether a cursor report is
 * expected.
 */
#include "platform/unix/input/control_sequences.hpp"

#include <vector>

#include "platform/unix/input/key_codes.hpp"
#include "platform/unix/input/key_sequences.hpp"

namespace platform::posix::input {
namespace {

constexpr unsigned kLargestParameter = 0x10FFFF;

// The parameters of a control sequence: groups split by ";", values within a group by ":".
class Parameters {
public:
    // Empty text still makes one group holding one empty value, and an omitted number stays empty
    // instead of becoming 0. "1;5:3" gives the groups {1} and {5, 3}.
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
                // Once past the limit a value takes no more digits, so a long run cannot overflow:
                // the largest it can reach is 1114111 * 10 + 9 = 11141119.
                value = value.value_or(0) > kLargestParameter ? *value : value.value_or(0) * 10 + digit;
            }
        }
    }

    // An omitted value and one beyond the end look the same to the caller: both are empty.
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

std::optional<Decoded> as_decoded(std::optional<conlib::KeyEvent> key)
{
    if (key) {
        return *key;
    }
    return std::nullopt;
}

// A legacy key with `modifiers:event` in the second group, as xterm and kitty send it.
std::optional<Decoded> legacy_key(Key key, const Parameters& parameters)
{
    auto event = key_for(key, control_keys_for_modifiers(parameters.get(1, 0, 1)));
    if (event) {
        // "1;5:3" has modifiers 5 and event 3, a release. Without the event the default of 1 makes
        // it a press.
        event->key_down = parameters.get(1, 1, 1) != 3;
    }
    return as_decoded(event);
}

std::optional<Decoded> numbered_key(const Parameters& parameters)
{
    const unsigned number = parameters.get(0, 0, 0);
    // Here the modifiers come before the code: "27;5;105" is code 105 with modifiers 5.
    if (number == 27 && parameters.group_count() == 3) {  // xterm's modifyOtherKeys
        KittyKey key;
        key.code = parameters.get(2, 0, 0);
        key.modifiers = parameters.get(1, 0, 1);
        return as_decoded(key_for_kitty(key));
    }
    if (const auto key = key_named_by(Form::csi_number, number)) {
        return legacy_key(*key, parameters);
    }
    return std::nullopt;  // bracketed-paste markers and keys unknown here
}

}  // namespace

std::optional<Decoded> control_sequence_meaning(std::string_view parameters, char final_byte,
                                                bool cursor_report_expected)
{
    // "<", "=", ">" and "?" open the parameters of private sequences: the terminal's answers.
    const char prefix = !parameters.empty() && parameters[0] >= '<' ? parameters[0] : '\0';
    const Parameters values(prefix != '\0' ? parameters.substr(1) : parameters);
    if (prefix == '?' && final_byte == 'u') {
        return KeyboardFlagsReport{values.get(0, 0, 0)};
    }
    if (prefix == '?' && final_byte == 'c') {
        return DeviceAttributesReport{};
    }
    // Leaving here keeps a private sequence that ends in "R" or "~" from being read as a key
    // below.
    if (prefix != '\0') {
        return std::nullopt;  // the secondary device attributes among them
    }
    switch (final_byte) {
    // In "97:65;2:1;65" the code is 97, its alternate 65, the modifiers 2, the event 1 and the
    // text 65. The alternate and the text stay empty when omitted, so neither is mistaken for
    // character 0.
    case 'u':
        return as_decoded(key_for_kitty(KittyKey{values.get(0, 0, 0), values.find(0, 1), values.get(1, 0, 1),
                                                 values.get(1, 1, 1), values.find(2, 0)}));
    case '~': return numbered_key(values);
    case 'R':
        // "1;5R" can be a report of row 1, column 5 or F3 with modifiers 5, and only the
        // expectation decides. A bare "R" has one group and row 1 by default, so it goes on to the
        // key lookup either way.
        if (values.group_count() == 2 && cursor_report_expected) {
            return CursorReport{static_cast<int>(values.get(0, 0, 1)), static_cast<int>(values.get(1, 0, 1))};
        }
        if (values.get(0, 0, 1) != 1) {
            return std::nullopt;  // a report that came too late; a modified F3 has row 1
        }
        break;
    default: break;
    }
    if (const auto key = key_named_by(Form::csi_letter, static_cast<unsigned char>(final_byte))) {
        return legacy_key(*key, values);
    }
    return std::nullopt;
}

std::optional<Decoded> single_shift_meaning(char final_byte)
{
    const auto key = key_named_by(Form::ss3, static_cast<unsigned char>(final_byte));
    if (!key) {
        return std::nullopt;
    }
    // The application keypad sends these for its keys while Num Lock is on.
    constexpr unsigned kNumLockOn = 1 + 128;
    // Modifiers arrive as 1 plus their bits, so 129 means Num Lock alone. Keys that are not keypad
    // characters get no control state.
    return as_decoded(key_for(*key, is_keypad_character(*key) ? control_keys_for_modifiers(kNumLockOn) : 0));
}

std::optional<Decoded> linux_console_meaning(char letter)
{
    if (const auto key = key_named_by(Form::linux_console, static_cast<unsigned char>(letter))) {
        return as_decoded(key_for(*key, 0));
    }
    return std::nullopt;
}

}  // namespace platform::posix::input
