// The locale's character set, and conversions between character sets: what the
// terminal's input and its output are both read and written in.
#pragma once

#include <iconv.h>

#include <optional>
#include <string>
#include <string_view>

namespace platform::posix::charset {

// The locale's character set, once LC_CTYPE has been taken from the environment;
// UTF-8 in the C and POSIX locales, whose ASCII no terminal sends.
std::string locale_charset();

bool is_utf8(std::string_view charset);

// One iconv conversion, closed when done.
class Converter {
public:
    Converter(const char* to, const char* from);
    ~Converter();
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    [[nodiscard]] bool valid() const { return handle_ != reinterpret_cast<iconv_t>(-1); }

    // The whole of `input` converted, or none when any of it does not convert.
    std::optional<std::string> convert(std::string input);

private:
    iconv_t handle_;
};

}  // namespace platform::posix::charset
