/*
 * Reads, decodes, converts and writes XDI image sets. Parse checks the header and walks the
 * per-frame size words, keeping only offsets into its own copy of the bytes. DecodeFrame takes one
 * frame's stream and checks its length word. It then unpacks the stream with the LZH codec and
 * undoes the two running-difference passes that EncodeFrame applies before compressing.
 * FramePicture and RgbaFromFrame turn a decoded frame into images, FrameFromRgba goes the other
 * way, and EncodeXdi packs frames in the layout Parse reads. GlassPicture and NineSlice work on
 * finished pictures only.
 */
#include "controls/xdi.h"

#include "controls/dib_codec.h"

#include <QBuffer>
#include <QtEndian>

#include <algorithm>

namespace rudivi::controls {

namespace {

// Reads four bytes at offset as little-endian. Each caller either checks that they exist or relies
// on Parse having checked them.
qint32 ReadInt32(const QByteArray& bytes, qsizetype offset)
{
    return qFromLittleEndian<qint32>(bytes.constData() + offset);
}

void AppendInt32(QByteArray& bytes, qint32 value)
{
    char raw[4];
    qToLittleEndian(value, raw);
    bytes.append(raw, 4);
}

bool SideInRange(qint32 side)
{
    return side >= 1 && side <= kXdiMaxSide;
}

// Copies `from` of the source onto `to` of the target, stretching by picking
// the nearest source pixel. Blocks that are empty or reach outside either
// picture are skipped.
void CopyStretched(const QImage& source, const QRect& from, QImage& target, const QRect& to)
{
    // A block with a zero or negative side is skipped. This is how NineSlice's bands vanish when
    // margins take up the whole size.
    if (from.width() <= 0 || from.height() <= 0 || to.width() <= 0 || to.height() <= 0)
        return;
    // Both blocks must lie wholly inside their pictures. Scan lines are read as 32-bit words, so
    // both pictures need 4-byte pixels.
    if (!source.rect().contains(from) || !target.rect().contains(to))
        return;
    for (int y = 0; y < to.height(); ++y) {
        // Maps the target row back proportionally, and y < to.height() keeps sy inside from. For a
        // source height of 4 stretched to 10, target row 9 gives 9*4/10 = 3. The qint64 product
        // avoids int overflow.
        const int sy = from.y() + static_cast<int>(qint64(y) * from.height() / to.height());
        const auto* in = reinterpret_cast<const quint32*>(source.constScanLine(sy));
        auto* out = reinterpret_cast<quint32*>(target.scanLine(to.y() + y));
        for (int x = 0; x < to.width(); ++x)
            out[to.x() + x] = in[from.x() + static_cast<int>(qint64(x) * from.width() / to.width())];
    }
}

} // namespace

std::optional<TXdiSet> TXdiSet::Parse(const QByteArray& bytes)
{
    if (bytes.size() < kXdiHeaderSize)
        return std::nullopt;
    // The first two bytes must be the magic word, read little-endian.
    if (qFromLittleEndian<quint16>(bytes.constData()) != kXdiMagic)
        return std::nullopt;
    TXdiSet set;
    set.FWidth = ReadInt32(bytes, 2);
    set.FHeight = ReadInt32(bytes, 6);
    const qint32 count = ReadInt32(bytes, 10);
    set.FCoding = ReadInt32(bytes, 14);
    // Sides outside 1..kXdiMaxSide or no frames refuse the set. This keeps FrameBytes at most
    // 4096*4096*4.
    if (!SideInRange(set.FWidth) || !SideInRange(set.FHeight) || count < 1)
        return std::nullopt;
    // Each frame takes at least 8 bytes (its size word and a length word), so
    // a count the bytes cannot hold is refused before anything is reserved.
    if (count > (bytes.size() - kXdiHeaderSize) / 8)
        return std::nullopt;
    // The reserve is bounded by the bytes-per-frame check above, so a huge count in the header
    // cannot force a huge allocation.
    set.FFrames.reserve(static_cast<std::size_t>(count));
    qsizetype at = kXdiHeaderSize;
    for (qint32 k = 0; k < count; ++k) {
        // Fewer than four bytes left means the size word of frame k is cut off.
        if (bytes.size() - at < 4)
            return std::nullopt;
        const qint32 size = ReadInt32(bytes, at);
        at += 4;
        // A stream must be at least 4 bytes, so DecodeFrame can read its length word, and it must
        // fit in what remains. For example, with 20 bytes left a size of 21 is refused.
        if (size < 4 || size > bytes.size() - at)
            return std::nullopt;
        set.FFrames.push_back({at, size});
        at += size;
    }
    // The bytes are kept only after every frame passed. The offsets in FFrames index into this
    // copy.
    set.FBytes = bytes;
    return set;
}

int TXdiSet::StoredSize(int frame) const
{
    // Frames count from 1. Frame 0 or one past the count makes at() throw std::out_of_range.
    return FFrames.at(static_cast<std::size_t>(frame - 1)).size;
}

QByteArray TXdiSet::FrameStream(int frame) const
{
    const TFrame& f = FFrames.at(static_cast<std::size_t>(frame - 1));
    return FBytes.mid(f.offset, f.size);
}

QString FrameFaultText(TFrameFault fault)
{
    switch (fault) {
    case TFrameFault::None:
        return {};
    case TFrameFault::UnknownCoding:
        return QStringLiteral("способ сжатия набора не 0");
    case TFrameFault::WrongLength:
        return QStringLiteral("длина кадра не равна ширине x высоте x 4");
    case TFrameFault::BadStream:
        return QStringLiteral("поток кадра не читается");
    }
    return {};
}

TFrameFault DecodeFrame(const TXdiSet& set, int index, QByteArray& frame)
{
    // Only coding 0 is decoded; any other value is reported before the stream is touched.
    if (set.Coding() != kXdiCodingLzh)
        return TFrameFault::UnknownCoding;
    QByteArray stream = set.FrameStream(index);
    // The stream's first four bytes must equal W x H x 4. A 2 x 3 set needs 24.
    if (ReadInt32(stream, 0) != set.FrameBytes())
        return TFrameFault::WrongLength;

    QByteArray decoded;
    try {
        int written = 0;
        decoded = LzhDecompressBytes(stream, &written);
        // The written count must match exactly so that the delta loops below stay inside decoded.
        // Exceptions from the decompressor are also reported as BadStream.
        if (written != set.FrameBytes())
            return TFrameFault::BadStream;
    } catch (const std::exception&) {
        return TFrameFault::BadStream;
    }

    auto* p = reinterpret_cast<std::uint8_t*>(decoded.data());
    const qsizetype pixels = qsizetype(set.Width()) * set.Height();
    const qsizetype alphaBegin = 3 * pixels;
    // Undoes the colour deltas in rising order, so each byte adds an already restored byte three
    // places back. The stored 10,20,30,5,5,5 become 10,20,30,15,25,35, wrapping modulo 256.
    for (qsizetype i = 3; i < alphaBegin; ++i)
        p[i] = static_cast<std::uint8_t>(p[i] + p[i - 3]);
    // The transparency plane starts at alphaBegin; its first byte is literal and each later one
    // adds its restored neighbour.
    for (qsizetype i = alphaBegin + 1; i < 4 * pixels; ++i)
        p[i] = static_cast<std::uint8_t>(p[i] + p[i - 1]);
    frame = std::move(decoded);
    return TFrameFault::None;
}

QImage FramePicture(const QByteArray& frame, int width, int height)
{
    QImage picture(width, height, QImage::Format_ARGB32);
    const auto* p = reinterpret_cast<const std::uint8_t*>(frame.constData());
    const qsizetype alphaBegin = 3 * qsizetype(width) * height;
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const qsizetype i = qsizetype(y) * width + x;
            // Colour bytes sit at 3*i and the transparency byte at alphaBegin+i in the planar
            // frame.
            line[x] = qRgba(p[3 * i], p[3 * i + 1], p[3 * i + 2], p[alphaBegin + i]);
        }
    }
    return picture;
}

QImage GlassPicture(const QImage& picture)
{
    QImage glass(picture.size(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < picture.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        auto* out = reinterpret_cast<QRgb*>(glass.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            // Opacity is 255 minus the stored transparency. Colours are capped at it to stay valid
            // premultiplied values: t=55 gives opacity 200, so a red of 230 becomes 200.
            const int opacity = 255 - qAlpha(in[x]);
            out[x] = qRgba(std::min(qRed(in[x]), opacity), std::min(qGreen(in[x]), opacity),
                           std::min(qBlue(in[x]), opacity), opacity);
        }
    }
    return glass;
}

QImage NineSlice(const QImage& source, QSize size, int marginHorz, int marginVert)
{
    // The fill leaves any skipped block transparent black instead of uninitialised memory.
    QImage target(size, source.format());
    target.fill(0);
    const int W = source.width(), H = source.height();
    const int w = size.width(), h = size.height();
    const int mh = marginHorz, mv = marginVert;
    // corners, unscaled
    CopyStretched(source, {0, 0, mh, mv}, target, {0, 0, mh, mv});
    CopyStretched(source, {W - mh, 0, mh, mv}, target, {w - mh, 0, mh, mv});
    CopyStretched(source, {0, H - mv, mh, mv}, target, {0, h - mv, mh, mv});
    CopyStretched(source, {W - mh, H - mv, mh, mv}, target, {w - mh, h - mv, mh, mv});
    // top and bottom bands, left and right bands
    CopyStretched(source, {mh, 0, W - 2 * mh, mv}, target, {mh, 0, w - 2 * mh, mv});
    CopyStretched(source, {mh, H - mv, W - 2 * mh, mv}, target, {mh, h - mv, w - 2 * mh, mv});
    CopyStretched(source, {0, mv, mh, H - 2 * mv}, target, {0, mv, mh, h - 2 * mv});
    CopyStretched(source, {W - mh, mv, mh, H - 2 * mv}, target, {w - mh, mv, mh, h - 2 * mv});
    // centre
    CopyStretched(source, {mh, mv, W - 2 * mh, H - 2 * mv}, target, {mh, mv, w - 2 * mh, h - 2 * mv});
    return target;
}

QByteArray FrameFromRgba(const QImage& image)
{
    // Converting to RGBA8888 makes each pixel's bytes R, G, B, A in memory, straight rather than
    // premultiplied.
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    const int width = rgba.width(), height = rgba.height();
    const qsizetype pixels = qsizetype(width) * height;
    QByteArray frame(4 * pixels, '\0');
    auto* p = reinterpret_cast<std::uint8_t*>(frame.data());
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* line = rgba.constScanLine(y);
        for (int x = 0; x < width; ++x) {
            const qsizetype i = qsizetype(y) * width + x;
            const int alpha = line[4 * x + 3];
            for (int c = 0; c < 3; ++c)
                p[3 * i + c] = static_cast<std::uint8_t>(line[4 * x + c] * alpha / 255);
            // Transparency is stored inverted, so alpha 255 becomes 0, which means opaque.
            p[3 * pixels + i] = static_cast<std::uint8_t>(255 - alpha);
        }
    }
    return frame;
}

QImage RgbaFromFrame(const QByteArray& frame, int width, int height)
{
    QImage rgba(width, height, QImage::Format_RGBA8888);
    const auto* p = reinterpret_cast<const std::uint8_t*>(frame.constData());
    const qsizetype pixels = qsizetype(width) * height;
    for (int y = 0; y < height; ++y) {
        std::uint8_t* line = rgba.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const qsizetype i = qsizetype(y) * width + x;
            // Zero opacity yields black. Otherwise division rounds to nearest and is capped at
            // 255: 100 at alpha 128 gives (25500+64)/128 = 199.
            const int alpha = 255 - p[3 * pixels + i];
            for (int c = 0; c < 3; ++c)
                line[4 * x + c] = static_cast<std::uint8_t>(
                    alpha == 0 ? 0 : std::min(255, (p[3 * i + c] * 255 + alpha / 2) / alpha));
            line[4 * x + 3] = static_cast<std::uint8_t>(alpha);
        }
    }
    return rgba;
}

QByteArray EncodeFrame(const QByteArray& frame)
{
    QByteArray coded = frame;
    auto* p = reinterpret_cast<std::uint8_t*>(coded.data());
    // Pixel count from the frame size, so the frame must be exactly W x H x 4 bytes.
    const qsizetype pixels = frame.size() / 4;
    // The first transparency byte stays literal because the loop below stops just above it.
    const qsizetype alphaBegin = 3 * pixels;
    // From the end down, so each difference is taken to the original byte.
    for (qsizetype i = 4 * pixels - 1; i > alphaBegin; --i)
        p[i] = static_cast<std::uint8_t>(p[i] - p[i - 1]);
    // Colour deltas are also taken top-down and stop at index 3, leaving the first pixel literal.
    // This mirrors DecodeFrame's rising loops.
    for (qsizetype i = alphaBegin - 1; i >= 3; --i)
        p[i] = static_cast<std::uint8_t>(p[i] - p[i - 3]);

    return LzhCompressBytes(coded);
}

QByteArray EncodeXdi(int width, int height, const std::vector<QByteArray>& frames)
{
    QByteArray set;
    char magic[2];
    // The header is written in Parse's order: magic, width, height, count, coding, 2 + 4*4 = 18
    // bytes, matching kXdiHeaderSize.
    qToLittleEndian(kXdiMagic, magic);
    set.append(magic, 2);
    AppendInt32(set, width);
    AppendInt32(set, height);
    AppendInt32(set, static_cast<qint32>(frames.size()));
    AppendInt32(set, kXdiCodingLzh);
    for (const QByteArray& frame : frames) {
        const QByteArray stream = EncodeFrame(frame);
        // Each stream is preceded by its size word, which Parse walks to find the next frame.
        AppendInt32(set, static_cast<qint32>(stream.size()));
        set.append(stream);
    }
    return set;
}

QByteArray SizeProperty(const QByteArray& set)
{
    QByteArray property;
    // The set is prefixed by its length as an int32.
    AppendInt32(property, static_cast<qint32>(set.size()));
    property.append(set);
    return property;
}

std::optional<QByteArray> ReadSizeProperty(const QByteArray& property)
{
    if (property.size() < 4)
        return std::nullopt;
    const qint32 length = ReadInt32(property, 0);
    // The length must match the rest exactly, so trailing or missing bytes refuse the property.
    // Ten bytes with length 6 return those 6.
    if (length < 0 || length != property.size() - 4)
        return std::nullopt;
    return property.mid(4);
}

} // namespace rudivi::controls
