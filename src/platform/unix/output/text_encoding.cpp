#include "platform/unix/output/text_encoding.hpp"

#include <iconv.h>
#include <langinfo.h>

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cstdlib>
#include <optional>

#include "conlib/glyphs.hpp"

namespace platform::terminal {
namespace {

// One iconv conversion, closed when done.
class Converter {
public:
    Converter(const char* to, const char* from) : handle_(iconv_open(to, from)) {}
    ~Converter()
    {
        if (valid()) {
            iconv_close(handle_);
        }
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    [[nodiscard]] bool valid() const { return handle_ != reinterpret_cast<iconv_t>(-1); }

    // The whole of `input` converted, or none when any of it does not convert.
    std::optional<std::string> convert(std::string input)
    {
        iconv(handle_, nullptr, nullptr, nullptr, nullptr);
        std::string output(32, '\0');
        char* in = input.data();
        std::size_t in_left = input.size();
        char* out = output.data();
        std::size_t out_left = output.size();
        if (iconv(handle_, &in, &in_left, &out, &out_left) == static_cast<std::size_t>(-1) ||
            iconv(handle_, nullptr, nullptr, &out, &out_left) == static_cast<std::size_t>(-1)) {
            return std::nullopt;
        }
        output.resize(output.size() - out_left);
        return output;
    }

private:
    iconv_t handle_;
};

bool holds_control_byte(const std::string& bytes)
{
    return std::any_of(bytes.begin(), bytes.end(), [](char c) {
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

bool is_utf8(std::string_view charset)
{
    std::string name;
    for (const char c : charset) {
        if (c != '-' && c != '_') {
            name.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
        }
    }
    return name == "utf8";
}

GlyphTable::GlyphTable(std::string_view charset)
{
    // A UTF-8 terminal needs no converter, and none is loaded for it.
    const bool utf8 = is_utf8(charset);
    std::optional<Converter> converter;
    if (!utf8) {
        converter.emplace(std::string(charset).c_str(), "UTF-8");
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

InputCharset input_charset(std::string_view charset)
{
    InputCharset result;
    result.utf8 = is_utf8(charset);
    if (result.utf8) {
        return result;
    }
    Converter converter("UTF-32LE", std::string(charset).c_str());
    for (unsigned byte = 0x80; byte <= 0xFF && converter.valid(); ++byte) {
        const auto converted = converter.convert(std::string(1, static_cast<char>(byte)));
        if (converted && converted->size() == 4) {
            const auto* units = reinterpret_cast<const unsigned char*>(converted->data());
            result.high_half[byte - 0x80] = char32_t{units[0]} | char32_t{units[1]} << 8 |
                                            char32_t{units[2]} << 16 | char32_t{units[3]} << 24;
        }
    }
    return result;
}

namespace {

// The locale's name as setlocale finds it: LC_ALL, else LC_CTYPE, else LANG.
std::string_view locale_name()
{
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') {
            return value;
        }
    }
    return {};
}

}  // namespace

std::string locale_charset()
{
    // A name that says UTF-8 ("fr_FR.UTF-8", "C.utf8") needs no locale loaded: that
    // costs a file of tables and the converters' list at every start.
    const std::string_view name = locale_name();
    if (const std::size_t dot = name.find('.'); dot != std::string_view::npos) {
        const std::string_view codeset = name.substr(dot + 1, name.find('@', dot) - dot - 1);
        if (is_utf8(codeset)) {
            return "UTF-8";
        }
    }
    // The C and POSIX locales (also what a process gets where no locale is set, as in
    // many containers) say ASCII, which no terminal sends: nearly all send UTF-8.
    const char* in_force = std::setlocale(LC_CTYPE, "");
    const std::string_view locale = in_force != nullptr ? in_force : "C";
    if (locale == "C" || locale == "POSIX") {
        return "UTF-8";
    }
    return nl_langinfo(CODESET);
}

}  // namespace platform::terminal
