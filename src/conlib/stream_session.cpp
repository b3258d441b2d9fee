#include "conlib/stream_session.hpp"

#include <algorithm>
#include <utility>

#include "conlib/control_bytes.hpp"

namespace conlib {

StreamSession::StreamSession(std::unique_ptr<ByteStream> input, std::unique_ptr<ByteStream> output,
                             std::unique_ptr<Session> console)
    : input_(std::move(input)), output_(std::move(output)), console_(std::move(console))
{
}

IoError StreamSession::write(std::span<const std::uint8_t> bytes)
{
    if (!output_) {
        return console_->write(bytes);
    }
    while (!bytes.empty()) {
        std::size_t count = 0;
        if (const IoError error = output_->write(bytes, count); error != 0) {
            return error;
        }
        bytes = bytes.subspan(std::min(count, bytes.size()));
    }
    return 0;
}

IoError StreamSession::refill()
{
    std::size_t count = 0;
    const IoError error = input_->read(held_, count);
    held_begin_ = 0;
    held_end_ = error == 0 ? std::min(count, held_.size()) : 0;
    input_ended_ = error != 0 || held_end_ == 0;
    return error;
}

// Nothing after the line is taken away from the final wait: what follows its line
// feed stays held.
IoError StreamSession::read_line(std::vector<std::uint8_t>& line)
{
    if (!input_) {
        return console_->read_line(line);
    }
    line.clear();
    line_open_ = false;
    if (const IoError error = std::exchange(read_failure_, 0); error != 0) {
        return error;
    }
    while (line.size() < longest_piece) {
        if (held_begin_ == held_end_) {
            if (input_ended_) {
                return 0;
            }
            if (const IoError error = refill(); error != 0) {
                // What came before the failure is handed over; the failure comes next.
                read_failure_ = line.empty() ? 0 : error;
                return line.empty() ? error : 0;
            }
            continue;
        }
        const auto first = held_.begin() + static_cast<std::ptrdiff_t>(held_begin_);
        const auto room =
            static_cast<std::ptrdiff_t>(std::min(longest_piece - line.size(), held_end_ - held_begin_));
        const auto last = first + room;
        const auto line_feed = std::find(first, last, control_byte::line_feed);
        const auto taken_end = line_feed == last ? last : line_feed + 1;
        line.insert(line.end(), first, taken_end);
        held_begin_ += static_cast<std::size_t>(taken_end - first);
        if (line_feed != last) {
            return 0;
        }
    }
    line_open_ = true;
    return 0;
}

IoError StreamSession::skip_rest_of_line()
{
    if (!input_) {
        return console_->skip_rest_of_line();
    }
    while (line_open_) {
        if (held_begin_ == held_end_) {
            if (input_ended_) {
                break;
            }
            if (const IoError error = refill(); error != 0) {
                line_open_ = false;
                return error;
            }
            continue;
        }
        const auto first = held_.begin() + static_cast<std::ptrdiff_t>(held_begin_);
        const auto last = held_.begin() + static_cast<std::ptrdiff_t>(held_end_);
        const auto line_feed = std::find(first, last, control_byte::line_feed);
        held_begin_ = line_feed == last ? held_end_ : static_cast<std::size_t>(line_feed + 1 - held_.begin());
        line_open_ = line_feed == last;
    }
    line_open_ = false;
    return 0;
}

bool StreamSession::key_waiting()
{
    if (!input_) {
        return console_->key_waiting();
    }
    if (held_begin_ != held_end_) {
        ++held_begin_;
        return true;
    }
    if (!input_ended_) {
        // Whatever the read gives (a byte, the end, a failure), the wait is over: a
        // stream that fails now would fail again on every look.
        std::array<std::uint8_t, 1> key{};
        std::size_t count = 0;
        const IoError error = input_->read(key, count);
        input_ended_ = error != 0 || count == 0;
    }
    return true;
}

}  // namespace conlib
