/*
 * Checks that a ShortText holds at most 255 bytes and cuts the excess, whether constructed,
 * appended to or pushed.
 */
#include "short_text.hpp"

#include <gtest/gtest.h>

#include <string>

TEST(ShortText, KeepsAtMostItsCapacityAndCutsTheRest)
{
    const std::string long_text(300, 'x');
    ShortText text(long_text);
    EXPECT_EQ(text.length(), ShortText::capacity);
    text.append("more");
    EXPECT_EQ(text.length(), ShortText::capacity);
    EXPECT_FALSE(text.push_back('y'));
    EXPECT_EQ(text.view(), long_text.substr(0, 255));
}

TEST(ShortText, JoinsPiecesAsFarAsRoomIsLeft)
{
    ShortText text("Bonjour, ");
    // 9 + 250 = 259 bytes, so the last four are dropped.
    text.append(std::string(250, 'n'));
    EXPECT_EQ(text.length(), 255u);
    EXPECT_EQ(text.view().substr(0, 9), "Bonjour, ");
}

TEST(ShortText, CarriesEveryByteValue)
{
    ShortText text;
    // 0 to 254 makes 255 pushes, which exactly fill the text, so each must succeed.
    for (int b = 0; b < 255; ++b) {
        ASSERT_TRUE(text.push_back(static_cast<std::uint8_t>(b)));
    }
    for (std::size_t i = 0; i < text.length(); ++i) {
        EXPECT_EQ(text.bytes()[i], i);
    }
}
