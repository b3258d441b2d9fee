// The Windows console behind the console library's interface.
//
// Every call that the console refuses is reported as success (0): the library has
// always drawn, moved and switched code pages on a best-effort basis, and a console
// that refuses one of them (a redirected handle, a closed window) leaves nothing that
// the program could do better.
#include <array>
#include <optional>
#include <vector>

#include "conlib/glyphs.hpp"
#include "platform/platform.hpp"
#include "platform/windows/console_input.hpp"
#include "platform/windows/key_records.hpp"
#include "platform/windows/win32.hpp"

namespace platform {
namespace {

constexpr wchar_t kReplacementCharacter = 0xFFFD;

// The program's switch of the console's output code page, which is put back on every
// way out while it is in force, and only then: once the program has put the console's
// own page back, a page another program sets is that program's. A Ctrl+C or
// Ctrl+Break calls the handler on a thread of its own while the program may be
// switching, so both switch under one lock, held across one SetConsoleOutputCP call
// and nothing else, and the program switches nothing once the break has come: the
// handler's is the last switch. The system's default handling then ends the process.
class CodePageSwitch {
public:
    void open()
    {
        const Locked locked(lock_);
        broken_ = false;
        own_page_.reset();
    }

    bool switch_to(UINT code_page)
    {
        const Locked locked(lock_);
        const UINT found = GetConsoleOutputCP();
        if (broken_ || SetConsoleOutputCP(code_page) == FALSE) {
            return false;
        }
        if (!own_page_) {
            own_page_ = found;  // the switch comes in force
        } else if (code_page == *own_page_) {
            own_page_.reset();  // the program put the console's own page back
        }
        return true;
    }

    // On a break, and when the console closes.
    void put_back(bool broken)
    {
        const Locked locked(lock_);
        broken_ = broken_ || broken;
        if (own_page_ && *own_page_ != 0) {  // 0: the console did not say its page
            SetConsoleOutputCP(*own_page_);
        }
        own_page_.reset();
    }

private:
    class Locked {
    public:
        explicit Locked(SRWLOCK& lock) : lock_(lock) { AcquireSRWLockExclusive(&lock_); }
        ~Locked() { ReleaseSRWLockExclusive(&lock_); }
        Locked(const Locked&) = delete;
        Locked& operator=(const Locked&) = delete;

    private:
        SRWLOCK& lock_;
    };

    SRWLOCK lock_ = SRWLOCK_INIT;
    bool broken_ = false;
    // The page the console had when the program's switch came in force, held only
    // while the switch is in force: the one thing that says what to put back.
    std::optional<UINT> own_page_;
};

CodePageSwitch code_page_switch;

BOOL WINAPI put_code_page_back_on_break(DWORD control_type)
{
    if (control_type == CTRL_C_EVENT || control_type == CTRL_BREAK_EVENT) {
        code_page_switch.put_back(true);
    }
    return FALSE;  // the system's default handling follows
}

// The console's screen, also when standard output is redirected: the echo of the
// typed name must still show, and never go into the redirected output.
HANDLE console_output()
{
    const HANDLE standard = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (GetConsoleMode(standard, &mode) != FALSE) {
        return standard;
    }
    return CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, 0, nullptr);
}

COORD to_coord(conlib::Coord at) { return COORD{static_cast<SHORT>(at.x), static_cast<SHORT>(at.y)}; }

SMALL_RECT to_small_rect(conlib::Rect area)
{
    return SMALL_RECT{static_cast<SHORT>(area.left), static_cast<SHORT>(area.top),
                      static_cast<SHORT>(area.right), static_cast<SHORT>(area.bottom)};
}

class WindowsConsole final : public conlib::ConsoleDevice {
public:
    WindowsConsole()
        : input_(GetStdHandle(STD_INPUT_HANDLE)),
          output_(console_output()),
          owns_output_(output_ != GetStdHandle(STD_OUTPUT_HANDLE) && output_ != INVALID_HANDLE_VALUE),
          ansi_code_page_(GetACP())
    {
        CONSOLE_SCREEN_BUFFER_INFO info{};
        if (GetConsoleScreenBufferInfo(output_, &info) != FALSE) {
            window_ = conlib::Rect{info.srWindow.Left, info.srWindow.Top, info.srWindow.Right,
                                   info.srWindow.Bottom};
            attribute_ = static_cast<conlib::Attribute>(info.wAttributes & 0xFF);
            last_cursor_ = conlib::Coord{info.dwCursorPosition.X, info.dwCursorPosition.Y};
        }
        for (unsigned byte = 0; byte < glyphs_.size(); ++byte) {
            glyphs_[byte] = visible_character(static_cast<std::uint8_t>(byte));
        }
        code_page_switch.open();
        SetConsoleCtrlHandler(put_code_page_back_on_break, TRUE);
    }

    ~WindowsConsole() override
    {
        code_page_switch.put_back(false);
        SetConsoleCtrlHandler(put_code_page_back_on_break, FALSE);
        if (owns_output_) {
            CloseHandle(output_);
        }
    }

    WindowsConsole(const WindowsConsole&) = delete;
    WindowsConsole& operator=(const WindowsConsole&) = delete;

    conlib::Rect window() override { return window_; }
    conlib::Attribute startup_attribute() const override { return attribute_; }

    // The console's own cursor, wherever another program on the console moved it; if
    // the console will not say, where this program last put it.
    conlib::IoError get_cursor(conlib::Coord& at) override
    {
        CONSOLE_SCREEN_BUFFER_INFO info{};
        if (GetConsoleScreenBufferInfo(output_, &info) != FALSE) {
            last_cursor_ = conlib::Coord{info.dwCursorPosition.X, info.dwCursorPosition.Y};
        }
        at = last_cursor_;
        return 0;
    }

    // Always a call, even to where the cursor was last put: something else may have
    // moved it since.
    conlib::IoError set_cursor(conlib::Coord at) override
    {
        SetConsoleCursorPosition(output_, to_coord(at));
        last_cursor_ = at;
        return 0;
    }

    conlib::IoError draw_cells(conlib::Coord at, std::span<const std::uint8_t> bytes,
                               conlib::Attribute attribute) override
    {
        if (bytes.empty()) {
            return 0;
        }
        // Characters and attributes together, in one call.
        cells_.clear();
        for (const std::uint8_t byte : bytes) {
            CHAR_INFO cell{};
            cell.Char.UnicodeChar = glyphs_[byte];
            cell.Attributes = attribute;
            cells_.push_back(cell);
        }
        const auto count = static_cast<SHORT>(cells_.size());
        SMALL_RECT region = to_small_rect({at.x, at.y, at.x + count - 1, at.y});
        WriteConsoleOutputW(output_, cells_.data(), COORD{count, 1}, COORD{0, 0}, &region);
        return 0;
    }

    conlib::IoError scroll_window_up(conlib::Attribute fill) override
    {
        const conlib::Rect area = window_;
        if (area.top == area.bottom) {
            // One row: nothing moves, the row only becomes blank.
            const auto width = static_cast<DWORD>(area.right - area.left + 1);
            const COORD start = to_coord({area.left, area.top});
            DWORD written = 0;
            FillConsoleOutputCharacterW(output_, L' ', width, start, &written);
            FillConsoleOutputAttribute(output_, fill, width, start, &written);
            return 0;
        }
        const SMALL_RECT source = to_small_rect({area.left, area.top + 1, area.right, area.bottom});
        // The clip keeps every change, the blank row included, inside the area.
        const SMALL_RECT clip = to_small_rect(area);
        CHAR_INFO blank{};
        blank.Char.UnicodeChar = L' ';
        blank.Attributes = fill;
        ScrollConsoleScreenBufferW(output_, &source, &clip, to_coord({area.left, area.top}), &blank);
        return 0;
    }

    conlib::IoError next_event(std::optional<conlib::InputEvent>& event) override
    {
        event.reset();
        const std::optional<INPUT_RECORD> record = input_.next();
        if (!record) {
            return 0;
        }
        if (record->EventType == KEY_EVENT) {
            event = conlib::InputEvent{conlib::InputEvent::Kind::key,
                                       keys_.translate(windows::fields_of(record->Event.KeyEvent))};
        } else {
            event = conlib::InputEvent{conlib::InputEvent::Kind::other, {}};
        }
        return 0;
    }

    // The console's own code page, which another program on the console may have
    // switched: that is the one to put back.
    conlib::IoError get_output_code_page(unsigned& code_page) override
    {
        if (const UINT current = GetConsoleOutputCP(); current != 0) {
            code_page = current;
        }
        return 0;
    }

    conlib::IoError set_output_code_page(unsigned code_page) override
    {
        code_page_switch.switch_to(code_page);
        return 0;
    }

    unsigned ansi_code_page() const override { return ansi_code_page_; }

    void wait_for_input() override { input_.wait_one_millisecond(); }

private:
    // A byte as the character that shows it: never a control that a terminal
    // behind the console (Wine's) would obey.
    wchar_t visible_character(std::uint8_t byte) const
    {
        const char narrow = static_cast<char>(byte);
        wchar_t wide = 0;
        if (MultiByteToWideChar(ansi_code_page_, 0, &narrow, 1, &wide, 1) != 1) {
            wide = kReplacementCharacter;
        }
        return static_cast<wchar_t>(conlib::visible_code_point(wide));
    }

    windows::ConsoleInput input_;
    HANDLE output_;
    bool owns_output_;
    UINT ansi_code_page_;
    conlib::Rect window_{};
    conlib::Attribute attribute_ = conlib::default_attribute;
    conlib::Coord last_cursor_{};
    std::array<wchar_t, 256> glyphs_{};  // each byte's character, found once
    windows::KeyTranslator keys_{windows::ansi_byte};
    std::vector<CHAR_INFO> cells_;
};

}  // namespace

std::unique_ptr<conlib::ConsoleDevice> open_console_device() { return std::make_unique<WindowsConsole>(); }

}  // namespace platform
