// xdi_frame [rounds]: what the glass button does on every animation step,
// timed on the Operator's shipped set (160 x 60, 5 frames): decode one frame
// (codec, both deltas, the 32-bit picture, the drawable picture) and
// nine-slice it to 300 x 60 with 16-pixel side margins. Prints the median,
// the 99th percentile and the worst of each part in milliseconds; the budget
// is 2 ms for the whole step (a 20 ms animation step).
#include "controls/xdi.h"
#include "controls/xdimake/glass_sets.h"

#include <QFile>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace rudivi::controls;
using TClock = std::chrono::steady_clock;

namespace {

double Ms(TClock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

void Report(const char* what, std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    const double median = ms[ms.size() / 2];
    const double p99 = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
    std::printf("%-34s median %.3f ms  p99 %.3f ms  worst %.3f ms\n", what, median, p99, ms.back());
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(10, std::atoi(argv[1])) : 2000;
    QFile file(OperatorGlassSet());
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    const std::optional<QByteArray> bytes = ReadSizeProperty(file.readAll());
    const std::optional<TXdiSet> set = bytes ? TXdiSet::Parse(*bytes) : std::nullopt;
    if (!set)
        return 1;

    std::vector<double> decode, slice, whole;
    for (int i = 0; i < rounds; ++i) {
        const int k = 1 + i % set->FrameCount();
        const auto t0 = TClock::now();
        QByteArray frame;
        if (DecodeFrame(*set, k, frame) != TFrameFault::None)
            return 1;
        const QImage glass = GlassPicture(FramePicture(frame, set->Width(), set->Height()));
        const auto t1 = TClock::now();
        const QImage sliced = NineSlice(glass, {300, 60}, 16, 0);
        const auto t2 = TClock::now();
        if (sliced.width() != 300)
            return 1;
        decode.push_back(Ms(t1 - t0));
        slice.push_back(Ms(t2 - t1));
        whole.push_back(Ms(t2 - t0));
    }
    std::printf("%d rounds, frames 1..%d of 160 x 60\n", rounds, set->FrameCount());
    Report("decode (codec, deltas, pictures)", decode);
    Report("nine-slice to 300 x 60", slice);
    Report("whole step", whole);
    return 0;
}
