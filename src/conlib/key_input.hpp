// Key presses taken from the console's input queue, under one set of rules for the
// line entry and the key test: releases, lone modifier and lock keys and non-key
// events are dropped, and Alt with keypad digits composes a byte.
#pragma once

#include <cstdint>
#include <optional>

#include "conlib/device.hpp"

namespace conlib {

struct KeyPress {
    // The record that made the press. For an Alt + keypad code it carries only the
    // composed byte, as if a key had produced it.
    KeyEvent event;
    bool composed = false;
};

// Builds the byte that Alt + keypad digits stand for.
class AltKeypadComposer {
public:
    enum class Outcome : std::uint8_t { not_mine, absorbed, composed };

    // Looks at every key record before anything else does.
    Outcome feed(const KeyEvent& event);
    // The byte of the last `composed` outcome.
    [[nodiscard]] std::uint8_t byte() const { return composed_; }
    // Any other key press ends a code that was being typed.
    void cancel();

private:
    bool active_ = false;
    std::uint8_t code_ = 0;
    std::uint8_t composed_ = 0;
};

class KeyInput {
public:
    explicit KeyInput(ConsoleDevice& device);

    // Answers at once whether a key press is waiting; a press found is taken out of
    // the queue and held until read.
    bool key_waiting();

    // The next key press: the held one, or the next to arrive, waiting on the input
    // for at most a millisecond between looks at an empty queue.
    IoError read(KeyPress& press);

    // Holds `press` again, to be read (or to answer the key test) before anything
    // else: the repeats of a merged record that the reader did not use.
    void put_back(const KeyPress& press) { held_ = press; }

private:
    IoError take_next(std::optional<KeyPress>& press);

    ConsoleDevice& device_;
    AltKeypadComposer composer_;
    std::optional<KeyPress> held_;
};

// Shift, Ctrl, Alt and the three lock keys: pressing one alone is not a key press.
bool is_modifier_key(std::uint16_t virtual_key);

}  // namespace conlib
