#include "platform/platform.hpp"

#include "platform/status_numbers.hpp"
#include "platform/windows/handle_io.hpp"
#include "platform/windows/win32.hpp"

namespace platform {
namespace {

class HandleStream final : public conlib::ByteStream {
public:
    explicit HandleStream(HANDLE handle) : handle_(handle) {}

    conlib::IoError read(std::span<std::uint8_t> bytes, std::size_t& count) override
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

    conlib::IoError write(std::span<const std::uint8_t> bytes, std::size_t& count) override
    {
        count = 0;
        DWORD written = 0;
        const BOOL wrote =
            WriteFile(handle_, bytes.data(), windows::piece_size(bytes.size()), &written, nullptr);
        if (wrote == FALSE) {
            return as_io_error(GetLastError());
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
