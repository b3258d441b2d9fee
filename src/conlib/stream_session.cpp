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

// Hands over the held bytes up to and including the first line feed: a piece ends
// with its line's line feed, as a typed line does, and nothing after the line is
// taken away from the final wait.
IoError StreamSession::read(std::vector<std::uint8_t>& chunk)
{
    if (!input_) {
        return console_->read(chunk);
    }
    chunk.clear();
    if (held_begin_ == held_end_ && !input_ended_) {
        std::size_t count = 0;
        const IoError error = input_->read(held_, count);
        held_begin_ = 0;
        held_end_ = error == 0 ? std::min(count, held_.size()) : 0;
        input_ended_ = error != 0 || held_end_ == 0;
        if (error != 0) {
            return error;
        }
    }
    const auto first = held_.begin() + static_cast<std::ptrdiff_t>(held_begin_);
    const auto last = held_.begin() + static_cast<std::ptrdiff_t>(held_end_);
    auto line_end = std::find(first, last, control_byte::line_feed);
    if (line_end != last) {
        ++line_end;
    }
    chunk.assign(first, line_end);
    held_begin_ += chunk.size();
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
