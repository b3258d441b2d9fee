#include "platform/unix/device_input.hpp"

#include <sys/ioctl.h>

#include <algorithm>
#include <span>
#include <utility>
#include <variant>

#include "platform/unix/input/input_charset.hpp"
#include "platform/unix/terminal/terminal_mode.hpp"

namespace platform::posix {
namespace {

// The byte a key stands for at the terminal, which its driver would have matched
// against the signal characters (stty's intr, quit and susp, Ctrl or not): DEL for
// the Backspace key, else the key's character; 0 for a key with Alt or none.
unsigned char terminal_byte(const conlib::KeyEvent& key)
{
    if (!key.key_down || (key.control_keys & conlib::control_key::any_alt) != 0) {
        return 0;
    }
    if (key.virtual_key == conlib::vk::back && (key.control_keys & conlib::control_key::any_ctrl) == 0) {
        return 0x7F;
    }
    return key.character;
}

}  // namespace

DeviceInput::DeviceInput(terminal::TerminalIo& io, std::string_view charset)
    : io_(io), decoder_(input::input_charset(charset))
{
}

conlib::IoError DeviceInput::next_key(std::optional<conlib::KeyEvent>& key)
{
    // Right after a wait, the terminal has just been read: no need to look again.
    bool read_already = std::exchange(read_by_wait_, false);
    for (;;) {
        if (!keys_.empty()) {
            key = keys_.front();
            keys_.pop_front();
            return 0;
        }
        if (auto item = decoder_.next()) {
            key = take(*item);  // with no key queued before it, it goes straight out
            if (key) {
                return 0;
            }
            continue;
        }
        if (!std::exchange(read_already, false)) {
            std::optional<conlib::KeyEvent> alone;
            if (read_input(std::chrono::milliseconds(0), &alone)) {
                if (alone && (key = take_key(*alone))) {
                    return 0;
                }
                continue;
            }
        }
        decoder_.settle(Clock::now());
        if (auto item = decoder_.next()) {
            key = take(*item);
            if (key) {
                return 0;
            }
            continue;
        }
        key.reset();
        return failure_;  // once what came before it is taken
    }
}

void DeviceInput::wait()
{
    if (!keys_.empty()) {
        return;
    }
    auto timeout = std::chrono::milliseconds(1);
    if (const auto settle_time = decoder_.settle_time()) {
        timeout = std::clamp(std::chrono::ceil<std::chrono::milliseconds>(*settle_time - Clock::now()),
                             std::chrono::milliseconds(0), timeout);
    }
    read_input(timeout);
    read_by_wait_ = true;
}

void DeviceInput::take_answers(terminal::TerminalQueries& queries, Clock::time_point until)
{
    decoder_.expect_cursor_report(true);
    for (auto now = Clock::now(); !queries.complete() && now < until && failure_ == 0; now = Clock::now()) {
        read_input(std::chrono::ceil<std::chrono::milliseconds>(until - now));
        decoder_.settle(Clock::now());
        while (auto item = decoder_.next()) {
            if (!queries.take(*item)) {
                if (const auto key = take(*item)) {
                    keys_.push_back(*key);
                }
            }
        }
    }
    decoder_.expect_cursor_report(answers_owed_);
}

void DeviceInput::owe_answers()
{
    answers_owed_ = true;
    decoder_.expect_cursor_report(true);
}

// The key that `item` is, for the caller to use or queue; none for a late or unasked
// answer, which is dropped, or for a signal key, which is used up. The device
// attributes come last: once they are in, nothing more is owed.
std::optional<conlib::KeyEvent> DeviceInput::take(const input::Decoded& item)
{
    if (const auto* key = std::get_if<conlib::KeyEvent>(&item)) {
        return take_key(*key);
    }
    if (answers_owed_ && std::holds_alternative<input::DeviceAttributesReport>(item)) {
        answers_owed_ = false;
        decoder_.expect_cursor_report(false);
    }
    return std::nullopt;
}

std::optional<conlib::KeyEvent> DeviceInput::take_key(const conlib::KeyEvent& key)
{
    if (const unsigned char byte = terminal_byte(key);
        byte != 0 && terminal::is_signal_key(byte) &&
        terminal::send_signal_for_key(byte, [this] { keys_.clear(); })) {
        return std::nullopt;
    }
    return key;
}

// Reads what has arrived, waiting at most `timeout` for its first byte; false when
// nothing has. It reads one byte at a time and stops once the decoder has a key or
// an answer: no byte past the last key the program uses is taken from the
// terminal, so what is typed after it is left for the shell. With `alone` given, a
// byte that is a key by itself, read with nothing held back, goes there, past the
// decoder's queue. A read that fails is kept, for the next event to report.
bool DeviceInput::read_input(std::chrono::milliseconds timeout, std::optional<conlib::KeyEvent>* alone)
{
    std::uint8_t byte = 0;
    if (!read_byte(byte, timeout)) {
        return false;
    }
    for (;;) {
        const bool more = input_waiting();
        if (alone != nullptr && (*alone = decoder_.key_alone(byte))) {
            return true;
        }
        decoder_.feed(std::span(&byte, 1), arrival_time(byte),
                      more ? input::KeyDecoder::More::waiting : input::KeyDecoder::More::none_waiting);
        if (!more || decoder_.has_next() || !read_byte(byte, std::chrono::milliseconds(0))) {
            return true;
        }
    }
}

bool DeviceInput::read_byte(std::uint8_t& byte, std::chrono::milliseconds timeout)
{
    std::size_t got = 0;
    conlib::IoError error = 0;
    if (counted_waiting_ > 0) {
        --counted_waiting_;
        error = io_.read_waiting(std::span(&byte, 1), got);
        if (error == 0 && got == 0) {
            counted_waiting_ = 0;  // taken by someone else meanwhile
        }
    }
    if (error == 0 && got == 0) {
        error = io_.read(std::span(&byte, 1), timeout, got);
    }
    if (error != 0) {
        failure_ = error;
    }
    return got == 1;
}

// When `byte` came, as far as the decoder needs it: only a byte that opens or is
// inside a sequence or a character of several bytes waits against the clock. The
// clock is not read for the others, the bytes of a paste.
DeviceInput::Clock::time_point DeviceInput::arrival_time(std::uint8_t byte)
{
    constexpr std::uint8_t kEscape = 0x1B;
    if (byte == kEscape || byte >= 0x80 || decoder_.holds_bytes()) {
        last_arrival_ = Clock::now();
    }
    return last_arrival_;
}

// Whether the terminal has more bytes ready to be read: asked only once the bytes it
// last said it had are read, so that a paste costs one read a byte.
bool DeviceInput::input_waiting()
{
    if (counted_waiting_ == 0) {
        int count = 0;
        counted_waiting_ = ::ioctl(io_.input(), FIONREAD, &count) == 0 && count > 0 ? count : 0;
    }
    return counted_waiting_ > 0;
}

}  // namespace platform::posix
