/*
 * Rounds doubles to the nearest integer with halves going to the even neighbour, clamping NaN,
 * infinities and out-of-range values, and converts colours to and from the packing with red in the
 * low byte.
 */
#include "runtime/numbers.h"

#include <cmath>
#include <limits>

namespace rudivi {
namespace {

// value is finite and already a whole number.
template <typename Int>
Int Saturated(double whole)
{
    // The bounds as doubles: the upper one is 2^(bits-1), just beyond the range.
    constexpr double low = static_cast<double>(std::numeric_limits<Int>::min());
    // For int, low is -2147483648.0, so high is 2147483648.0, which a double holds exactly; whole
    // >= high therefore catches every value above the maximum.
    constexpr double high = -low;
    if (whole < low)
        return std::numeric_limits<Int>::min();
    if (whole >= high)
        return std::numeric_limits<Int>::max();
    return static_cast<Int>(whole);
}

double HalfEven(double value)
{
    const double floor = std::floor(value);
    const double fraction = value - floor;
    if (fraction > 0.5)
        return floor + 1;
    if (fraction < 0.5)
        return floor;
    // An exact half keeps floor when it is even: 2.5 gives 2, 3.5 gives 4, and -2.5 (floor -3,
    // odd) gives -2.
    return std::fmod(floor, 2.0) == 0 ? floor : floor + 1;
}

template <typename Int>
Int Round(double value)
{
    if (std::isnan(value))
        return 0;
    if (std::isinf(value))
        return value < 0 ? std::numeric_limits<Int>::min() : std::numeric_limits<Int>::max();
    return Saturated<Int>(HalfEven(value));
}

} // namespace

std::int64_t RoundHalfEven(double value)
{
    return Round<std::int64_t>(value);
}

int RoundHalfEvenToInt(double value)
{
    return Round<int>(value);
}

QColor ColorFromBGR(std::uint32_t value)
{
    return QColor(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                  static_cast<int>((value >> 16) & 0xFF));
}

std::uint32_t ColorToBGR(const QColor& color)
{
    // toRgb converts from other colour specs, such as HSV, before the channels are read.
    const QColor rgb = color.toRgb();
    return static_cast<std::uint32_t>(rgb.red()) | (static_cast<std::uint32_t>(rgb.green()) << 8) |
           (static_cast<std::uint32_t>(rgb.blue()) << 16);
}

} // namespace rudivi
