// Any key records typed into the line entry, in a small window: no fault, a line of at
// most 254 characters ended by CR LF, the cursor inside the window, nothing drawn
// outside it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "conlib/screen_session.hpp"
#include "key_script.hpp"
#include "memory_console.hpp"

using testing_support::MemoryConsole;

namespace {

// All four bounds are inclusive. The window is smaller than the buffer, which leaves cells around
// it where stray drawing shows.
constexpr conlib::Rect kWindow{3, 2, 10, 5};

// Reads five bytes, which the caller must have. The first packs several fields: bit 0 is key down,
// bit 1 becomes 0x100 of the control keys, beyond the reach of the fourth byte, and the top three
// bits are a repeat count of 0 to 7. So 0x63 is a press repeated 3 times with 0x100 set.
conlib::InputEvent event_from(const std::uint8_t* record)
{
    conlib::InputEvent event;
    if (record[0] == 0xFF) {
        event.kind = conlib::InputEvent::Kind::other;
        return event;
    }
    event.key.key_down = (record[0] & 1) != 0;
    event.key.repeat_count = static_cast<std::uint16_t>(record[0] >> 5);
    event.key.virtual_key = record[1];
    event.key.scan_code = record[2];
    event.key.control_keys = static_cast<std::uint32_t>(record[3]) | ((record[0] & 2u) << 7);
    event.key.character = record[4];
    return event;
}

}  // namespace

// The cursor starts on the window's bottom row, so a line that wraps has no row left below it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    MemoryConsole console(MemoryConsole::Setup{.buffer_width = 14,
                                               .buffer_height = 9,
                                               .window = kWindow,
                                               .attribute = 0x1E,
                                               .cursor = {kWindow.left, kWindow.bottom}});
    console.fill('#');
    constexpr std::size_t kRecordSize = 5;
    // A tail shorter than a record is ignored: 12 bytes make two events.
    for (std::size_t at = 0; at + kRecordSize <= size; at += kRecordSize) {
        console.push(event_from(data + at));
    }
    // When the script is used up, Enter ends the line.
    console.on_empty_queue([](MemoryConsole& c) { c.push(testing_support::enter()); });

    conlib::ScreenSession session(console);
    std::vector<std::uint8_t> line;
    // 256 is 254 characters plus CR LF, and an empty line is 2. The size is tested before the last
    // two bytes are read.
    if (session.read_line(line) != 0 || line.size() < 2 || line.size() > 256 || line[line.size() - 2] != 13 ||
        line.back() != 10) {
        std::abort();
    }
    const conlib::Coord cursor = console.cursor();
    if (cursor.x < kWindow.left || cursor.x > kWindow.right || cursor.y < kWindow.top ||
        cursor.y > kWindow.bottom) {
        std::abort();
    }
    // The limits must match the buffer size in the setup above.
    for (int y = 0; y < 9; ++y) {
        for (int x = 0; x < 14; ++x) {
            const bool inside =
                x >= kWindow.left && x <= kWindow.right && y >= kWindow.top && y <= kWindow.bottom;
            if (!inside && console.cell({x, y}).character != '#') {
                std::abort();
            }
        }
    }
    return 0;
}
