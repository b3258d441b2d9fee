/*
 * Plays a Windows console in memory, so that tests can drive console code and then look at the
 * result. The operations that return an error code first go through a shared counter, which
 * records the call and may inject a failure before anything changes. Output lands in one array of
 * cells; input comes from a queue that tests fill directly or through a hook run when it is empty.
 * The window is held twice, as reported to the program and as read by tests, and the two can
 * differ.
 */
#include "memory_console.hpp"

#include <stdexcept>

namespace testing_support {
namespace {

// What the Windows console answers for coordinates outside its buffer.
constexpr conlib::IoError kInvalidParameter = 87;

}  // namespace

MemoryConsole::MemoryConsole() : MemoryConsole(Setup{}) {}

MemoryConsole::MemoryConsole(Setup setup)
    : setup_(setup),
      reported_window_(setup.window),
      cells_(static_cast<std::size_t>(setup.buffer_width * setup.buffer_height),
             Cell{' ', setup.attribute, 0}),
      cursor_(setup.cursor),
      output_code_page_(setup.output_code_page)
{
}

// Failed calls are counted too, and the count runs from construction, not from the call to fail.
// With calls_before at 2, `made` is 0 and 1 for the first two calls, which pass, and 2 for the
// third, which fails like those after it.
conlib::IoError MemoryConsole::count(Operation operation)
{
    const int made = calls_[operation]++;
    const auto failure = failures_.find(operation);
    if (failure != failures_.end() && made >= failure->second.calls_before) {
        return failure->second.error;
    }
    return 0;
}

bool MemoryConsole::inside_buffer(conlib::Coord position) const
{
    return position.x >= 0 && position.y >= 0 && position.x < setup_.buffer_width &&
           position.y < setup_.buffer_height;
}

// Cells lie row by row: {5, 2} in a buffer 80 wide is 2 * 80 + 5 = 165. The index is not checked
// here, so callers test inside_buffer first.
Cell& MemoryConsole::at(conlib::Coord position)
{
    return cells_[static_cast<std::size_t>(position.y * setup_.buffer_width + position.x)];
}

const Cell& MemoryConsole::cell(conlib::Coord position) const
{
    if (!inside_buffer(position)) {
        throw std::out_of_range("cell outside the screen buffer");
    }
    return cells_[static_cast<std::size_t>(position.y * setup_.buffer_width + position.x)];
}

conlib::IoError MemoryConsole::get_cursor(conlib::Coord& position)
{
    if (const conlib::IoError error = count(Operation::get_cursor); error != 0) {
        return error;
    }
    position = cursor_;
    return 0;
}

conlib::IoError MemoryConsole::set_cursor(conlib::Coord position)
{
    if (const conlib::IoError error = count(Operation::set_cursor); error != 0) {
        return error;
    }
    if (!inside_buffer(position)) {
        return kInvalidParameter;
    }
    cursor_ = position;
    return 0;
}

// Like the console's cell writer: a run that passes the end of a buffer row goes on
// at the start of the next one, and stops at the end of the buffer.
conlib::IoError MemoryConsole::draw_cells(conlib::Coord position, std::span<const std::uint8_t> bytes,
                                          conlib::Attribute attribute)
{
    if (const conlib::IoError error = count(Operation::draw_cells); error != 0) {
        return error;
    }
    // Looked up once, for the row where the run starts, and before the bounds check, so an
    // injected error takes precedence over kInvalidParameter.
    if (const auto failure = row_failures_.find(position.y); failure != row_failures_.end()) {
        return failure->second;
    }
    if (!inside_buffer(position)) {
        return kInvalidParameter;
    }
    for (const std::uint8_t byte : bytes) {
        if (!inside_buffer(position)) {
            break;
        }
        // The code page is kept with the cell, so a later change of page does not alter what is
        // recorded for cells already drawn.
        at(position) = Cell{byte, attribute, output_code_page_};
        if (++position.x == setup_.buffer_width) {
            position = {0, position.y + 1};
        }
    }
    return 0;
}

conlib::IoError MemoryConsole::scroll_window_up(conlib::Attribute fill)
{
    if (const conlib::IoError error = count(Operation::scroll_window_up); error != 0) {
        return error;
    }
    const conlib::Rect area = reported_window_;
    // Goes from top to bottom so that each row is read before it is overwritten. With a window of
    // rows 0 to 24, row 0 takes row 1 and so on, and row 24 gets the fill.
    for (int y = area.top; y <= area.bottom; ++y) {
        for (int x = area.left; x <= area.right; ++x) {
            const conlib::Coord here{x, y};
            if (!inside_buffer(here)) {
                continue;
            }
            const conlib::Coord below{x, y + 1};
            at(here) =
                y < area.bottom && inside_buffer(below) ? at(below) : Cell{' ', fill, output_code_page_};
        }
    }
    return 0;
}

conlib::IoError MemoryConsole::next_event(std::optional<conlib::InputEvent>& event)
{
    if (const conlib::IoError error = count(Operation::next_event); error != 0) {
        return error;
    }
    if (queue_.empty() && on_empty_) {
        // The hook is taken out and cleared before it runs, so it runs once and may install a
        // successor; clearing it afterwards would wipe that successor out.
        auto action = std::move(on_empty_);
        on_empty_ = nullptr;
        action(*this);
    }
    // Tested again because the hook may have pushed events, and the first of them is then
    // delivered by this same call.
    if (queue_.empty()) {
        event.reset();
        return 0;
    }
    event = queue_.front();
    queue_.pop_front();
    return 0;
}

conlib::IoError MemoryConsole::get_output_code_page(unsigned& code_page)
{
    if (const conlib::IoError error = count(Operation::get_output_code_page); error != 0) {
        return error;
    }
    code_page = output_code_page_;
    return 0;
}

conlib::IoError MemoryConsole::set_output_code_page(unsigned code_page)
{
    if (const conlib::IoError error = count(Operation::set_output_code_page); error != 0) {
        return error;
    }
    output_code_page_ = code_page;
    return 0;
}

// Counts the call and returns at once, so a test never blocks here.
void MemoryConsole::wait_for_input() { ++waits_; }

void MemoryConsole::push(const conlib::InputEvent& event) { queue_.push_back(event); }

void MemoryConsole::push(const std::vector<conlib::InputEvent>& events)
{
    queue_.insert(queue_.end(), events.begin(), events.end());
}

void MemoryConsole::hold_key(const conlib::InputEvent& press, std::uint16_t repeats)
{
    if (!queue_.empty()) {
        conlib::InputEvent& last = queue_.back();
        // Only the last record may grow, which keeps the order of events. A queued press with
        // count 1, held for 3 more repeats, becomes one record with count 4. The character and
        // control keys are not compared, and the sum wraps past 65535.
        if (last.kind == conlib::InputEvent::Kind::key && last.key.key_down &&
            last.key.virtual_key == press.key.virtual_key) {
            last.key.repeat_count = static_cast<std::uint16_t>(last.key.repeat_count + repeats);
            return;
        }
    }
    conlib::InputEvent repeated = press;
    repeated.key.repeat_count = repeats;
    queue_.push_back(repeated);
}

void MemoryConsole::fill(std::uint8_t c)
{
    for (Cell& each : cells_) {
        each = Cell{c, setup_.attribute, 0};
    }
}

void MemoryConsole::paint(conlib::Rect area, std::uint8_t c, conlib::Attribute attribute)
{
    for (int y = area.top; y <= area.bottom; ++y) {
        for (int x = area.left; x <= area.right; ++x) {
            if (inside_buffer({x, y})) {
                at({x, y}) = Cell{c, attribute, 0};
            }
        }
    }
}

// Leaves reported_window_ alone, so window() and scrolling keep the old area while window_text
// reads the new one. startup_attribute() and fill use the new attribute.
void MemoryConsole::change_window_and_attribute(conlib::Rect window, conlib::Attribute attribute)
{
    setup_.window = window;
    setup_.attribute = attribute;
}

// Changes both copies of the window, unlike change_window_and_attribute. The buffer keeps its size
// and its cells.
void MemoryConsole::resize(conlib::Rect window, conlib::Coord cursor)
{
    setup_.window = window;
    reported_window_ = window;
    cursor_ = cursor;
}

void MemoryConsole::find_screen_again(conlib::Coord cursor)
{
    cursor_ = cursor;
    // Stays set until screen_found_again() reads it, which also clears it.
    found_again_ = true;
}

void MemoryConsole::fail_drawing_on_row(int y, conlib::IoError error) { row_failures_[y] = error; }

void MemoryConsole::fail(Operation operation, conlib::IoError error, int calls_before)
{
    failures_[operation] = Failure{error, calls_before};
}

void MemoryConsole::on_empty_queue(std::function<void(MemoryConsole&)> action)
{
    on_empty_ = std::move(action);
}

std::string MemoryConsole::row(int y) const
{
    std::string text;
    for (int x = 0; x < setup_.buffer_width; ++x) {
        text.push_back(static_cast<char>(cell({x, y}).character));
    }
    // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole text is
    // erased.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

std::string MemoryConsole::window_text() const
{
    std::string text;
    for (int y = setup_.window.top; y <= setup_.window.bottom; ++y) {
        std::string line;
        for (int x = setup_.window.left; x <= setup_.window.right; ++x) {
            line.push_back(static_cast<char>(cell({x, y}).character));
        }
        line.erase(line.find_last_not_of(' ') + 1);
        text += line + "\n";
    }
    return text;
}

// Does not go on to the next row: cell throws std::out_of_range once the run passes the right edge
// of the buffer.
std::string MemoryConsole::text_at(conlib::Coord position, int count) const
{
    std::string text;
    for (int i = 0; i < count; ++i) {
        text.push_back(static_cast<char>(cell({position.x + i, position.y}).character));
    }
    return text;
}

int MemoryConsole::calls(Operation operation) const
{
    const auto found = calls_.find(operation);
    return found == calls_.end() ? 0 : found->second;
}

// Each empty look uses up one hook, which installs the next with one look fewer. With `looks` at
// 2, the first two looks find nothing and leave hooks holding 1 and then 0; the third pushes the
// events and returns the first of them. `looks` must not be negative, as the count stops only at
// exactly 0.
void deliver_after_empty_looks(MemoryConsole& console, int looks, std::vector<conlib::InputEvent> events)
{
    console.on_empty_queue([looks, events = std::move(events)](MemoryConsole& again) {
        if (looks == 0) {
            again.push(events);
        } else {
            deliver_after_empty_looks(again, looks - 1, events);
        }
    });
}

}  // namespace testing_support
