/*
 * Tests round-half-to-even into int64 and int, with NaN, infinities and out-of-range values
 * clamped, and the packing of colours into BGR integers.
 */
#include "runtime/numbers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace rudivi {
namespace {

TEST(RoundHalfEven, HalvesGoToTheEvenNeighbour)
{
    struct Case {
        double value;
        std::int64_t rounded;
    } cases[] = {
        {0.5, 0},   {1.5, 2},   {2.5, 2},     {3.5, 4},       {-0.5, 0},  {-1.5, -2},
        {-2.5, -2}, {2.4999, 2}, {2.5001, 3}, {-2.5001, -3},  {7.0, 7},   {-7.2, -7},
        {1e15 + 0.5, 1000000000000000}, {4503599627370497.0, 4503599627370497},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RoundHalfEven(c.value), c.rounded) << c.value;
        // The int variant must equal the 64-bit result clamped to the int range.
        EXPECT_EQ(RoundHalfEvenToInt(c.value), static_cast<int>(std::clamp<std::int64_t>(
                                                   c.rounded, std::numeric_limits<int>::min(),
                                                   std::numeric_limits<int>::max())))
            << c.value;
    }
}

TEST(RoundHalfEven, WildValuesGiveTheBounds)
{
    constexpr auto kMax64 = std::numeric_limits<std::int64_t>::max();
    constexpr auto kMin64 = std::numeric_limits<std::int64_t>::min();
    // NaN rounds to 0, and infinities and huge values saturate to the int64 bounds.
    EXPECT_EQ(RoundHalfEven(std::nan("")), 0);
    EXPECT_EQ(RoundHalfEven(HUGE_VAL), kMax64);
    EXPECT_EQ(RoundHalfEven(-HUGE_VAL), kMin64);
    EXPECT_EQ(RoundHalfEven(1e300), kMax64);
    // This literal cannot be held exactly in a double and becomes 2^63, one past the int64
    // maximum, so it must saturate rather than overflow.
    EXPECT_EQ(RoundHalfEven(9223372036854775807.0), kMax64);
    EXPECT_EQ(RoundHalfEven(-9223372036854775808.0), kMin64);
    EXPECT_EQ(RoundHalfEvenToInt(3e9), std::numeric_limits<int>::max());
    EXPECT_EQ(RoundHalfEvenToInt(-3e9), std::numeric_limits<int>::min());
    // A tie near the int limit rounds to the even 2147483646, which still fits in an int.
    EXPECT_EQ(RoundHalfEvenToInt(2147483646.5), 2147483646);
}

TEST(BgrColour, RedIsTheLowByte)
{
    // Red is the low byte, green the middle byte and blue the third byte.
    EXPECT_EQ(ColorFromBGR(0x0000FF), QColor(255, 0, 0));
    EXPECT_EQ(ColorFromBGR(0xFF0000), QColor(0, 0, 255));
    EXPECT_EQ(ColorFromBGR(0x00E9FCFC), QColor(0xFC, 0xFC, 0xE9));
    EXPECT_EQ(ColorFromBGR(0xAFAFFF), QColor(0xFF, 0xAF, 0xAF)); // light red
    EXPECT_EQ(ColorFromBGR(0x3FAF3F), QColor(0x3F, 0xAF, 0x3F));
    // Bits above the low 24 are dropped.
    EXPECT_EQ(ColorFromBGR(0xFF00A0FF), QColor(0xFF, 0xA0, 0x00)); // high byte ignored
    EXPECT_EQ(ColorFromBGR(14745086).blue(), 14745086 >> 16);

    // These values have no high byte, so unpacking and packing again gives the same integer.
    for (std::uint32_t value : {0x000000u, 0xA0FFA0u, 0xC0FFFFu, 0x123456u, 0xFFFFFFu})
        EXPECT_EQ(ColorToBGR(ColorFromBGR(value)), value);
    // Hue 0 at full saturation and value is pure red, which packs into the low byte only.
    EXPECT_EQ(ColorToBGR(QColor::fromHsv(0, 255, 255)), 0x0000FFu);
}

} // namespace
} // namespace rudivi
