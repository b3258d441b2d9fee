/*
 * Serves reads and writes from two byte streams and hands a side whose stream is missing to the
 * console session. Stream input goes through read_input, which sets input_ended_ at the end or on
 * a failure, so the stream is not read again after that. read_line hands out bounded pieces and
 * leaves line_open_ and read_failure_ behind for skip_rest_of_line or the next read_line to act
 * on.
 */
#include "conlib/stream_session.hpp"

#include <algorithm>
#include <array>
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
        // One write may take only part of the bytes, so the loop goes on with what is left; the
        // cap keeps the offset inside the span, as subspan requires.
        bytes = bytes.subspan(std::min(count, bytes.size()));
    }
    return 0;
}

IoError StreamSession::read_input(std::span<std::uint8_t> bytes, std::size_t& count)
{
    count = 0;
    const IoError error = input_->read_up_to_line_feed(bytes, count);
    // A failed read counts as no bytes, which makes the next line mark the input as ended too.
    count = error == 0 ? std::min(count, bytes.size()) : 0;
    input_ended_ = count == 0;
    return error;
}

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
    while (!input_ended_ && line.size() < longest_piece) {
        const std::size_t start = line.size();
        // Grown to a full piece to give the read room, then cut back to the bytes that arrived.
        line.resize(longest_piece);
        std::size_t count = 0;
        const IoError error = read_input(std::span(line).subspan(start), count);
        line.resize(start + count);
        if (error != 0) {
            // What came before the failure is handed over; the failure comes next.
            read_failure_ = line.empty() ? 0 : error;
            return line.empty() ? error : 0;
        }
        if (count != 0 && line.back() == control_byte::line_feed) {
            return 0;
        }
    }
    // Reached with a full piece or at the end of the input. A 5000-byte line gives 4096 bytes and
    // stays open; the next read_line returns the other 904, unless skip_rest_of_line drops them.
    line_open_ = !input_ended_;
    return 0;
}

IoError StreamSession::skip_rest_of_line()
{
    if (!input_) {
        return console_->skip_rest_of_line();
    }
    // A failure met after the part of the line that was read is this skip's to report.
    if (const IoError error = std::exchange(read_failure_, 0); error != 0) {
        line_open_ = false;
        return error;
    }
    std::array<std::uint8_t, longest_piece> skipped{};
    while (line_open_ && !input_ended_) {
        std::size_t count = 0;
        if (const IoError error = read_input(skipped, count); error != 0) {
            line_open_ = false;
            return error;
        }
        line_open_ = count != 0 && skipped[count - 1] != control_byte::line_feed;
    }
    line_open_ = false;
    return 0;
}

bool StreamSession::key_waiting()
{
    if (!input_) {
        return console_->key_waiting();
    }
    wait_for_next_byte();
    return true;
}

void StreamSession::wait_for_next_byte()
{
    if (input_ended_) {
        return;
    }
    // Whatever the read gives (a byte, the end, a failure), the wait is over: a
    // stream that fails now would fail again on every look.
    std::array<std::uint8_t, 1> byte{};
    std::size_t count = 0;
    (void)read_input(byte, count);
}

}  // namespace conlib
