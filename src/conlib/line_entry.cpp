#include "conlib/line_entry.hpp"

#include <algorithm>
#include <iterator>

#include "conlib/control_bytes.hpp"

namespace conlib {
namespace {

enum class Edit : std::uint8_t { none, type, enter, erase_last, erase_all, left, home, right, end };

struct Action {
    Edit edit = Edit::none;
    std::uint8_t byte = 0;
};

Action action_for_byte(std::uint8_t byte)
{
    switch (byte) {
    case 0:
    case control_byte::ctrl_z: return {};
    case control_byte::carriage_return: return {Edit::enter};
    case control_byte::backspace:
    case control_byte::ctrl_s: return {Edit::erase_last};
    case control_byte::escape:
    case control_byte::ctrl_y: return {Edit::erase_all};
    default: return {Edit::type, byte};
    }
}

// A key that produces no character: a few navigation keys edit, and the keys that
// are named by their byte are also known by their virtual-key code, since some
// consoles deliver them with no character. With Ctrl held none of them does anything.
Action action_for_key(const KeyEvent& key)
{
    if ((key.control_keys & control_key::any_ctrl) != 0) {
        return {};
    }
    switch (key.virtual_key) {
    case vk::enter: return {Edit::enter};
    case vk::back: return {Edit::erase_last};
    case vk::escape: return {Edit::erase_all};
    case vk::tab: return {Edit::type, control_byte::tab};
    case vk::left: return {Edit::left};
    case vk::home: return {Edit::home};
    case vk::right: return {Edit::right};
    case vk::end: return {Edit::end};
    default: return {};
    }
}

Action action_for(const KeyPress& press)
{
    const KeyEvent& key = press.event;
    if (press.composed) {
        return action_for_byte(key.character);
    }
    if ((key.control_keys & control_key::left_alt) != 0) {
        return {};  // left-Alt combinations type nothing (AltGr is the right Alt)
    }
    if (key.virtual_key == vk::divide) {
        return {Edit::type, '/'};
    }
    if (key.virtual_key == vk::tab && (key.control_keys & control_key::shift) != 0) {
        return {};
    }
    return key.character != 0 ? action_for_byte(key.character) : action_for_key(key);
}

// The text being typed, and what each edit shows on screen.
class Line {
public:
    void apply(Action action, std::vector<std::uint8_t>& echo)
    {
        switch (action.edit) {
        case Edit::none:
        case Edit::enter: break;  // the line entry ends the line itself
        case Edit::type: type(action.byte, echo); break;
        case Edit::erase_last: erase_last(echo); break;
        case Edit::erase_all:
            while (right(echo)) {
            }
            while (erase_last(echo)) {
            }
            break;
        case Edit::left: left(echo); break;
        case Edit::home:
            while (left(echo)) {
            }
            break;
        case Edit::right: right(echo); break;
        case Edit::end:
            while (right(echo)) {
            }
            break;
        }
    }

    [[nodiscard]] const std::vector<std::uint8_t>& text() const { return text_; }

private:
    // There is no insert mode: a character replaces what stands at the position.
    void type(std::uint8_t byte, std::vector<std::uint8_t>& echo)
    {
        if (position_ >= LineEntry::max_length) {
            return;
        }
        if (position_ < text_.size()) {
            text_[position_] = byte;
        } else {
            text_.push_back(byte);
        }
        ++position_;
        echo.push_back(byte);
    }

    // Only at the end of the text.
    bool erase_last(std::vector<std::uint8_t>& echo)
    {
        if (position_ != text_.size() || text_.empty()) {
            return false;
        }
        text_.pop_back();
        --position_;
        echo.insert(echo.end(), {control_byte::backspace, ' ', control_byte::backspace});
        return true;
    }

    bool left(std::vector<std::uint8_t>& echo)
    {
        if (position_ == 0) {
            return false;
        }
        --position_;
        echo.push_back(control_byte::backspace);
        return true;
    }

    // Moving forward writes the passed character again.
    bool right(std::vector<std::uint8_t>& echo)
    {
        if (position_ == text_.size()) {
            return false;
        }
        echo.push_back(text_[position_++]);
        return true;
    }

    std::vector<std::uint8_t> text_;
    std::size_t position_ = 0;
};

}  // namespace

LineEntry::LineEntry(ScreenOutput& screen, KeyInput& keys) : screen_(screen), keys_(keys) {}

IoError LineEntry::read_line(std::vector<std::uint8_t>& line)
{
    static constexpr std::uint8_t kLineEnd[] = {control_byte::carriage_return, control_byte::line_feed};
    Line typed;
    std::vector<std::uint8_t> echo;
    // Typing starts at the console cursor (an empty push finds it), where the push
    // leaves the visible cursor while the user thinks. Once a key has come, and before
    // it is handled, the cursor is put at the typing position: another program may have
    // moved it during the wait, and the key's echo belongs where the typing is.
    if (const IoError error = screen_.write({}); error != 0) {
        return error;
    }
    for (;;) {
        KeyPress press;
        if (const IoError error = keys_.read(press); error != 0) {
            return error;
        }
        if (const IoError error = screen_.put_cursor_back(); error != 0) {
            return error;
        }
        const Action action = action_for(press);
        if (action.edit == Edit::enter) {
            // A held Enter whose repeats the console merged into one record: the first
            // ends the line, the others are presses still waiting, for the key test.
            if (press.event.repeat_count > 1) {
                KeyPress rest = press;
                --rest.event.repeat_count;
                keys_.put_back(rest);
            }
            line = typed.text();
            line.insert(line.end(), std::begin(kLineEnd), std::end(kLineEnd));
            return screen_.write(kLineEnd);
        }
        echo.clear();
        const unsigned presses = std::max<unsigned>(1, press.event.repeat_count);
        for (unsigned i = 0; i < presses; ++i) {
            typed.apply(action, echo);
        }
        if (!echo.empty()) {
            if (const IoError error = screen_.echo(echo); error != 0) {
                return error;
            }
        }
    }
}

}  // namespace conlib
