// A session for standard streams that are not a console: a pipe, a file, a device.
//
// Output goes out as plain bytes, exactly as the program writes them. Input is taken
// as it is, with no echo and no editing, and never past what the program uses: a line
// up to its line feed, then one byte for the final wait. What follows is left in the
// stream for whatever reads it next. A side that is a console is served by the
// console's own session instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "conlib/device.hpp"
#include "conlib/session.hpp"

namespace conlib {

// One end of a pipe, a file or a device, as the operating system gives it.
class ByteStream {
public:
    virtual ~ByteStream() = default;

    // Waits for input and puts up to `bytes.size()` bytes of it into `bytes`, none past
    // the first line feed: what follows that is not taken from the stream. `count`
    // says how many, and 0 means the input has ended.
    virtual IoError read_up_to_line_feed(std::span<std::uint8_t> bytes, std::size_t& count) = 0;

    // Writes the first `count` bytes of `bytes`: at least one, unless it fails.
    virtual IoError write(std::span<const std::uint8_t> bytes, std::size_t& count) = 0;
};

class StreamSession final : public Session {
public:
    // Either stream may be missing; its side is then served by `console`, which
    // must be given in that case.
    StreamSession(std::unique_ptr<ByteStream> input, std::unique_ptr<ByteStream> output,
                  std::unique_ptr<Session> console = nullptr);

    IoError write(std::span<const std::uint8_t> bytes) override;
    IoError read_line(std::vector<std::uint8_t>& line) override;
    IoError skip_rest_of_line() override;

    // On a stream: wait_for_next_byte, then yes.
    bool key_waiting() override;

private:
    // Blocks until one more byte comes (and takes it), or the input ends or fails.
    void wait_for_next_byte();
    // Reads into `bytes` as the input stream does; the end of the input or a failure
    // ends it for good.
    IoError read_input(std::span<std::uint8_t> bytes, std::size_t& count);

    std::unique_ptr<ByteStream> input_;
    std::unique_ptr<ByteStream> output_;
    std::unique_ptr<Session> console_;

    bool input_ended_ = false;
    bool line_open_ = false;    // the last line was handed over only in part
    IoError read_failure_ = 0;  // a failed read, reported at the next read_line
};

}  // namespace conlib
