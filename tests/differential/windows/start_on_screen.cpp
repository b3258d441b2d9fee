// Starts a program on a console that already shows text, as a console a user has worked
// in does: it writes a screen's lines into the console's cells and puts the cursor where
// the screen file says, then runs the program on the same console and ends with its exit
// status. Wine's consoles do not know what a terminal showed before them, so the screen
// has to be made from inside.
//
//   start_on_screen SCREEN REPORT PROGRAM [ARGUMENT]...
//
// SCREEN is a file of lines: "cursor X Y" (window coordinates) and "row Y HEX", the
// row's text as hexadecimal bytes written from column 0 of window row Y. REPORT is a
// file this program writes: "started" once the program runs, "status N" once it has
// ended, or "error WHAT CODE" if it could not do its part (it then ends with status 1).
// Ctrl+C and Ctrl+Break do not end it, so that it can tell how the program ended.
#include <exception>
#include <string>
#include <vector>

#include "platform/windows/win32.hpp"

namespace {

HANDLE report_handle = INVALID_HANDLE_VALUE;

void report(const std::string& line)
{
    const std::string text = line + "\n";
    DWORD written = 0;
    WriteFile(report_handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

int fail(const std::string& what)
{
    report("error " + what + " " + std::to_string(GetLastError()));
    return 1;
}

bool read_file(const std::wstring& path, std::string& contents)
{
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) != FALSE && got != 0) {
        contents.append(buffer, got);
    }
    CloseHandle(file);
    return true;
}

int hex_digit(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

std::vector<std::string> words_of(const std::string& line)
{
    std::vector<std::string> words;
    std::size_t at = 0;
    while ((at = line.find_first_not_of(' ', at)) != std::string::npos) {
        const std::size_t end = line.find(' ', at);
        words.push_back(line.substr(at, end - at));
        at = end;
    }
    return words;
}

// Each line of the screen file into the console; false on a line it cannot read.
bool show_screen(const std::string& screen, HANDLE output)
{
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(output, &info) == FALSE) {
        return false;
    }
    const SHORT left = info.srWindow.Left;
    const SHORT top = info.srWindow.Top;
    std::size_t start = 0;
    while (start < screen.size()) {
        const std::size_t end = screen.find('\n', start);
        const std::vector<std::string> words = words_of(screen.substr(start, end - start));
        start = end == std::string::npos ? screen.size() : end + 1;
        if (words.empty()) {
            continue;
        }
        if (words[0] == "cursor" && words.size() == 3) {
            const COORD at{static_cast<SHORT>(left + std::stoi(words[1])),
                           static_cast<SHORT>(top + std::stoi(words[2]))};
            if (SetConsoleCursorPosition(output, at) == FALSE) {
                return false;
            }
        } else if (words[0] == "row" && (words.size() == 2 || words.size() == 3)) {
            const std::string hex = words.size() == 3 ? words[2] : "";
            std::string text;
            for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
                const int high = hex_digit(hex[i]);
                const int low = hex_digit(hex[i + 1]);
                if (high < 0 || low < 0) {
                    return false;
                }
                text += static_cast<char>(high * 16 + low);
            }
            const COORD at{left, static_cast<SHORT>(top + std::stoi(words[1]))};
            DWORD written = 0;
            if (WriteConsoleOutputCharacterA(output, text.data(), static_cast<DWORD>(text.size()), at,
                                             &written) == FALSE) {
                return false;
            }
        } else {
            return false;
        }
    }
    return true;
}

BOOL WINAPI outlive_break(DWORD control_type)
{
    return control_type == CTRL_C_EVENT || control_type == CTRL_BREAK_EVENT ? TRUE : FALSE;
}

std::wstring command_line(int argc, wchar_t** argv)
{
    std::wstring line;
    for (int i = 0; i < argc; ++i) {
        line += (line.empty() ? L"\"" : L" \"") + std::wstring(argv[i]) + L"\"";
    }
    return line;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 4) {
        return 2;
    }
    report_handle = CreateFileW(argv[2], GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                CREATE_ALWAYS, 0, nullptr);
    if (report_handle == INVALID_HANDLE_VALUE) {
        return 1;
    }
    std::string screen;
    if (!read_file(argv[1], screen)) {
        return fail("read_screen_file");
    }
    const HANDLE output = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    bool shown = false;
    try {
        shown = output != INVALID_HANDLE_VALUE && show_screen(screen, output);
    } catch (const std::exception&) {  // a number out of range
        shown = false;
    }
    if (!shown) {
        return fail("show_screen");
    }
    CloseHandle(output);

    SetConsoleCtrlHandler(outlive_break, TRUE);
    std::wstring line = command_line(argc - 3, argv + 3);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                       &started) == FALSE) {
        return fail("start_program");
    }
    report("started");
    WaitForSingleObject(started.hProcess, INFINITE);
    DWORD status = 1;
    GetExitCodeProcess(started.hProcess, &status);
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    report("status " + std::to_string(status));
    CloseHandle(report_handle);
    return static_cast<int>(status);
}
