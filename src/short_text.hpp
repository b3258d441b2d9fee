// A bounded single-byte text: a length of 0 to 255 and that many characters.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

class ShortText {
public:
    static constexpr std::size_t capacity = 255;

    constexpr ShortText() = default;
    // Keeps at most `capacity` characters; the rest is cut off at the end.
    constexpr explicit ShortText(std::string_view text) { append(text); }

    // Joins as much of `text` as there is room for, silently cutting off the rest.
    constexpr void append(std::string_view text)
    {
        for (const char c : text) {
            if (!push_back(static_cast<std::uint8_t>(c))) {
                return;
            }
        }
    }

    // Adds one character; false (and nothing added) when the text is full.
    constexpr bool push_back(std::uint8_t c)
    {
        if (length_ == capacity) {
            return false;
        }
        chars_[length_++] = c;
        return true;
    }

    [[nodiscard]] constexpr std::size_t length() const { return length_; }
    [[nodiscard]] constexpr bool empty() const { return length_ == 0; }
    [[nodiscard]] constexpr std::span<const std::uint8_t> bytes() const { return {chars_.data(), length_}; }
    [[nodiscard]] std::string_view view() const
    {
        return {reinterpret_cast<const char*>(chars_.data()), length_};
    }

    friend bool operator==(const ShortText& a, const ShortText& b) { return a.view() == b.view(); }

private:
    std::uint8_t length_ = 0;
    std::array<std::uint8_t, capacity> chars_{};
};
