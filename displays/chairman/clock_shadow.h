#pragma once
// The soft shadows of the clock's hands and pin, made once at start by pure
// functions: a box blur over the four bytes of 32-bit ARGB pixels and a
// colour matrix that darkens the colours and fades the alpha.
#include <QImage>

#include <array>
#include <cstdint>
#include <vector>

namespace rudivi::chairman {

// One pass of the box blur over n values of one byte lane, from `in` (step
// apart) into `out` (step apart): the window holds 2r + 1 values, positions
// before the first count as the first and after the last as the last, the
// output is the window's sum div (2r + 1). The sum runs along.
void BoxBlurLane(const std::uint8_t* in, std::uint8_t* out, int n, int step, int r);

// A horizontal pass from b into c and a vertical pass from c back into b,
// every byte of a pixel on its own. Both are 32-bit images of one size.
void BoxBlur(QImage& b, QImage& c, int r);

// A 5 x 5 colour matrix over (r, g, b, a, 1) rows as the drawing library
// applies it: out_j = sum_i in_i x m[i][j], values 0..1, clamped.
using TColorMatrix = std::array<std::array<double, 5>, 5>;

// The shadow's matrix for colour k ($AARRGGBB as the caller gives it, red in
// bits 16..23) and opacity o: the diagonal 0.5, 0.5, 0.5, 1, 1 and the
// translation row r, g, b, o - 1, 1 with r = min(1, (red byte - 127) / 127).
TColorMatrix ShadowMatrix(std::uint32_t k, double o);

// Each pixel of an ARGB32 (not premultiplied) image through the matrix;
// every result byte is the clamped value x 255 rounded half to even.
QImage ApplyColorMatrix(const QImage& image, const TColorMatrix& m);

// The colour and opacity that keep the blurred picture as it is.
inline constexpr std::uint32_t kShadowKeepColor = 0x1FFFFFFF;

// The shadow of a picture: a transparent (w + 4m) x (h + 4m) image with the
// picture at (2m, 2m), blurred with radius m - 1, m - 1 and m, then passed
// through ShadowMatrix(k, o) unless k is kShadowKeepColor and o is 1.
// A null picture gives a null shadow.
QImage MakeShadow(const QImage& picture, int m, std::uint32_t k, double o);

} // namespace rudivi::chairman
