/*
 * Makes the soft shadow of a picture. MakeShadow pads the picture with transparent pixels and
 * blurs it three times with BoxBlur, a horizontal then a vertical pass that each run BoxBlurLane
 * on every byte lane. Unless asked to keep the colour, it then passes the result through the
 * matrix ShadowMatrix builds, applied by ApplyColorMatrix. The images are non-premultiplied 32-bit
 * ARGB throughout.
 */
#include "displays/chairman/clock_shadow.h"

#include "runtime/numbers.h"

#include <QPainter>

#include <algorithm>

namespace rudivi::chairman {

void BoxBlurLane(const std::uint8_t* in, std::uint8_t* out, int n, int step, int r)
{
    if (n <= 0)
        return;
    // Indices outside 0..n-1 clamp to the edge, so edge values weigh more instead of fading
    // towards zero.
    const auto at = [&](int i) { return int(in[std::clamp(i, 0, n - 1) * step]); };
    const int window = 2 * r + 1;
    int sum = 0;
    for (int i = -r; i <= r; ++i)
        sum += at(i);
    for (int x = 0; x < n; ++x) {
        out[x * step] = static_cast<std::uint8_t>(sum / window);
        // Slides the window one step: the value entering on the right is added and the one leaving
        // on the left dropped. Example r = 1, values 10, 20, 30: the sum starts 10 + 10 + 20 = 40,
        // giving 13, then 60 gives 20, then 80 gives 26.
        sum += at(x + r + 1) - at(x - r);
    }
}

void BoxBlur(QImage& b, QImage& c, int r)
{
    const int w = b.width();
    const int h = b.height();
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* in = b.constScanLine(y);
        std::uint8_t* out = c.scanLine(y);
        for (int lane = 0; lane < 4; ++lane)
            BoxBlurLane(in + lane, out + lane, w, 4, r);
    }
    // The vertical pass steps through c by b's bytes per line, which holds because both images
    // share size and format.
    const int stride = static_cast<int>(b.bytesPerLine());
    const std::uint8_t* in = c.constBits();
    std::uint8_t* out = b.bits();
    for (int x = 0; x < w; ++x)
        for (int lane = 0; lane < 4; ++lane)
            BoxBlurLane(in + x * 4 + lane, out + x * 4 + lane, h, stride, r);
}

TColorMatrix ShadowMatrix(std::uint32_t k, double o)
{
    // Byte 255 gives min(1, 128/127) = 1, byte 127 gives 0 and byte 0 gives -1; with the 0.5
    // diagonal, -1 pushes every channel below 0, so colour 0 makes a black shadow.
    const auto part = [](std::uint32_t byte) { return std::min(1.0, (double(byte) - 127.0) / 127.0); };
    TColorMatrix m{};
    m[0][0] = m[1][1] = m[2][2] = 0.5;
    m[3][3] = 1;
    m[4][4] = 1;
    m[4][0] = part((k >> 16) & 0xFF);
    m[4][1] = part((k >> 8) & 0xFF);
    m[4][2] = part(k & 0xFF);
    // Alpha gains o - 1: with o = 0.7 an opaque pixel ends near 178.5, giving 178, and pixels with
    // alpha below 0.3 vanish.
    m[4][3] = o - 1;
    return m;
}

QImage ApplyColorMatrix(const QImage& image, const TColorMatrix& m)
{
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb p = line[x];
            const double in[5] = {qRed(p) / 255.0, qGreen(p) / 255.0, qBlue(p) / 255.0, qAlpha(p) / 255.0, 1.0};
            int v[4];
            for (int j = 0; j < 4; ++j) {
                double sum = 0;
                for (int i = 0; i < 5; ++i)
                    sum += in[i] * m[i][j];
                v[j] = RoundHalfEvenToInt(std::clamp(sum, 0.0, 1.0) * 255.0);
            }
            line[x] = qRgba(v[0], v[1], v[2], v[3]);
        }
    }
    return out;
}

QImage MakeShadow(const QImage& picture, int m, std::uint32_t k, double o)
{
    if (picture.isNull())
        return {};
    QImage b(picture.width() + 4 * m, picture.height() + 4 * m, QImage::Format_ARGB32);
    b.fill(Qt::transparent);
    {
        QPainter painter(&b);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(2 * m, 2 * m, picture.convertToFormat(QImage::Format_ARGB32));
    }
    QImage c = b.copy();
    for (const int r : {m - 1, m - 1, m})
        BoxBlur(b, c, std::max(0, r));
    if (k == kShadowKeepColor && o == 1.0)
        return b;
    return ApplyColorMatrix(b, ShadowMatrix(k, o));
}

} // namespace rudivi::chairman
