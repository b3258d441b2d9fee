// Hosts a program in a pseudo console, as Windows Terminal hosts console programs: the
// console reads the keys as VT from one pipe and draws its screen as VT into another.
//
//   pseudo_console_host COLUMNS ROWS KEYS OUTPUT REPORT PROGRAM [ARGUMENT]...
//
// KEYS is a file that another process appends key bytes to, as a terminal sends them;
// the host passes on what it gains while the program runs. OUTPUT is a file the host
// appends everything the console writes to, as it comes. REPORT is a file the host
// writes: "status N" once the program has ended, "closed" once the console has closed
// and its output is all in OUTPUT, or "error WHAT CODE" when it could not do its part
// (it then ends with status 1). The host ends with the program's exit status.
//
// The host must run on a console of its own with its standard handles left as they are:
// the program then takes the pseudo console's handles rather than the host's.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/windows/win32.hpp"

namespace {

// Not in every MinGW's headers: the pseudo console's handle and its start-up attribute.
using PseudoConsole = void*;
constexpr DWORD_PTR kPseudoConsoleAttribute = 0x00020016;
using CreatePseudoConsoleFunction = HRESULT(WINAPI*)(COORD, HANDLE, HANDLE, DWORD, PseudoConsole*);
using ClosePseudoConsoleFunction = void(WINAPI*)(PseudoConsole);

HANDLE report_handle = INVALID_HANDLE_VALUE;

void report(const std::string& line)
{
    const std::string text = line + "\n";
    DWORD written = 0;
    WriteFile(report_handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

int fail(const std::string& what, unsigned long code)
{
    report("error " + what + " " + std::to_string(code));
    return 1;
}

template <typename Function>
Function kernel32_function(const char* name)
{
    const FARPROC found = GetProcAddress(GetModuleHandleW(L"kernel32.dll"), name);
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(found));
}

struct OutputCopy {
    HANDLE from = INVALID_HANDLE_VALUE;
    HANDLE to = INVALID_HANDLE_VALUE;
};

DWORD WINAPI copy_output(void* parameter)
{
    const auto* copy = static_cast<const OutputCopy*>(parameter);
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(copy->from, buffer, sizeof buffer, &got, nullptr) != FALSE && got != 0) {
        DWORD written = 0;
        WriteFile(copy->to, buffer, got, &written, nullptr);
    }
    return 0;
}

// What the keys file has gained since the last call, into the console's input.
void pass_on_keys(HANDLE keys, HANDLE console_input)
{
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(keys, buffer, sizeof buffer, &got, nullptr) != FALSE && got != 0) {
        DWORD written = 0;
        WriteFile(console_input, buffer, got, &written, nullptr);
    }
}

std::wstring command_line(int argc, wchar_t** argv)
{
    std::wstring line;
    for (int i = 0; i < argc; ++i) {
        line += (line.empty() ? L"\"" : L" \"") + std::wstring(argv[i]) + L"\"";
    }
    return line;
}

HANDLE open_shared(const wchar_t* path, DWORD access, DWORD disposition)
{
    return CreateFileW(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       disposition, 0, nullptr);
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 7) {
        return 2;
    }
    report_handle = open_shared(argv[5], GENERIC_WRITE, CREATE_ALWAYS);
    if (report_handle == INVALID_HANDLE_VALUE) {
        return 1;
    }
    const COORD size{static_cast<SHORT>(_wtoi(argv[1])), static_cast<SHORT>(_wtoi(argv[2]))};
    const HANDLE keys = open_shared(argv[3], GENERIC_READ, OPEN_EXISTING);
    const HANDLE output = open_shared(argv[4], GENERIC_WRITE, CREATE_ALWAYS);
    if (keys == INVALID_HANDLE_VALUE || output == INVALID_HANDLE_VALUE) {
        return fail("open_files", GetLastError());
    }

    const auto create_pseudo_console = kernel32_function<CreatePseudoConsoleFunction>("CreatePseudoConsole");
    const auto close_pseudo_console = kernel32_function<ClosePseudoConsoleFunction>("ClosePseudoConsole");
    if (create_pseudo_console == nullptr || close_pseudo_console == nullptr) {
        return fail("find_pseudo_console", GetLastError());
    }
    HANDLE input_read = nullptr;
    HANDLE input_write = nullptr;
    HANDLE output_read = nullptr;
    HANDLE output_write = nullptr;
    if (CreatePipe(&input_read, &input_write, nullptr, 0) == FALSE ||
        CreatePipe(&output_read, &output_write, nullptr, 0) == FALSE) {
        return fail("make_pipes", GetLastError());
    }
    PseudoConsole console = nullptr;
    const HRESULT created = create_pseudo_console(size, input_read, output_write, 0, &console);
    if (FAILED(created)) {
        return fail("create_pseudo_console", static_cast<unsigned long>(created));
    }
    // The console holds its own copies: the output pipe ends when the console does.
    CloseHandle(input_read);
    CloseHandle(output_write);
    OutputCopy copy{output_read, output};
    const HANDLE copier = CreateThread(nullptr, 0, copy_output, &copy, 0, nullptr);
    if (copier == nullptr) {
        return fail("start_thread", GetLastError());
    }

    SIZE_T attributes_size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &attributes_size);
    std::vector<std::uint64_t> attributes_memory(attributes_size / sizeof(std::uint64_t) + 1);
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes_memory.data());
    if (InitializeProcThreadAttributeList(attributes, 1, 0, &attributes_size) == FALSE ||
        UpdateProcThreadAttribute(attributes, 0, kPseudoConsoleAttribute, console, sizeof console, nullptr,
                                  nullptr) == FALSE) {
        return fail("set_attributes", GetLastError());
    }
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.lpAttributeList = attributes;
    std::wstring line = command_line(argc - 6, argv + 6);
    PROCESS_INFORMATION started{};
    if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, EXTENDED_STARTUPINFO_PRESENT, nullptr,
                       nullptr, &startup.StartupInfo, &started) == FALSE) {
        return fail("start_program", GetLastError());
    }
    // Keys a millisecond apart stay apart, as a terminal writes them: the console reads
    // an Esc and the key after it in one read as Alt and that key.
    while (WaitForSingleObject(started.hProcess, 1) == WAIT_TIMEOUT) {
        pass_on_keys(keys, input_write);
    }
    DWORD status = 1;
    GetExitCodeProcess(started.hProcess, &status);
    report("status " + std::to_string(status));

    close_pseudo_console(console);
    CloseHandle(input_write);
    if (WaitForSingleObject(copier, 10000) != WAIT_OBJECT_0) {
        return fail("close_output", 0);
    }
    report("closed");
    DeleteProcThreadAttributeList(attributes);
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    CloseHandle(output);
    CloseHandle(report_handle);
    return static_cast<int>(status);
}
