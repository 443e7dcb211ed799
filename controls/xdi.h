#pragma once
// XDI image sets: a short animation of equally sized, partly transparent
// frames, each packed by TLZH. Layout (little-endian): magic "XM" (0x4D58),
// int32 width, height, frame count and coding (0: TLZH), then per frame an
// int32 stored size and that many bytes of one TLZH stream.
//
// A decoded frame is W x H x 4 bytes: the colour plane (red, green, blue per
// pixel, each byte from the fourth on stored as its difference to the byte
// three places before, across row ends), then the transparency plane (0
// opaque, 255 clear; each byte from the second on stored as its difference
// to the byte before). Colours are premultiplied by the opacity.
#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace rudivi::controls {

inline constexpr std::uint16_t kXdiMagic = 0x4D58;
inline constexpr int kXdiHeaderSize = 18;
inline constexpr int kXdiMaxSide = 4096;
inline constexpr int kXdiCodingLzh = 0;

// A parsed, checked image set. Parse refuses (nothing) a set whose magic,
// sides (1..4096), frame count (at least 1) or stored sizes (at least 4,
// inside the set) are wrong, so no frame is ever looked for past its bytes.
class TXdiSet {
public:
    static std::optional<TXdiSet> Parse(const QByteArray& bytes);

    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    int FrameCount() const { return static_cast<int>(FFrames.size()); }
    int Coding() const { return FCoding; }
    const QByteArray& Bytes() const { return FBytes; }
    // Frames are numbered from 1; the stored size and the TLZH stream of one.
    int StoredSize(int frame) const;
    QByteArray FrameStream(int frame) const;
    // W x H x 4: what every frame's stream must decode to.
    qsizetype FrameBytes() const { return qsizetype(FWidth) * FHeight * 4; }

private:
    struct TFrame {
        qsizetype offset; // of the stream, after its size word
        int size;
    };
    QByteArray FBytes;
    int FWidth = 0;
    int FHeight = 0;
    int FCoding = 0;
    std::vector<TFrame> FFrames;
};

// Why a frame could not be decoded.
enum class TFrameFault { None, UnknownCoding, WrongLength, BadStream };
QString FrameFaultText(TFrameFault fault);

// Decodes a frame into `frame` (resized to W x H x 4 only after the stream's
// length word was found to be exactly that) with both deltas undone.
TFrameFault DecodeFrame(const TXdiSet& set, int index, QByteArray& frame);

// The frame as a 32-bit picture: per pixel blue, green, red, transparency
// (Format_ARGB32 whose alpha byte carries the transparency).
QImage FramePicture(const QByteArray& frame, int width, int height);
// The picture ready to be drawn over a background with SourceOver: opacity
// 255 - t, colours kept to the opacity.
QImage GlassPicture(const QImage& picture);

// Nine-slice stretch of `source` to `size` by copying pixels (no blending):
// corners of margins mh x mv unscaled, bands and centre stretched. A band of
// zero or negative size is skipped.
QImage NineSlice(const QImage& source, QSize size, int marginHorz, int marginVert);

// ---- writing sets (the set maker and tests) ---------------------------------

// A frame from straight RGBA pixels: t = 255 - alpha, colour x alpha / 255.
QByteArray FrameFromRgba(const QImage& image);
// Straight RGBA pixels back from a decoded frame (colour / opacity).
QImage RgbaFromFrame(const QByteArray& frame, int width, int height);
// One TLZH stream of a decoded frame, its deltas applied first.
QByteArray EncodeFrame(const QByteArray& frame);
// A whole set of frames of one size.
QByteArray EncodeXdi(int width, int height, const std::vector<QByteArray>& frames);

// The form's "Size" property: an int32 length, then that many bytes of XDI.
QByteArray SizeProperty(const QByteArray& set);
// The set inside a "Size" property; nothing when the length word does not
// fit the bytes. An empty set (length 0) is an empty array.
std::optional<QByteArray> ReadSizeProperty(const QByteArray& property);

} // namespace rudivi::controls
