/*
 * Converts colours between RGB and an integer hue-luminance-saturation triple on a 0..240 scale,
 * rounding each division to nearest, and derives shades by moving only the luminance.
 * HighlightColor and ShadowColor both go through ShiftLuminance, which converts to HLS, clamps the
 * shifted luminance and converts back.
 */
#include "displays/kit/display_colors.h"

#include <algorithm>

namespace rudivi::displays {
namespace {

constexpr int kHlsMax = 240;
constexpr int kRgbMax = 255;
// The hue of a grey, which has none.
constexpr int kUndefinedHue = kHlsMax * 2 / 3;

// Gives the channel level for one hue. It ramps from n1 to n2 over the first sixth, holds n2 up to
// the half, ramps back to n1 by two thirds, then stays at n1. One wrap is enough for the -80 and
// +80 offsets that HlsToColor adds.
int HueToRgb(int n1, int n2, int hue)
{
    if (hue < 0)
        hue += kHlsMax;
    if (hue > kHlsMax)
        hue -= kHlsMax;
    if (hue < kHlsMax / 6)
        return n1 + (((n2 - n1) * hue + kHlsMax / 12) / (kHlsMax / 6));
    if (hue < kHlsMax / 2)
        return n2;
    if (hue < kHlsMax * 2 / 3)
        return n1 + (((n2 - n1) * (kHlsMax * 2 / 3 - hue) + kHlsMax / 12) / (kHlsMax / 6));
    return n1;
}

int Channel(int magic1, int magic2, int hue)
{
    // Rescales 0..240 to 0..255 with rounding: 240 gives (61200 + 120) / 240 = 255.
    return std::clamp((HueToRgb(magic1, magic2, hue) * kRgbMax + kHlsMax / 2) / kHlsMax, 0, kRgbMax);
}

QColor ShiftLuminance(const QColor& color, int n)
{
    THls hls = ColorToHls(color);
    hls.luminance = std::clamp(hls.luminance + n, 0, kHlsMax);
    return HlsToColor(hls);
}

} // namespace

THls ColorToHls(const QColor& color)
{
    const int r = color.red(), g = color.green(), b = color.blue();
    const int cMax = std::max({r, g, b});
    const int cMin = std::min({r, g, b});
    THls hls;
    // Adding kRgbMax rounds half up; pure red gives (255 * 240 + 255) / 510 = 120.
    hls.luminance = ((cMax + cMin) * kHlsMax + kRgbMax) / (2 * kRgbMax);
    if (cMax == cMin) {
        hls.hue = kUndefinedHue;
        return hls;
    }
    const int sum = cMax + cMin, range = cMax - cMin;
    if (hls.luminance <= kHlsMax / 2)
        hls.saturation = (range * kHlsMax + sum / 2) / sum;
    else
        hls.saturation = (range * kHlsMax + (2 * kRgbMax - sum) / 2) / (2 * kRgbMax - sum);
    // Each channel's distance from the maximum, in sixths of the hue circle. For pure red both
    // delta(b) and delta(g) are 40, so the hue is 0.
    const auto delta = [&](int c) { return ((cMax - c) * (kHlsMax / 6) + range / 2) / range; };
    if (r == cMax)
        hls.hue = delta(b) - delta(g);
    else if (g == cMax)
        hls.hue = kHlsMax / 3 + delta(r) - delta(b);
    else
        hls.hue = 2 * kHlsMax / 3 + delta(g) - delta(r);
    if (hls.hue < 0)
        hls.hue += kHlsMax;
    if (hls.hue > kHlsMax)
        hls.hue -= kHlsMax;
    return hls;
}

QColor HlsToColor(const THls& hls)
{
    const int l = hls.luminance, s = hls.saturation, h = hls.hue;
    if (s == 0) {
        // Truncates, so luminance 120 gives grey 127.
        const int grey = l * kRgbMax / kHlsMax;
        return QColor(grey, grey, grey);
    }
    const int magic2 = l <= kHlsMax / 2 ? (l * (kHlsMax + s) + kHlsMax / 2) / kHlsMax
                                         : l + s - (l * s + kHlsMax / 2) / kHlsMax;
    const int magic1 = 2 * l - magic2;
    return QColor(Channel(magic1, magic2, h + kHlsMax / 3), Channel(magic1, magic2, h),
                  Channel(magic1, magic2, h - kHlsMax / 3));
}

QColor HighlightColor(const QColor& color, int n)
{
    return ShiftLuminance(color, n);
}

QColor ShadowColor(const QColor& color, int n)
{
    return ShiftLuminance(color, -n);
}

} // namespace rudivi::displays
