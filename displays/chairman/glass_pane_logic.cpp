/*
 * Computes the glass pane's picture from a backdrop. GradientCoefficients turns a start value, an
 * end value and an angle into a bottom-left value and steps per column and per row. RebuildGlass
 * builds four of these, for transparency, red, green and blue, and walks the pixels from the
 * bottom row up. It adds dx at each pixel and dy at each row, so every quantity is accumulated
 * rather than recomputed. The byte and percent helpers share one half-to-even division.
 */
#include "displays/chairman/glass_pane_logic.h"

#include "runtime/numbers.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

namespace rudivi::chairman {

namespace {

// n div d rounded half to even, for n >= 0 and d > 0.
int DivideHalfEven(int n, int d)
{
    const int quotient = n / d;
    const int twice = 2 * (n % d);
    // Example 50 percent: 12750 / 100 is 127 remainder 50; twice the remainder equals the divisor
    // and 127 is odd, so 128.
    if (twice > d || (twice == d && quotient % 2 == 1))
        return quotient + 1;
    return quotient;
}

int Channel(std::uint32_t colour, int lane)
{
    return int((colour >> (8 * lane)) & 0xFF);
}

} // namespace

TGradient GradientCoefficients(double s, double e, int angle, int w, int h)
{
    double t = 0, u = 0, v = 0;
    // Example angle 0: t = 180 takes the second branch with g2 = 0, so q = s, dx = (e - s) / w and
    // dy = -(e - s), running left to right from s to e on every row. Angle 90 gives t = 90, q = s
    // and dy = (e - s) / h, running from the bottom to the top.
    if (angle < 180) {
        t = 180 - angle;
        u = e;
        v = s;
    } else {
        t = 360 - angle;
        u = s;
        v = e;
    }
    const double g = t * std::numbers::pi / 180;
    TGradient r;
    if (t <= 90) {
        r.q = u + std::sin(g) * h * (v - u) / (std::sin(g) * h + std::cos(g) * w);
        r.dx = (v - r.q) / w;
        // dy first undoes the w column steps a row has taken (-dx x w), then moves one row up.
        r.dy = -r.dx * w - (r.q - u) / h;
    } else {
        const double g2 = std::numbers::pi - g;
        const double k = u + std::sin(g2) * h * (v - u) / (std::sin(g2) * h + std::cos(g2) * w);
        r.q = v;
        r.dx = (k - v) / w;
        r.dy = -r.dx * w - (k - u) / h;
    }
    return r;
}

std::uint8_t PercentToByte(int percent)
{
    return static_cast<std::uint8_t>(DivideHalfEven(std::clamp(percent, 0, 100) * 255, 100));
}

int ByteToPercent(std::uint8_t byte)
{
    return DivideHalfEven(int(byte) * 100, 255);
}

TGlassRandom DefaultGlassRandom()
{
    auto engine = std::make_shared<std::minstd_rand>(std::random_device{}());
    // The engine sits behind a shared pointer so the lambda stays callable as const and every copy
    // of the std::function draws from one sequence.
    return [engine](int n) {
        if (n <= 0)
            return 0;
        return std::uniform_int_distribution<int>(0, n - 1)(*engine);
    };
}

QImage RebuildGlass(const QImage& backdrop, const TGlassParams& p, const TGlassRandom& random)
{
    const int w = backdrop.width();
    const int h = backdrop.height();
    if (w <= 0 || h <= 0)
        return {};
    QImage out = backdrop.convertToFormat(QImage::Format_RGB32);
    TGradient grad[4] = {GradientCoefficients(p.Transparent1, p.Transparent2, p.TransparentAngle, w, h)};
    for (int lane = 0; lane < 3; ++lane)
        grad[lane + 1] = GradientCoefficients(Channel(p.ColorBegin, lane), Channel(p.ColorEnd, lane), p.ColorAngle, w, h);
    double acc[4];
    for (int i = 0; i < 4; ++i)
        acc[i] = grad[i].q;
    const int half = p.Fluct / 2;
    for (int y = h - 1; y >= 0; --y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const double a = acc[0] - (random ? random(p.Fluct) : 0) - half;
            const int weight = a < 0 ? 0 : a > 255 ? 255 : RoundHalfEvenToInt(a);
            const int screen[3] = {qRed(line[x]), qGreen(line[x]), qBlue(line[x])};
            int mixed[3];
            for (int lane = 0; lane < 3; ++lane) {
                const int colour = std::clamp(RoundHalfEvenToInt(acc[lane + 1]), 0, 255);
                // Weight 0 gives the colour alone, since screen / 256 rounds down to 0; weight 255
                // gives colour / 256 = 0 plus 256 x screen / 256, the backdrop exactly.
                mixed[lane] = (colour * (256 - weight)) / 256 + ((weight + 1) * screen[lane]) / 256;
            }
            line[x] = qRgb(mixed[0], mixed[1], mixed[2]);
            for (int i = 0; i < 4; ++i)
                acc[i] += grad[i].dx;
        }
        for (int i = 0; i < 4; ++i)
            acc[i] += grad[i].dy;
    }
    return out;
}

} // namespace rudivi::chairman
