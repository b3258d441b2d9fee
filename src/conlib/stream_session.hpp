// A session for standard streams that are not a console: a pipe, a file, a device.
//
// Output goes out as plain bytes, exactly as the program writes them. Input is taken
// as it is, with no echo and no editing, and handed over one line at a time so that
// what follows the name is still here for the final wait. A side that is a console
// is served by the console's own session instead.
#pragma once

#include <array>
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

    // Waits for input and puts up to `bytes.size()` bytes into `bytes`; `count` says
    // how many, and 0 means the input has ended.
    virtual IoError read(std::span<std::uint8_t> bytes, std::size_t& count) = 0;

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

    // On a stream: a byte that has arrived and not been used ends the wait at once;
    // otherwise it waits for one more byte, or for the end of the input, and says yes.
    bool key_waiting() override;

private:
    static constexpr std::size_t kReadSize = 4096;

    // Reads more input into the held bytes, which are all used.
    IoError refill();

    std::unique_ptr<ByteStream> input_;
    std::unique_ptr<ByteStream> output_;
    std::unique_ptr<Session> console_;

    // Bytes read from the input and not handed over yet.
    std::array<std::uint8_t, kReadSize> held_{};
    std::size_t held_begin_ = 0;
    std::size_t held_end_ = 0;
    bool input_ended_ = false;
    bool line_open_ = false;    // the last line was handed over only in part
    IoError read_failure_ = 0;  // a failed read, reported at the next read_line
};

}  // namespace conlib
