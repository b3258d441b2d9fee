// This process's own console, seen from outside the device: key records put into its
// input queue, and cells, attributes and code pages read back.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "conlib/device.hpp"
#include "platform/windows/win32.hpp"

namespace checks {

inline constexpr DWORD kAltNumpadBit = 0x04000000;

INPUT_RECORD key(bool down, WORD virtual_key, WORD scan_code, wchar_t character = 0, DWORD control_keys = 0);
// A press and its release.
std::vector<INPUT_RECORD> stroke(WORD virtual_key, WORD scan_code, wchar_t character = 0,
                                 DWORD control_keys = 0);
INPUT_RECORD focus_event();

std::vector<INPUT_RECORD> join(std::initializer_list<std::vector<INPUT_RECORD>> parts);

// Empties the input queue, then puts `records` into it.
void inject(const std::vector<INPUT_RECORD>& records);
DWORD events_waiting();
// Reads up to `count` records out of the queue, as another program on the console would.
std::vector<INPUT_RECORD> take_records(DWORD count);
// Adds `repeats` repeats of the held key `press` as the console host does: into the
// last queued record when that is the same key's press, else as a record of its own.
void hold_key(const INPUT_RECORD& press, WORD repeats);

std::wstring read_cells(conlib::Coord at, std::size_t count);
std::vector<WORD> read_attributes(conlib::Coord at, std::size_t count);
void write_cells(conlib::Coord at, const std::wstring& text);
conlib::Coord console_cursor();
// Moves the console's cursor, as another program on the console would.
void move_cursor(conlib::Coord at);

// The bytes as C-style escapes, for messages.
std::string printable(const std::vector<std::uint8_t>& bytes);
std::string printable(const std::wstring& text);

// Collects the outcome of every check, and shows them all at the end.
class Report {
public:
    void check(bool passed, const std::string& name, const std::string& detail = "");
    // Clears the console and writes the outcomes; true when all passed.
    bool show();

private:
    std::vector<std::string> failures_;
    int passed_ = 0;
};

}  // namespace checks
