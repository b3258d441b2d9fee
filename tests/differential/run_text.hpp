// What the runners share of the bytes of a run: a file's whole text, and bytes written
// out so that every one of them shows in a log or a message.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace differential {

// The whole file; empty when it cannot be read.
inline std::string read_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// Control bytes, DEL and the backslash as \xNN; the rest as it is, so that UTF-8
// shows, or, with `all_but_ascii`, every byte from 0x80 up as \xNN too (single-byte
// text, such as a stream's Windows-1252, would not show as UTF-8).
inline std::string escaped(std::string_view bytes, bool all_but_ascii = false)
{
    std::string out;
    for (const char ch : bytes) {
        const auto byte = static_cast<unsigned char>(ch);
        if (byte < 0x20 || byte == 0x7F || ch == '\\' || (all_but_ascii && byte >= 0x80)) {
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02x", byte);
            out += code;
        } else {
            out += ch;
        }
    }
    return out;
}

}  // namespace differential
