#include "conlib/screen_output.hpp"

#include "conlib/control_bytes.hpp"

namespace conlib {
namespace {

// One push: the cursor it moves, the run of characters not yet drawn, and the first
// failure, which is reported while the rest of the push still goes on.
class Push {
public:
    Push(ConsoleDevice& device, Rect window, Attribute attribute, Coord cursor, PushKind kind)
        : device_(device), window_(window), attribute_(attribute), cursor_(cursor), kind_(kind)
    {
        // A cursor that something else left past the right edge or below the bottom
        // row is brought in as it would have been had the library moved it there.
        if (cursor_.x > window_.right) {
            wrap();
        }
        scroll_into_window();
    }

    void put(std::span<const std::uint8_t> bytes, std::size_t index)
    {
        // In an echo only backspace moves the cursor; the rest are typed characters.
        if (kind_ == PushKind::echo && bytes[index] != control_byte::backspace) {
            put_character(bytes, index);
            return;
        }
        switch (bytes[index]) {
        case control_byte::carriage_return:
            draw_run(bytes);
            cursor_.x = window_.left;
            break;
        case control_byte::line_feed:
            draw_run(bytes);
            ++cursor_.y;
            scroll_into_window();
            break;
        case control_byte::backspace:
            draw_run(bytes);
            if (cursor_.x > window_.left) {
                --cursor_.x;
            }
            break;
        case control_byte::bell:
            draw_run(bytes);  // the run drawn so far must not take the bell in
            break;
        default: put_character(bytes, index); break;
        }
    }

    [[nodiscard]] Coord cursor() const { return cursor_; }

    IoError finish(std::span<const std::uint8_t> bytes)
    {
        draw_run(bytes);
        keep(device_.set_cursor(cursor_));
        return first_error_;
    }

private:
    void put_character(std::span<const std::uint8_t> bytes, std::size_t index)
    {
        if (run_length_ == 0) {
            run_start_ = index;
            run_at_ = cursor_;
        }
        ++run_length_;
        ++cursor_.x;
        // The wrap comes right after the last column is written.
        if (cursor_.x > window_.right) {
            draw_run(bytes);
            wrap();
        }
    }

    void wrap()
    {
        cursor_.x = window_.left;
        ++cursor_.y;
        scroll_into_window();
    }

    void draw_run(std::span<const std::uint8_t> bytes)
    {
        if (run_length_ != 0) {
            keep(device_.draw_cells(run_at_, bytes.subspan(run_start_, run_length_), attribute_));
            run_length_ = 0;
        }
    }

    void scroll_into_window()
    {
        while (cursor_.y > window_.bottom) {
            keep(device_.scroll_window_up(attribute_));
            --cursor_.y;
        }
    }

    void keep(IoError error)
    {
        if (first_error_ == 0) {
            first_error_ = error;
        }
    }

    ConsoleDevice& device_;
    const Rect window_;
    const Attribute attribute_;
    Coord cursor_;
    const PushKind kind_;
    Coord run_at_{};
    std::size_t run_start_ = 0;
    std::size_t run_length_ = 0;
    IoError first_error_ = 0;
};

}  // namespace

ScreenOutput::ScreenOutput(ConsoleDevice& device)
    : device_(device), window_(device.window()), attribute_(device.startup_attribute())
{
}

IoError ScreenOutput::write(std::span<const std::uint8_t> bytes) { return push(bytes, PushKind::output); }

IoError ScreenOutput::echo(std::span<const std::uint8_t> bytes) { return push(bytes, PushKind::echo); }

IoError ScreenOutput::push(std::span<const std::uint8_t> bytes, PushKind kind)
{
    window_ = device_.window();
    Coord cursor;
    if (const IoError error = device_.get_cursor(cursor); error != 0) {
        return error;
    }
    Push push(device_, window_, attribute_, cursor, kind);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        push.put(bytes, i);
    }
    const IoError error = push.finish(bytes);
    cursor_ = push.cursor();
    return error;
}

IoError ScreenOutput::put_cursor_back()
{
    if (device_.window() != window_ || device_.screen_found_again()) {
        return push({}, PushKind::output);  // where the last push left it no longer exists
    }
    return device_.set_cursor(cursor_);
}

}  // namespace conlib
