// Drawing costs of the Chairman's screen:
//   1. one rebuild of a 268 x 248 glass pane (the gradient over its backdrop,
//      every pixel recomputed), as each unlocked paint does it;
//   2. the clock's composition for a new minute (face, two hands and their
//      shadows turned and scaled, the pin), from the pictures the build draws
//      into build/bin/clock, at the scale of a 1920 x 1080 monitor.
// Usage: chairman_draw [repetitions, default 200]
#include "displays/chairman/clock.h"
#include "displays/chairman/glass_pane_logic.h"

#include "display/test_display.h"

#include <QGuiApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

using namespace rudivi;
using namespace rudivi::chairman;
using Clock = std::chrono::steady_clock;

namespace {

struct TFigure {
    double median = 0, worst = 0; // ms
};

TFigure Measure(int repetitions, const std::function<void()>& work)
{
    std::vector<double> ms;
    for (int i = 0; i < repetitions; ++i) {
        const auto start = Clock::now();
        work();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.back()};
}

void Print(const char* what, const TFigure& f, double target)
{
    std::printf("%-52s median %7.3f ms  worst %7.3f ms  (target %.0f ms)\n", what, f.median, f.worst, target);
}

} // namespace

int main(int argc, char** argv)
{
    const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    rudivi::testing::UseTestDisplays();
    QGuiApplication app(argc, argv);

    QImage backdrop(268, 248, QImage::Format_RGB32);
    backdrop.fill(qRgb(0xE7, 0xDB, 0xB8));
    TGlassParams pane;
    pane.ColorBegin = 0xCBF2F8;
    pane.ColorEnd = 0xB8DBE7;
    pane.Transparent1 = 0;
    pane.Transparent2 = 0;
    pane.ColorAngle = 0;
    const TGlassRandom random = DefaultGlassRandom();
    Print("glass pane rebuild, 268 x 248", Measure(repetitions, [&] { RebuildGlass(backdrop, pane, random); }), 2);
    pane.Transparent2 = 255;
    pane.TransparentAngle = 90;
    pane.Fluct = 20;
    Print("glass pane rebuild with transparency and noise", Measure(repetitions, [&] {
              RebuildGlass(backdrop, pane, random);
          }), 2);

    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/clock/");
    const double scale = 1080.0 / 1024;
    TAnalogClock clock(folder, QColor(0xE7, 0xDB, 0xB8), scale, {1920, 1080});
    if (!clock.Valid()) {
        std::fprintf(stderr, "chairman_draw: no clock pictures in %s\n", folder.toLocal8Bit().constData());
        return 1;
    }
    int minute = 0;
    Print("clock composition for a new minute", Measure(repetitions, [&] {
              clock.Compose(minute / 60 % 24, minute % 60);
              ++minute;
          }), 10);
    return 0;
}
