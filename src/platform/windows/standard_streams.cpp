#include "platform/platform.hpp"

#include <algorithm>

#include "platform/line_length.hpp"
#include "platform/status_numbers.hpp"
#include "platform/windows/handle_io.hpp"
#include "platform/windows/win32.hpp"

namespace platform {
namespace {

class HandleStream final : public conlib::ByteStream {
public:
    explicit HandleStream(HANDLE handle) : handle_(handle), seekable_(GetFileType(handle) == FILE_TYPE_DISK)
    {
    }

    // A file on a disk is read in pieces and its position put back after the line
    // feed, where whatever reads the same file next goes on. Anything else (a pipe, a
    // device) is read a byte at a time: what was read from it cannot be put back.
    conlib::IoError read_up_to_line_feed(std::span<std::uint8_t> bytes, std::size_t& count) override
    {
        const auto piece = bytes.first(seekable_ ? bytes.size() : std::min<std::size_t>(bytes.size(), 1));
        if (const conlib::IoError error = read(piece, count); error != 0) {
            return error;
        }
        const auto taken = piece.first(count);
        count = line_length(taken);
        if (count < taken.size()) {
            LARGE_INTEGER back{};
            back.QuadPart = -static_cast<LONGLONG>(taken.size() - count);
            (void)SetFilePointerEx(handle_, back, nullptr, FILE_CURRENT);
        }
        return 0;
    }

    conlib::IoError write(std::span<const std::uint8_t> bytes, std::size_t& count) override
    {
        count = 0;
        DWORD written = 0;
        DWORD error = 0;
        if (!windows::write_some(handle_, bytes, written, error)) {
            return as_io_error(error);
        }
        count = written;
        return 0;
    }

private:
    conlib::IoError read(std::span<std::uint8_t> bytes, std::size_t& count) const
    {
        count = 0;
        DWORD got = 0;
        if (ReadFile(handle_, bytes.data(), windows::piece_size(bytes.size()), &got, nullptr) == 0) {
            // The writer closed its end of the pipe: that is the end of the input.
            const DWORD error = GetLastError();
            return error == ERROR_BROKEN_PIPE ? 0 : as_io_error(error);
        }
        count = got;
        return 0;
    }

    HANDLE handle_;
    bool seekable_;
};

std::unique_ptr<conlib::ByteStream> stream_unless_console(DWORD which)
{
    const HANDLE handle = GetStdHandle(which);
    DWORD mode = 0;
    if (windows::is_usable(handle) && GetConsoleMode(handle, &mode) != 0) {
        return nullptr;
    }
    // A missing handle is kept as a stream too, so that using it fails and is reported.
    return std::make_unique<HandleStream>(handle);
}

}  // namespace

StandardStreams open_standard_streams()
{
    return {stream_unless_console(STD_INPUT_HANDLE), stream_unless_console(STD_OUTPUT_HANDLE)};
}

}  // namespace platform
