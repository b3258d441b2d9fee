/*
 * Asks the charset converter about each byte from 0x80 to 0xFF in turn, building the table
 * KeyDecoder indexes for non-UTF-8 input.
 */
#include "platform/unix/input/input_charset.hpp"

#include <string>

#include "platform/unix/charset/charset.hpp"

namespace platform::posix::input {

InputCharset input_charset(std::string_view charset_name)
{
    InputCharset result;
    result.utf8 = charset::is_utf8(charset_name);
    if (result.utf8) {
        return result;
    }
    charset::Converter converter("UTF-32LE", std::string(charset_name).c_str());
    for (unsigned byte = 0x80; byte <= 0xFF && converter.valid(); ++byte) {
        const auto converted = converter.convert(std::string(1, static_cast<char>(byte)));
        // Only a byte that makes exactly one character alone gets an entry; KeyDecoder types '?'
        // for a 0 entry.
        if (converted && converted->size() == 4) {
            const auto* units = reinterpret_cast<const unsigned char*>(converted->data());
            // Low byte first: Latin-1 0xE9 converts to E9 00 00 00, so high_half[0x69] becomes
            // U+00E9.
            result.high_half[byte - 0x80] = char32_t{units[0]} | char32_t{units[1]} << 8 |
                                            char32_t{units[2]} << 16 | char32_t{units[3]} << 24;
        }
    }
    return result;
}

}  // namespace platform::posix::input
