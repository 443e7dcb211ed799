// Drawing costs of the Chairman's screen:
//   1. one rebuild of a 268 x 248 glass pane (the gradient over its backdrop,
//      every pixel recomputed), as each unlocked paint does it;
//   2. the clock's composition for a new minute (face, two hands and their
//      shadows turned and scaled, the pin), from the pictures the build draws
//      into build/bin/clock, at the scale of a 1920 x 1080 monitor.
// Usage: chairman_draw [repetitions, default 200]
#include "displays/chairman/clock.h"
#include "displays/chairman/glass_pane_logic.h"

#include "bench/paint_timing.h"
#include "display/test_display.h"

#include <QGuiApplication>

#include <algorithm>
#include <cstdlib>

using namespace rudivi;
using namespace rudivi::chairman;
using rudivi::bench::Measure;
using rudivi::bench::Print;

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
