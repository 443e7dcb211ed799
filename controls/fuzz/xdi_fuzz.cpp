// Feeds hostile image sets and codec streams to the readers: nothing may
// crash, read past its bytes or grow past the frame the header allows, and
// every stream the codec writes must decode to what it was given.
//   first byte % 3 == 0: the rest is an image set, parsed and every frame decoded
//   first byte % 3 == 1: the rest is one codec stream, decoded
//   first byte % 3 == 2: the rest is compressed and decoded again
#include "controls/dib_codec.h"
#include "controls/xdi.h"

#include <QBuffer>
#include <QtEndian>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace rudivi::controls;

namespace {

// Decoding zero bits past a short stream costs time per byte asked for, so
// the fuzzer keeps to frames of up to this many bytes.
constexpr qint64 kMostDecoded = 1 << 16; // a 160 x 60 frame is 38400

QByteArray Run(QByteArray input, bool compress)
{
    QByteArray output;
    QBuffer in(&input);
    QBuffer out(&output);
    in.open(QIODevice::ReadOnly);
    out.open(QIODevice::WriteOnly);
    TLZH lzh;
    lzh.SetInputStream(&in);
    lzh.SetOutputStream(&out);
    const int n = compress ? lzh.Compress(static_cast<int>(input.size())) : lzh.Decompress();
    if (n != output.size())
        std::abort();
    return output;
}

void FuzzSet(const QByteArray& bytes)
{
    const std::optional<TXdiSet> set = TXdiSet::Parse(bytes);
    if (!set || set->FrameBytes() > kMostDecoded)
        return;
    for (int k = 1; k <= set->FrameCount() && k <= 8; ++k) {
        QByteArray frame;
        if (DecodeFrame(*set, k, frame) != TFrameFault::None)
            continue;
        if (frame.size() != set->FrameBytes())
            std::abort();
        const QImage glass = GlassPicture(FramePicture(frame, set->Width(), set->Height()));
        const int margin = static_cast<int>(static_cast<unsigned char>(bytes.back()) % 40);
        const QImage sliced = NineSlice(glass, {set->Width() + 7, set->Height() + 3}, margin, margin / 2);
        if (sliced.size() != QSize(set->Width() + 7, set->Height() + 3))
            std::abort();
    }
}

void FuzzStream(const QByteArray& bytes)
{
    QByteArray word = bytes.left(4);
    word.resize(4, '\0');
    const qint32 n = qFromLittleEndian<qint32>(word.constData());
    if (n > kMostDecoded)
        return;
    if (Run(bytes, false).size() != std::max<qint32>(n, 0))
        std::abort();
}

void FuzzRoundTrip(const QByteArray& bytes)
{
    if (!bytes.isEmpty() && Run(Run(bytes, true), false) != bytes)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray rest(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    switch (data[0] % 3) {
    case 0:
        FuzzSet(rest);
        break;
    case 1:
        FuzzStream(rest);
        break;
    default:
        FuzzRoundTrip(rest);
        break;
    }
    return 0;
}
