// Any bytes, cut into reads anywhere (with more waiting behind each or not) and settled
// at any time, decode without a fault, and leave the decoder reading keys as before:
// after a settle, `x` and Enter are x and Enter, and an ESC read alone is the Esc key
// once the delay has passed. A control string with any payload after them types nothing
// of its payload, whatever state they left the decoder in. Under the kitty protocol,
// the reports of x and Enter are x and Enter after any bytes, with no settle.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>
#include <vector>

#include "conlib/keys.hpp"
#include "platform/unix/input/key_decoder.hpp"

namespace {

using platform::posix::input::Decoded;
using platform::posix::input::KeyDecoder;

void check(bool holds)
{
    if (!holds) {
        std::abort();
    }
}

std::vector<Decoded> taken(KeyDecoder& decoder)
{
    std::vector<Decoded> items;
    while (auto item = decoder.next()) {
        items.push_back(*item);
    }
    return items;
}

std::span<const std::uint8_t> bytes_of(std::string_view text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Where the reads are cut, when time passes and whether more bytes wait behind a read,
// chosen by the input's first byte and the third.
struct Plan {
    std::size_t piece = 1;
    bool settle_between_pieces = false;
    bool settle_before_string = false;
    unsigned string_kind = 0;
    bool ended_by_bell = false;
    std::uint8_t more_waiting = 0;  // bit n: more waits behind the nth piece (modulo 8)

    Plan(std::uint8_t byte, std::uint8_t more)
        : piece(1 + (byte >> 5)),
          settle_between_pieces((byte & 1) != 0),
          settle_before_string((byte & 2) != 0),
          string_kind((byte >> 2) % 5),
          ended_by_bell((byte & 0x10) != 0),
          more_waiting(more)
    {
    }

    [[nodiscard]] KeyDecoder::More behind(std::size_t piece_number) const
    {
        return (more_waiting >> (piece_number % 8) & 1) != 0 ? KeyDecoder::More::waiting
                                                             : KeyDecoder::More::none_waiting;
    }
};

void feed_in_pieces(KeyDecoder& decoder, std::span<const std::uint8_t> bytes, const Plan& plan,
                    KeyDecoder::Clock::time_point& now)
{
    for (std::size_t number = 0; !bytes.empty(); ++number) {
        const std::size_t length = bytes.size() < plan.piece ? bytes.size() : plan.piece;
        decoder.feed(bytes.first(length), now, plan.behind(number));
        bytes = bytes.subspan(length);
        if (plan.settle_between_pieces) {
            now += KeyDecoder::settle_delay;
            decoder.settle(now);
        }
        taken(decoder);
    }
}

void settle(KeyDecoder& decoder, KeyDecoder::Clock::time_point& now)
{
    now += KeyDecoder::settle_delay;
    decoder.settle(now);
    check(!decoder.settle_time());
    taken(decoder);
}

// Exactly the keys of `x` and Enter come out of "x\r".
void check_x_and_enter(KeyDecoder& decoder, KeyDecoder::Clock::time_point now)
{
    decoder.feed(bytes_of("x\r"), now);
    const std::vector<Decoded> items = taken(decoder);
    check(items.size() == 2);
    const auto* x = std::get_if<conlib::KeyEvent>(&items[0]);
    const auto* enter = std::get_if<conlib::KeyEvent>(&items[1]);
    check(x != nullptr && x->key_down && x->character == 'x');
    check(enter != nullptr && enter->key_down && enter->virtual_key == conlib::vk::enter);
    check(!decoder.settle_time());
}

// An ESC read alone, with nothing behind it, is the Esc key once the delay has passed.
void check_escape_alone(KeyDecoder& decoder, KeyDecoder::Clock::time_point now)
{
    decoder.feed(bytes_of("\x1b"), now, KeyDecoder::More::none_waiting);
    check(!decoder.next());
    decoder.settle(now + KeyDecoder::settle_delay);
    const std::vector<Decoded> items = taken(decoder);
    check(items.size() == 1);
    const auto* escape = std::get_if<conlib::KeyEvent>(&items[0]);
    check(escape != nullptr && escape->virtual_key == conlib::vk::escape && escape->control_keys == 0);
    check(!decoder.settle_time());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    constexpr std::size_t kHeader = 3;
    if (size < kHeader) {
        return 0;
    }
    const Plan plan(data[0], data[2]);
    const std::size_t prefix_length = data[1] < size - kHeader ? data[1] : size - kHeader;
    const std::span<const std::uint8_t> prefix(data + kHeader, prefix_length);
    const std::span<const std::uint8_t> rest(data + kHeader + prefix_length, size - kHeader - prefix_length);
    auto now = KeyDecoder::Clock::time_point{};

    // Any bytes, then a settle: the next keys are read as keys.
    KeyDecoder decoder;
    decoder.expect_cursor_report((data[0] & 0x08) != 0);
    feed_in_pieces(decoder, prefix, plan, now);
    feed_in_pieces(decoder, rest, plan, now);
    settle(decoder, now);
    check_x_and_enter(decoder, now);
    check_escape_alone(decoder, now);

    // Any bytes, then a control string whose payload holds no byte that ends a string
    // (no control byte): nothing comes out from the payload on, and the keys after the
    // string are read as keys.
    KeyDecoder strings;
    feed_in_pieces(strings, prefix, plan, now);
    if (plan.settle_before_string) {
        settle(strings, now);
    }
    constexpr std::string_view introducers = "P]_^X";
    const char introducer = introducers[plan.string_kind];
    strings.feed(bytes_of("\x1b"), now, KeyDecoder::More::waiting);  // the string's introducer is behind it
    taken(strings);  // what the prefix left open may come out here
    strings.feed(bytes_of(std::string_view(&introducer, 1)), now, KeyDecoder::More::waiting);
    taken(strings);  // an ESC just before the string is the Esc key
    std::vector<std::uint8_t> payload;
    for (const std::uint8_t byte : rest) {
        if (byte >= 0x20 && byte != 0x7F) {
            payload.push_back(byte);
        }
    }
    const std::string_view terminator = plan.ended_by_bell && introducer == ']' ? "\x07" : "\x1b\\";
    payload.insert(payload.end(), terminator.begin(), terminator.end());
    for (std::span<const std::uint8_t> left(payload); !left.empty();) {
        const std::size_t length = left.size() < plan.piece ? left.size() : plan.piece;
        strings.feed(left.first(length), now, plan.behind(left.size()));
        left = left.subspan(length);
        check(!strings.next());
    }
    check(!strings.settle_time());
    check_x_and_enter(strings, now);

    KeyDecoder reports;
    reports.keys_come_as_reports(true);
    feed_in_pieces(reports, prefix, plan, now);
    feed_in_pieces(reports, rest, plan, now);
    reports.feed(bytes_of("\x1b[120u\x1b[13u"), now);
    const std::vector<Decoded> items = taken(reports);
    check(items.size() >= 2);
    const auto* x = std::get_if<conlib::KeyEvent>(&items[items.size() - 2]);
    const auto* enter = std::get_if<conlib::KeyEvent>(&items.back());
    check(x != nullptr && x->key_down && x->character == 'x');
    check(enter != nullptr && enter->key_down && enter->virtual_key == conlib::vk::enter);
    check(!reports.settle_time());
    return 0;
}
