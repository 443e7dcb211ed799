#pragma once
// What the glass pane computes, without its widget: the gradient
// coefficients of one quantity over the pane, the percent/byte conversion of
// its transparency, and the rebuild that lays the colour gradient over a
// backdrop with a transparency that may run as a gradient and carry noise.
#include <QImage>

#include <cstdint>
#include <functional>

namespace rudivi::chairman {

// A quantity running from S to E at angle A over a W x H pane: the value at
// the bottom-left pixel (q), the step per column (dx) and the step after a
// row's W column steps (dy).
struct TGradient {
    double q = 0;
    double dx = 0;
    double dy = 0;
};
TGradient GradientCoefficients(double s, double e, int angle, int w, int h);

// percent x 255 / 100 rounded half to even (50 gives 128); a byte read back
// as percent: byte x 100 / 255 rounded half to even (128 gives 50).
std::uint8_t PercentToByte(int percent);
int ByteToPercent(std::uint8_t byte);

// A uniform integer 0..n-1 (0 when n is 0); the pane's noise source.
using TGlassRandom = std::function<int(int n)>;
// The default source (a generator of the process's own).
TGlassRandom DefaultGlassRandom();

struct TGlassParams {
    std::uint8_t Transparent1 = 0;   // 0 shows only the colour, 255 only the backdrop
    std::uint8_t Transparent2 = 255;
    int TransparentAngle = 0;
    std::uint32_t ColorBegin = 0x00FFFF; // $00BBGGRR
    std::uint32_t ColorEnd = 0x0000FF;
    int ColorAngle = 90;
    int Fluct = 0; // 0..100
};

// The composed picture: the backdrop's size (a 32-bit RGB image), walked
// from the bottom row up and left to right; each colour byte is
// (colour x (256 - w)) div 256 + ((w + 1) x backdrop byte) div 256, with w
// the transparency minus the noise, kept to 0..255, and each colour value
// kept to 0..255. A backdrop without width or height gives a null image.
QImage RebuildGlass(const QImage& backdrop, const TGlassParams& params, const TGlassRandom& random);

} // namespace rudivi::chairman
