// Another program on a console, for the tests: it reads the console back, or moves
// its cursor and writes into it, as any program that shares a console could. It works
// on the console it was started in, or, after "attach PID", on the console of that
// process. What it finds goes to the standard output it was started with.
//
//   console_peer processes                   each process: pid, parent pid, image path
//   console_peer [attach PID] dump           the buffer, window, cursor, code pages, queued records
//   console_peer [attach PID] move X Y       the cursor to column X of row Y
//   console_peer [attach PID] write X Y TEXT TEXT into the cells from (X, Y); the cursor stays
//   console_peer [attach PID] lines X Y FILE each line of FILE (UTF-8) into the cells from column X,
//                                            row Y for the first line, row Y + 1 for the next...
//   console_peer [attach PID] window X Y     the window's top left corner to (X, Y), its size kept
//   console_peer [attach PID] paint X Y COUNT ATTRIBUTE   COUNT cells from (X, Y) in ATTRIBUTE (hex)
//   console_peer await COUNT                 waits, reading nothing, until COUNT key presses are queued
//   console_peer run REPORT PROGRAM [ARGUMENT]...
//       runs PROGRAM on this console and waits for it; then writes "status N" and a dump
//       into the file REPORT, and ends with PROGRAM's exit status. Ctrl+C does not end it.
//
// A dump is lines of words, numbers in decimal unless said:
//   buffer W H | window LEFT TOP RIGHT BOTTOM | cursor X Y | attribute A (hex)
//   output_code_page N | input_code_page N
//   row Y TEXT               each buffer row's characters in UTF-8, trailing blanks left out
//   attributes Y A*N ...     each buffer row's attributes (hex) as runs of N cells
//   record key DOWN REPEAT VK SCAN CHAR STATE (the last four in hex) | record other TYPE
//   end
// Exit status: 0 done, 1 the console or the program could not be reached, 2 a wrong
// command line (run: PROGRAM's status).
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "platform/windows/win32.hpp"  // before the headers that build on <windows.h>

#include <tlhelp32.h>

namespace {

using Arguments = std::vector<std::wstring>;

HANDLE report_handle = INVALID_HANDLE_VALUE;  // where reports go: standard output as it was at start-up

void report(const std::string& line)
{
    const std::string text = line + "\n";
    DWORD written = 0;
    WriteFile(report_handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

std::string utf8_of(const std::wstring& text)
{
    if (text.empty()) {
        return {};
    }
    const auto size = static_cast<int>(text.size());
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, bytes.data(), length, nullptr, nullptr);
    return bytes;
}

std::string hex(unsigned long value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%lx", value);
    return text;
}

long number(const std::wstring& text, int base = 10) { return std::wcstol(text.c_str(), nullptr, base); }

SHORT coordinate(const std::wstring& text) { return static_cast<SHORT>(number(text)); }

HANDLE open_console(const wchar_t* name)
{
    return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, 0, nullptr);
}

std::wstring wide_of(const std::string& bytes)
{
    if (bytes.empty()) {
        return {};
    }
    const auto size = static_cast<int>(bytes.size());
    const int length = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), size, nullptr, 0);
    std::wstring text(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, bytes.data(), size, text.data(), length);
    return text;
}

int list_processes()
{
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return 1;
    }
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL found = Process32FirstW(snapshot, &entry); found != FALSE;
         found = Process32NextW(snapshot, &entry)) {
        std::wstring path = entry.szExeFile;
        if (const HANDLE process =
                OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID)) {
            wchar_t full[MAX_PATH];
            DWORD length = MAX_PATH;
            if (QueryFullProcessImageNameW(process, 0, full, &length) != FALSE) {
                path.assign(full, length);
            }
            CloseHandle(process);
        }
        report(std::to_string(entry.th32ProcessID) + " " + std::to_string(entry.th32ParentProcessID) + " " +
               utf8_of(path));
    }
    CloseHandle(snapshot);
    return 0;
}

// A row's attributes as runs, so that a row in one colour reads "7*80".
std::string attribute_runs(const std::vector<WORD>& attributes)
{
    std::string text;
    for (std::size_t start = 0; start < attributes.size();) {
        std::size_t end = start;
        while (end < attributes.size() && attributes[end] == attributes[start]) {
            ++end;
        }
        text += ' ';
        text += hex(attributes[start]);
        text += '*';
        text += std::to_string(end - start);
        start = end;
    }
    return text;
}

std::string describe(const INPUT_RECORD& record)
{
    if (record.EventType != KEY_EVENT) {
        return "record other " + hex(record.EventType);
    }
    const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
    return "record key " + std::to_string(key.bKeyDown != FALSE ? 1 : 0) + " " +
           std::to_string(key.wRepeatCount) + " " + hex(key.wVirtualKeyCode) + " " +
           hex(key.wVirtualScanCode) + " " + hex(key.uChar.UnicodeChar) + " " + hex(key.dwControlKeyState);
}

std::vector<INPUT_RECORD> queued_records(HANDLE input)
{
    DWORD queued = 0;
    GetNumberOfConsoleInputEvents(input, &queued);
    std::vector<INPUT_RECORD> records(queued);
    DWORD peeked = 0;
    if (queued != 0 && PeekConsoleInputW(input, records.data(), queued, &peeked) == FALSE) {
        peeked = 0;
    }
    records.resize(peeked);
    return records;
}

void dump(HANDLE output, HANDLE input)
{
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(output, &info);
    const SMALL_RECT& window = info.srWindow;
    report("buffer " + std::to_string(info.dwSize.X) + " " + std::to_string(info.dwSize.Y));
    report("window " + std::to_string(window.Left) + " " + std::to_string(window.Top) + " " +
           std::to_string(window.Right) + " " + std::to_string(window.Bottom));
    report("cursor " + std::to_string(info.dwCursorPosition.X) + " " +
           std::to_string(info.dwCursorPosition.Y));
    report("attribute " + hex(info.wAttributes));
    report("output_code_page " + std::to_string(GetConsoleOutputCP()));
    report("input_code_page " + std::to_string(GetConsoleCP()));

    const auto width = static_cast<DWORD>(info.dwSize.X);
    for (SHORT y = 0; y < info.dwSize.Y; ++y) {
        std::wstring characters(width, L' ');
        DWORD read = 0;
        ReadConsoleOutputCharacterW(output, characters.data(), width, COORD{0, y}, &read);
        characters.resize(read);
        characters.erase(characters.find_last_not_of(L' ') + 1);
        report("row " + std::to_string(y) + " " + utf8_of(characters));
        std::vector<WORD> attributes(width, 0);
        ReadConsoleOutputAttribute(output, attributes.data(), width, COORD{0, y}, &read);
        attributes.resize(read);
        report("attributes " + std::to_string(y) + attribute_runs(attributes));
    }
    for (const INPUT_RECORD& record : queued_records(input)) {
        report(describe(record));
    }
    report("end");
}

// Text that no command line could carry whole (quotes, cmd's own signs) comes in a file.
int write_lines(HANDLE output, COORD at, const std::wstring& path)
{
    const HANDLE file =
        CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        report("error open " + std::to_string(GetLastError()));
        return 1;
    }
    std::string bytes;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) != FALSE && got != 0) {
        bytes.append(buffer, got);
    }
    CloseHandle(file);
    for (std::size_t start = 0; start < bytes.size(); ++at.Y) {
        std::size_t end = bytes.find('\n', start);
        end = end == std::string::npos ? bytes.size() : end;
        std::wstring line = wide_of(bytes.substr(start, end - start));
        if (!line.empty() && line.back() == L'\r') {
            line.pop_back();
        }
        DWORD done = 0;
        WriteConsoleOutputCharacterW(output, line.data(), static_cast<DWORD>(line.size()), at, &done);
        start = end + 1;
    }
    return 0;
}

int move_window(HANDLE output, COORD to)
{
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(output, &info) == FALSE) {
        return 1;
    }
    const SMALL_RECT& now = info.srWindow;
    const SMALL_RECT moved{to.X, to.Y, static_cast<SHORT>(to.X + now.Right - now.Left),
                           static_cast<SHORT>(to.Y + now.Bottom - now.Top)};
    return SetConsoleWindowInfo(output, TRUE, &moved) != FALSE ? 0 : 1;
}

int await_key_presses(HANDLE input, long count)
{
    for (;;) {
        long presses = 0;
        for (const INPUT_RECORD& record : queued_records(input)) {
            presses += record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown != FALSE ? 1 : 0;
        }
        if (presses >= count) {
            return 0;
        }
        Sleep(10);
    }
}

// Survives the Ctrl+C that ends the program it runs, so that it can tell how it ended.
BOOL WINAPI outlive_break(DWORD control_type)
{
    return control_type == CTRL_C_EVENT || control_type == CTRL_BREAK_EVENT ? TRUE : FALSE;
}

std::wstring quoted(const std::wstring& argument) { return L"\"" + argument + L"\""; }

int run(const std::wstring& report_path, const Arguments& command)
{
    std::wstring line;
    for (const std::wstring& argument : command) {
        line += (line.empty() ? L"" : L" ") + quoted(argument);
    }
    SetConsoleCtrlHandler(outlive_break, TRUE);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                       &started) == FALSE) {
        return 1;
    }
    WaitForSingleObject(started.hProcess, INFINITE);
    DWORD status = 1;
    GetExitCodeProcess(started.hProcess, &status);
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);

    report_handle = CreateFileW(report_path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    report("status " + std::to_string(status));
    dump(open_console(L"CONOUT$"), open_console(L"CONIN$"));
    CloseHandle(report_handle);
    return static_cast<int>(status);
}

int usage()
{
    report("usage: console_peer processes | [attach PID] dump | [attach PID] move X Y | "
           "[attach PID] write X Y TEXT | [attach PID] lines X Y FILE | [attach PID] window X Y | "
           "[attach PID] paint X Y COUNT ATTRIBUTE | await COUNT | "
           "run REPORT PROGRAM [ARGUMENT]...");
    return 2;
}

int on_console(const Arguments& arguments)
{
    const std::wstring& command = arguments.empty() ? L"" : arguments[0];
    const HANDLE output = open_console(L"CONOUT$");
    const HANDLE input = open_console(L"CONIN$");
    if (output == INVALID_HANDLE_VALUE || input == INVALID_HANDLE_VALUE) {
        report("error open " + std::to_string(GetLastError()));
        return 1;
    }
    if (command == L"dump" && arguments.size() == 1) {
        dump(output, input);
        return 0;
    }
    if (command == L"await" && arguments.size() == 2) {
        return await_key_presses(input, number(arguments[1]));
    }
    if (arguments.size() < 3) {
        return usage();
    }
    const COORD at{coordinate(arguments[1]), coordinate(arguments[2])};
    DWORD done = 0;
    if (command == L"move" && arguments.size() == 3) {
        return SetConsoleCursorPosition(output, at) != FALSE ? 0 : 1;
    }
    if (command == L"write" && arguments.size() == 4) {
        const std::wstring& text = arguments[3];
        WriteConsoleOutputCharacterW(output, text.data(), static_cast<DWORD>(text.size()), at, &done);
        return 0;
    }
    if (command == L"lines" && arguments.size() == 4) {
        return write_lines(output, at, arguments[3]);
    }
    if (command == L"window" && arguments.size() == 3) {
        return move_window(output, at);
    }
    if (command == L"paint" && arguments.size() == 5) {
        const auto count = static_cast<DWORD>(number(arguments[3]));
        FillConsoleOutputAttribute(output, static_cast<WORD>(number(arguments[4], 16)), count, at, &done);
        return 0;
    }
    return usage();
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    report_handle = GetStdHandle(STD_OUTPUT_HANDLE);
    Arguments arguments(argv + 1, argv + argc);
    if (arguments.size() == 1 && arguments[0] == L"processes") {
        return list_processes();
    }
    if (arguments.size() >= 3 && arguments[0] == L"run") {
        return run(arguments[1], Arguments(arguments.begin() + 2, arguments.end()));
    }
    if (arguments.size() >= 2 && arguments[0] == L"attach") {
        const auto pid = static_cast<DWORD>(number(arguments[1]));
        FreeConsole();
        if (AttachConsole(pid) == FALSE) {
            report("error attach " + std::to_string(GetLastError()));
            return 1;
        }
        arguments.erase(arguments.begin(), arguments.begin() + 2);
    }
    return on_console(arguments);
}
