#include "platform/unix/charset/charset.hpp"

#include <langinfo.h>

#include <cctype>
#include <clocale>
#include <cstdlib>

namespace platform::posix::charset {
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

Converter::Converter(const char* to, const char* from) : handle_(iconv_open(to, from)) {}

Converter::~Converter()
{
    if (valid()) {
        iconv_close(handle_);
    }
}

std::optional<std::string> Converter::convert(std::string input)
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

}  // namespace platform::posix::charset
