// The key inspector: shows, one line per input record, what the console library made
// of each key, for a console or terminal that sends something odd. It puts the
// console in the program's own mode, so that each key arrives as the program sees it,
// and ends when the key that types the end character (`q` unless another is given)
// is pressed, leaving the console as it found it.
//
//     keys [END]
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "conlib/screen_session.hpp"
#include "key_description.hpp"
#include "platform/platform.hpp"

namespace {

void show(conlib::Session& screen, std::string_view line)
{
    const std::string text = std::string(line) + "\r\n";
    screen.write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string_view end_argument = argc > 1 ? std::string_view(argv[1]) : std::string_view("q");
    if (end_argument.size() != 1) {
        const std::string_view usage = "usage: keys [END]  (END: the one character whose key ends it)\n";
        platform::write_standard_output(
            std::span(reinterpret_cast<const std::uint8_t*>(usage.data()), usage.size()));
        return 2;
    }
    const auto end_character = static_cast<std::uint8_t>(end_argument[0]);

    const std::unique_ptr<conlib::ConsoleDevice> device = platform::open_console_device();
    if (!device) {
        std::fputs("keys: needs a terminal: standard input or output, or one of the process's own\n", stderr);
        return 1;
    }
    conlib::ScreenSession screen(*device);
    show(screen, std::string("Each key as the program sees it; ") + end_argument.data() + " ends.");
    for (;;) {
        std::optional<conlib::InputEvent> event;
        if (device->next_event(event) != 0) {
            show(screen, "the console can no longer be read");
            return 1;
        }
        if (!event) {
            device->wait_for_input();
            continue;
        }
        show(screen, keys_tool::describe(*event));
        if (event->kind == conlib::InputEvent::Kind::key && event->key.key_down &&
            event->key.character == end_character) {
            return 0;
        }
    }
}
