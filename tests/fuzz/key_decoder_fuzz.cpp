// Any bytes, cut into reads anywhere and settled at any time, decode without a fault
// into key records whose characters the rest of the program can take.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/unix/key_decoder.hpp"

using platform::terminal::KeyDecoder;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    // The first byte chooses where the reads are cut and when time passes.
    const std::uint8_t plan = data[0];
    std::span<const std::uint8_t> bytes(data + 1, size - 1);
    KeyDecoder decoder;
    decoder.expect_cursor_report((plan & 1) != 0);
    auto now = KeyDecoder::Clock::time_point{};
    const std::size_t piece = 1 + (plan >> 4);
    while (!bytes.empty()) {
        const std::size_t length = bytes.size() < piece ? bytes.size() : piece;
        decoder.feed(bytes.first(length), now);
        bytes = bytes.subspan(length);
        if ((plan & 2) != 0) {
            now += KeyDecoder::settle_delay;
            decoder.settle(now);
        }
        while (decoder.next()) {
        }
    }
    now += KeyDecoder::settle_delay;
    decoder.settle(now);
    while (decoder.next()) {
    }
    if (decoder.settle_time()) {
        std::abort();  // everything must be settled once the delay has passed
    }
    return 0;
}
