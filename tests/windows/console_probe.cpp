/*
 * Reaches the console through the process's standard handles, so that tests can stage input and
 * inspect the screen apart from the device under test. Input records are built by key, stroke and
 * focus_event, chained by join and put into the queue by inject or hold_key; events_waiting and
 * take_records then show what is left there. The cell and cursor helpers work on the screen buffer
 * directly. Report gathers outcomes in memory, because show wipes that buffer before it writes
 * them and so has to come after the last check that reads cells.
 */
#include "console_probe.hpp"

#include <cstdio>

namespace checks {
namespace {

HANDLE input() { return GetStdHandle(STD_INPUT_HANDLE); }

HANDLE output() { return GetStdHandle(STD_OUTPUT_HANDLE); }

COORD to_coord(conlib::Coord at) { return COORD{static_cast<SHORT>(at.x), static_cast<SHORT>(at.y)}; }

void write_line(const std::string& text)
{
    const std::string line = text + "\r\n";
    DWORD written = 0;
    WriteConsoleA(output(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

}  // namespace

INPUT_RECORD key(bool down, WORD virtual_key, WORD scan_code, wchar_t character, DWORD control_keys)
{
    INPUT_RECORD record{};
    record.EventType = KEY_EVENT;
    record.Event.KeyEvent.bKeyDown = down ? TRUE : FALSE;
    record.Event.KeyEvent.wRepeatCount = 1;
    record.Event.KeyEvent.wVirtualKeyCode = virtual_key;
    record.Event.KeyEvent.wVirtualScanCode = scan_code;
    record.Event.KeyEvent.uChar.UnicodeChar = character;
    record.Event.KeyEvent.dwControlKeyState = control_keys;
    return record;
}

std::vector<INPUT_RECORD> stroke(WORD virtual_key, WORD scan_code, wchar_t character, DWORD control_keys)
{
    return {key(true, virtual_key, scan_code, character, control_keys),
            key(false, virtual_key, scan_code, character, control_keys)};
}

INPUT_RECORD focus_event()
{
    INPUT_RECORD record{};
    record.EventType = FOCUS_EVENT;
    record.Event.FocusEvent.bSetFocus = TRUE;
    return record;
}

std::vector<INPUT_RECORD> join(std::initializer_list<std::vector<INPUT_RECORD>> parts)
{
    std::vector<INPUT_RECORD> all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

void inject(const std::vector<INPUT_RECORD>& records)
{
    FlushConsoleInputBuffer(input());
    DWORD written = 0;
    WriteConsoleInputW(input(), records.data(), static_cast<DWORD>(records.size()), &written);
}

DWORD events_waiting()
{
    DWORD count = 0;
    GetNumberOfConsoleInputEvents(input(), &count);
    return count;
}

// ReadConsoleInputW waits while the queue is empty, so the number of events is asked first and an
// empty queue gives an empty vector at once. When fewer than `count` records are waiting, the
// result shrinks to the number read.
std::vector<INPUT_RECORD> take_records(DWORD count)
{
    std::vector<INPUT_RECORD> records(count);
    DWORD read = 0;
    if (count == 0 || events_waiting() == 0 ||
        ReadConsoleInputW(input(), records.data(), count, &read) == FALSE) {
        read = 0;
    }
    records.resize(read);
    return records;
}

// A queued record can't be changed in place, so the whole queue is taken out, altered at its end
// and written back in the same order. With a press of count 1 last in the queue, 2 repeats make it
// 3; after a release, another key or an empty queue, a new record with count 2 is added.
void hold_key(const INPUT_RECORD& press, WORD repeats)
{
    std::vector<INPUT_RECORD> queued = take_records(events_waiting());
    const bool merges = !queued.empty() && queued.back().EventType == KEY_EVENT &&
                        queued.back().Event.KeyEvent.bKeyDown != FALSE &&
                        queued.back().Event.KeyEvent.wVirtualKeyCode == press.Event.KeyEvent.wVirtualKeyCode;
    if (merges) {
        queued.back().Event.KeyEvent.wRepeatCount += repeats;
    } else {
        INPUT_RECORD repeated = press;
        repeated.Event.KeyEvent.wRepeatCount = repeats;
        queued.push_back(repeated);
    }
    DWORD written = 0;
    WriteConsoleInputW(input(), queued.data(), static_cast<DWORD>(queued.size()), &written);
}

// Keeps as many characters as were read, so a short read gives a shorter string, which then fails
// the caller's comparison.
std::wstring read_cells(conlib::Coord at, std::size_t count)
{
    std::wstring text(count, L'\0');
    DWORD read = 0;
    ReadConsoleOutputCharacterW(output(), text.data(), static_cast<DWORD>(count), to_coord(at), &read);
    text.resize(read);
    return text;
}

std::vector<WORD> read_attributes(conlib::Coord at, std::size_t count)
{
    std::vector<WORD> attributes(count);
    DWORD read = 0;
    ReadConsoleOutputAttribute(output(), attributes.data(), static_cast<DWORD>(count), to_coord(at), &read);
    attributes.resize(read);
    return attributes;
}

void write_cells(conlib::Coord at, const std::wstring& text)
{
    DWORD written = 0;
    WriteConsoleOutputCharacterW(output(), text.data(), static_cast<DWORD>(text.size()), to_coord(at),
                                 &written);
}

conlib::Coord console_cursor()
{
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(output(), &info);
    return conlib::Coord{info.dwCursorPosition.X, info.dwCursorPosition.Y};
}

void move_cursor(conlib::Coord at) { SetConsoleCursorPosition(output(), to_coord(at)); }

// A backslash is escaped like a control byte, so it can't be taken for the start of an escape: the
// bytes 41 0D 5C come out as "A\x0D\x5C", quotes included.
std::string printable(const std::vector<std::uint8_t>& bytes)
{
    std::string text;
    for (const std::uint8_t byte : bytes) {
        if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
            text += static_cast<char>(byte);
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", byte);
            text += escape;
        }
    }
    return "\"" + text + "\"";
}

// Each UTF-16 unit is shown by itself, so L"cd" becomes "U+0063 U+0064 " and a surrogate pair
// takes two entries.
std::string printable(const std::wstring& text)
{
    std::string shown;
    for (const wchar_t unit : text) {
        char escape[12];
        std::snprintf(escape, sizeof escape, "U+%04X ", static_cast<unsigned>(unit));
        shown += escape;
    }
    return shown;
}

void Report::check(bool passed, const std::string& name, const std::string& detail)
{
    if (passed) {
        ++passed_;
    } else {
        failures_.push_back(name + (detail.empty() ? "" : ": " + detail));
    }
}

bool Report::show()
{
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(output(), &info);
    // The fill covers the whole buffer, not just the window: 80 by 25 gives 2000 cells. Characters
    // and attributes need a call each, and the checks change both.
    const auto cells = static_cast<DWORD>(info.dwSize.X * info.dwSize.Y);
    DWORD written = 0;
    FillConsoleOutputCharacterW(output(), L' ', cells, COORD{0, 0}, &written);
    FillConsoleOutputAttribute(output(), 0x07, cells, COORD{0, 0}, &written);
    SetConsoleCursorPosition(output(), COORD{0, 0});
    for (const auto& failure : failures_) {
        write_line("FAILED " + failure);
    }
    write_line(std::to_string(passed_) + " passed, " + std::to_string(failures_.size()) + " failed");
    return failures_.empty();
}

}  // namespace checks
