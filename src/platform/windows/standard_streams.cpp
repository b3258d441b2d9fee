#include "platform/platform.hpp"

#include <algorithm>
#include <limits>

#include "platform/windows/win32.hpp"

namespace platform {
namespace {

conlib::IoError last_error()
{
    // An error number that does not fit still reads as a failure.
    const DWORD error = GetLastError();
    return error > 0 && error <= std::numeric_limits<conlib::IoError>::max()
               ? static_cast<conlib::IoError>(error)
               : std::numeric_limits<conlib::IoError>::max();
}

DWORD piece_size(std::size_t size)
{
    return static_cast<DWORD>(std::min<std::size_t>(size, 1U << 30));
}

class HandleStream final : public conlib::ByteStream {
public:
    explicit HandleStream(HANDLE handle) : handle_(handle) {}

    conlib::IoError read(std::span<std::uint8_t> bytes, std::size_t& count) override
    {
        count = 0;
        DWORD got = 0;
        if (ReadFile(handle_, bytes.data(), piece_size(bytes.size()), &got, nullptr) == 0) {
            // The writer closed its end of the pipe: that is the end of the input.
            return GetLastError() == ERROR_BROKEN_PIPE ? 0 : last_error();
        }
        count = got;
        return 0;
    }

    conlib::IoError write(std::span<const std::uint8_t> bytes, std::size_t& count) override
    {
        count = 0;
        DWORD written = 0;
        if (WriteFile(handle_, bytes.data(), piece_size(bytes.size()), &written, nullptr) == 0) {
            return last_error();
        }
        if (written == 0) {
            return ERROR_WRITE_FAULT;  // no progress and no reason: never loop on it
        }
        count = written;
        return 0;
    }

private:
    HANDLE handle_;
};

std::unique_ptr<conlib::ByteStream> stream_unless_console(DWORD which)
{
    const HANDLE handle = GetStdHandle(which);
    DWORD mode = 0;
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0) {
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
