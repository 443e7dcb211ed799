// Numbers the way the original platform computed them: rounding of halves to
// the even neighbour, and colours written as $00BBGGRR values.
#pragma once

#include <QColor>

#include <cstdint>

namespace rudivi {

// The nearest integer; a half goes to the even neighbour (2.5 -> 2, 3.5 -> 4,
// -2.5 -> -2). Values beyond the result type's range give its bound, NaN gives 0,
// so that a wild value from a file never becomes undefined behaviour.
std::int64_t RoundHalfEven(double value);
int RoundHalfEvenToInt(double value);

// A colour value $00BBGGRR (red in the low byte); the high byte is ignored.
QColor ColorFromBGR(std::uint32_t value);
// The colour as a $00BBGGRR value.
std::uint32_t ColorToBGR(const QColor& color);

} // namespace rudivi
