#include "platform/unix/output/text_encoding.hpp"

#include <algorithm>
#include <optional>

#include "conlib/glyphs.hpp"
#include "platform/unix/charset/charset.hpp"

namespace platform::posix::output {
namespace {

bool holds_control_byte(const std::string& bytes)
{
    return std::any_of(bytes.begin(), bytes.end(), [](char c) {
        // Where char is signed, bytes from 0x80 up would be negative and pass for control bytes
        // without this cast.
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
}

}  // namespace

std::string utf8_encode(char32_t code_point)
{
    std::string out;
    const auto put = [&out](unsigned value) { out.push_back(static_cast<char>(value)); };
    if (code_point < 0x80) {
        put(code_point);
    } else if (code_point < 0x800) {
        put(0xC0 | (code_point >> 6));
        put(0x80 | (code_point & 0x3F));
    } else if (code_point < 0x10000) {
        // U+20AC, for example, becomes E2 82 AC: the top 4 bits, then two groups of 6.
        put(0xE0 | (code_point >> 12));
        put(0x80 | ((code_point >> 6) & 0x3F));
        put(0x80 | (code_point & 0x3F));
    } else {
        put(0xF0 | (code_point >> 18));
        put(0x80 | ((code_point >> 12) & 0x3F));
        put(0x80 | ((code_point >> 6) & 0x3F));
        put(0x80 | (code_point & 0x3F));
    }
    return out;
}

GlyphTable::GlyphTable(std::string_view charset_name)
{
    // A UTF-8 terminal needs no converter, and none is loaded for it.
    const bool utf8 = charset::is_utf8(charset_name);
    std::optional<charset::Converter> converter;
    if (!utf8) {
        converter.emplace(std::string(charset_name).c_str(), "UTF-8");
    }
    for (unsigned byte = 0; byte < glyphs_.size(); ++byte) {
        const char32_t shown =
            conlib::visible_code_point(conlib::decode_windows_1252(static_cast<std::uint8_t>(byte)));
        std::string glyph = utf8_encode(shown);
        if (!utf8) {
            auto converted = converter->valid() ? converter->convert(glyph) : std::nullopt;
            glyph = converted && !converted->empty() && !holds_control_byte(*converted) ? *converted
                    : shown < 0x7F                                                      ? glyph
                                                                                        : "?";
        }
        glyphs_[byte] = glyph;
    }
}

}  // namespace platform::posix::output
