// The library and the dialogue on the in-memory model of the Windows console: each
// key as the key records a Windows console makes of it (written out here with their
// own virtual keys and scan codes), the wait's keys arriving one by one as the
// dialogue finds the queue empty.
#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <stdexcept>

#include "conlib/screen_session.hpp"
#include "consoles.hpp"
#include "greeting_dialogue.hpp"
#include "memory_console.hpp"
#include "open_console.hpp"
#include "operations/console_operations.hpp"
#include "reference.hpp"

namespace differential {
namespace {

using conlib::InputEvent;
using Events = std::vector<InputEvent>;
using Kind = Key::Kind;

// Control-key state bits and the keys' codes, as a Windows console reports them.
constexpr std::uint32_t kLeftAlt = 0x02;
constexpr std::uint32_t kLeftCtrl = 0x08;
constexpr std::uint32_t kShift = 0x10;
constexpr std::uint32_t kNumLock = 0x20;  // on, as on most keyboards
constexpr std::uint32_t kCapsLock = 0x80;
constexpr std::uint32_t kEnhanced = 0x100;

struct Record {
    std::uint16_t virtual_key = 0;
    std::uint16_t scan_code = 0;
    std::uint8_t character = 0;
    std::uint32_t state = 0;
};

InputEvent event(const Record& r, bool down)
{
    InputEvent e;
    e.key.key_down = down;
    e.key.virtual_key = r.virtual_key;
    e.key.scan_code = r.scan_code;
    e.key.character = r.character;
    e.key.control_keys = r.state | kNumLock;
    return e;
}

Events tap(const Record& r) { return {event(r, true), event(r, false)}; }

// The modifiers' own records around a key held with them.
Events held_with(bool ctrl, bool shift, Record key)
{
    Events out;
    std::uint32_t state = 0;
    if (ctrl) {
        state |= kLeftCtrl;
        out.push_back(event({0x11, 0x1D, 0, state}, true));
    }
    if (shift) {
        state |= kShift;
        out.push_back(event({0x10, 0x2A, 0, state}, true));
    }
    key.state |= state;
    for (const InputEvent& e : tap(key)) {
        out.push_back(e);
    }
    if (shift) {
        state &= ~kShift;
        out.push_back(event({0x10, 0x2A, 0, state}, false));
    }
    if (ctrl) {
        state &= ~kLeftCtrl;
        out.push_back(event({0x11, 0x1D, 0, state}, false));
    }
    return out;
}

Events character_records(std::uint32_t code)
{
    const unsigned char byte = reference::byte_of_character(code);
    const bool upper = (code >= 'A' && code <= 'Z') || (code >= 0xC0 && code <= 0xDE && code != 0xD7);
    std::uint16_t virtual_key = 0;
    if ((code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z')) {
        virtual_key = static_cast<std::uint16_t>(code & ~0x20U);
    } else if (code >= '0' && code <= '9') {
        virtual_key = static_cast<std::uint16_t>(code);
    } else if (code == ' ') {
        virtual_key = 0x20;
    }
    return held_with(false, upper, {virtual_key, 0, byte, 0});
}

// The grey navigation keys and the function keys: virtual key and scan code.
std::optional<Record> navigation(const Key& key)
{
    switch (key.kind) {
    case Kind::left: return Record{0x25, 0x4B, 0, kEnhanced};
    case Kind::right: return Record{0x27, 0x4D, 0, kEnhanced};
    case Kind::up: return Record{0x26, 0x48, 0, kEnhanced};
    case Kind::down: return Record{0x28, 0x50, 0, kEnhanced};
    case Kind::home: return Record{0x24, 0x47, 0, kEnhanced};
    case Kind::end: return Record{0x23, 0x4F, 0, kEnhanced};
    case Kind::insert: return Record{0x2D, 0x52, 0, kEnhanced};
    case Kind::del: return Record{0x2E, 0x53, 0, kEnhanced};
    case Kind::page_up: return Record{0x21, 0x49, 0, kEnhanced};
    case Kind::page_down: return Record{0x22, 0x51, 0, kEnhanced};
    case Kind::function: {
        const auto n = static_cast<std::uint16_t>(key.code);
        const auto scan = static_cast<std::uint16_t>(n <= 10 ? 0x3A + n : 0x4C + n);  // F11 0x57, F12 0x58
        return Record{static_cast<std::uint16_t>(0x6F + n), scan, 0, 0};
    }
    default: return std::nullopt;
    }
}

Events alt_keypad_records(const std::string& digits)
{
    // The keypad's digit keys by their scan codes, 0 to 9.
    static constexpr std::array<std::uint16_t, 10> kScan{0x52, 0x4F, 0x50, 0x51, 0x4B,
                                                         0x4C, 0x4D, 0x47, 0x48, 0x49};
    Events out{event({0x12, 0x38, 0, kLeftAlt}, true)};
    unsigned value = 0;
    for (const char d : digits) {
        const auto digit = static_cast<unsigned>(d - '0');
        value = (value * 10 + digit) % 256;
        for (const InputEvent& e :
             tap({static_cast<std::uint16_t>(0x60 + digit), kScan.at(digit), 0, kLeftAlt})) {
            out.push_back(e);
        }
    }
    // As a real console does, the release of Alt carries the composed character.
    out.push_back(event({0x12, 0x38, static_cast<std::uint8_t>(value), 0}, false));
    return out;
}

Events lone_modifier_records(Key::Modifier modifier)
{
    switch (modifier) {
    case Key::Modifier::shift:
        return {event({0x10, 0x2A, 0, kShift}, true), event({0x10, 0x2A, 0, 0}, false)};
    case Key::Modifier::ctrl:
        return {event({0x11, 0x1D, 0, kLeftCtrl}, true), event({0x11, 0x1D, 0, 0}, false)};
    case Key::Modifier::alt:
        return {event({0x12, 0x38, 0, kLeftAlt}, true), event({0x12, 0x38, 0, 0}, false)};
    case Key::Modifier::caps_lock:  // on, then off again
        return {event({0x14, 0x3A, 0, kCapsLock}, true), event({0x14, 0x3A, 0, kCapsLock}, false),
                event({0x14, 0x3A, 0, 0}, true), event({0x14, 0x3A, 0, 0}, false)};
    case Key::Modifier::num_lock: {  // off, then on again
        InputEvent off_down = event({0x90, 0x45, 0, kEnhanced}, true);
        off_down.key.control_keys &= ~kNumLock;
        InputEvent off_up = off_down;
        off_up.key.key_down = false;
        return {off_down, off_up, event({0x90, 0x45, 0, kEnhanced}, true),
                event({0x90, 0x45, 0, kEnhanced}, false)};
    }
    case Key::Modifier::scroll_lock:
        return {event({0x91, 0x46, 0, 0x40}, true), event({0x91, 0x46, 0, 0x40}, false),
                event({0x91, 0x46, 0, 0}, true), event({0x91, 0x46, 0, 0}, false)};
    }
    return {};
}

Events key_records(const Key& key)
{
    switch (key.kind) {
    case Kind::character: return character_records(key.code);
    case Kind::ctrl_letter: {
        const auto letter = static_cast<std::uint16_t>(key.code & ~0x20U);
        return held_with(true, false, {letter, 0, static_cast<std::uint8_t>(key.code & 0x1F), 0});
    }
    case Kind::enter: return tap({0x0D, 0x1C, 13, 0});
    case Kind::keypad_enter: return tap({0x0D, 0x1C, 13, kEnhanced});
    case Kind::keypad_slash: return tap({0x6F, 0x35, '/', kEnhanced});
    case Kind::tab: return held_with(false, key.shift, {0x09, 0x0F, 9, 0});
    case Kind::backspace: return tap({0x08, 0x0E, 8, 0});
    case Kind::escape: return tap({0x1B, 0x01, 27, 0});
    case Kind::alt_keypad: return alt_keypad_records(key.digits);
    case Kind::lone_modifier: return lone_modifier_records(key.modifier);
    default: break;
    }
    const std::optional<Record> record = navigation(key);
    return record ? held_with(key.ctrl, key.shift, *record) : Events{};
}

// A held key as a console host that merges its repeats gives it: one press record with
// a repeat count, between the records of its modifiers.
Events held_key_records(const Press& press)
{
    Events events = key_records(press.key);
    for (InputEvent& e : events) {
        const std::uint16_t vk = e.key.virtual_key;
        if (e.key.key_down && vk != 0x10 && vk != 0x11 && vk != 0x12) {
            e.key.repeat_count = static_cast<std::uint16_t>(std::max(press.repeats, 1));
            break;
        }
    }
    return events;
}

constexpr int kLooksBeforeHang = 100000;

// Delivers the presses from `next` on, one each time the queue is found empty, as a
// user who types after looking at the screen; counts the deliveries.
void deliver(testing_support::MemoryConsole& console, const std::vector<Press>& presses, std::size_t next,
             std::size_t& delivered, int looks_left)
{
    console.on_empty_queue([&presses, next, &delivered, looks_left](testing_support::MemoryConsole& again) {
        if (next < presses.size()) {
            again.push(held_key_records(presses[next]));
            delivered = next + 1;
            deliver(again, presses, next + 1, delivered, looks_left);
        } else if (looks_left == 0) {
            throw std::runtime_error("the final wait never ended");
        } else {
            deliver(again, presses, next, delivered, looks_left - 1);
        }
    });
}

Outcome run(const Case& c, const Tools&, std::string& log)
{
    testing_support::MemoryConsole::Setup setup;
    setup.buffer_width = c.columns;
    setup.buffer_height = c.buffer_rows;
    setup.window = {0, c.window_top, c.columns - 1, c.window_top + c.rows - 1};
    setup.cursor = {c.cursor_column, c.window_top + c.cursor_row};
    testing_support::MemoryConsole console(setup);
    for (const ScreenLine& line : c.screen) {
        for (std::size_t i = 0; i < line.text.size(); ++i) {
            const auto byte = static_cast<std::uint8_t>(line.text[i]);
            console.paint(
                {static_cast<int>(i), c.window_top + line.row, static_cast<int>(i), c.window_top + line.row},
                byte, setup.attribute);
        }
    }
    // The entry's keys, typed ahead or not, are all queued before the line is read;
    // the wait's come one by one.
    for (const Press& press : c.entry) {
        console.push(held_key_records(press));
    }
    std::size_t delivered = 0;
    deliver(console, c.wait, 0, delivered, kLooksBeforeHang);
    try {
        const testing_support::OpenConsole open(std::make_unique<conlib::ScreenSession>(console));
        greeting_dialogue();
    } catch (const std::runtime_error& e) {
        throw RunFailed(std::string("memory console: ") + e.what());
    }

    Outcome outcome;
    for (int y = c.window_top; y < c.window_top + c.rows; ++y) {
        std::string row;
        for (int x = 0; x < c.columns; ++x) {
            row += reference::shown_as(console.cell({x, y}).character);
        }
        row.erase(row.find_last_not_of(' ') + 1);
        outcome.window.push_back(row);
    }
    outcome.cursor = {console.cursor().x, console.cursor().y - c.window_top};
    outcome.waited_for_final_key = delivered == c.wait.size();
    log = "queued at the end: " + std::to_string(console.queued_events()) + " records\n";
    return outcome;
}

}  // namespace

Console memory_console()
{
    Console console;
    console.name = "memory_console";
    console.fit = [](const Case& c) { return c; };
    console.run = run;
    return console;
}

}  // namespace differential
