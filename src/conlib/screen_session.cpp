#include "conlib/screen_session.hpp"

#include <utility>

namespace conlib {
namespace {

// Runs `work` with the console's output code page switched to the ANSI code page,
// which the program's bytes are in, and puts the console's own back afterwards.
template <typename Work>
IoError with_ansi_output_code_page(ConsoleDevice& device, Work&& work)
{
    unsigned found = 0;
    if (const IoError error = device.get_output_code_page(found); error != 0) {
        return error;
    }
    const unsigned ansi = device.ansi_code_page();
    if (found == ansi) {
        return work();
    }
    if (const IoError error = device.set_output_code_page(ansi); error != 0) {
        return error;
    }
    const IoError result = work();
    const IoError restored = device.set_output_code_page(found);
    return result != 0 ? result : restored;
}

}  // namespace

ScreenSession::ScreenSession(ConsoleDevice& device)
    : device_(device), screen_(device), keys_(device), line_entry_(screen_, keys_)
{
}

ScreenSession::ScreenSession(std::unique_ptr<ConsoleDevice> device)
    : owned_(std::move(device)),
      device_(*owned_),
      screen_(device_),
      keys_(device_),
      line_entry_(screen_, keys_)
{
}

IoError ScreenSession::write(std::span<const std::uint8_t> bytes)
{
    return with_ansi_output_code_page(device_, [&] { return screen_.write(bytes); });
}

IoError ScreenSession::read_line(std::vector<std::uint8_t>& line)
{
    return with_ansi_output_code_page(device_, [&] { return line_entry_.read_line(line); });
}

bool ScreenSession::key_waiting() { return keys_.key_waiting(); }

}  // namespace conlib
