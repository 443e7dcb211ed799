// Paint costs of the public board at 1920 x 1080, on the pinned test fonts:
//   1. a full paint of a vote result (five rows, shares, line and decision);
//   2. a repaint of the progress bar's rectangle only (a countdown tick);
//   3. a 640 x 360 video frame copied in as the video thread does it, with
//      its repaint request handed to the main thread and run there.
// Usage: board_paint [repetitions, default 200]
#include "displays/boardex/board_painter.h"
#include "displays/boardex/play_vlc.h"

#include "bench/paint_timing.h"
#include "display/test_display.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

using namespace rudivi;
using namespace rudivi::boardex;
using rudivi::bench::Measure;
using rudivi::bench::Print;

int main(int argc, char** argv)
{
    const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    rudivi::testing::UseTestDisplays();
    QApplication app(argc, argv);

    const TBoardSettings settings = DefaultBoardSettings();
    BoardModel model;
    BoardPainter painter(model, settings);
    QImage board(1920, 1080, QImage::Format_RGB32);

    using link::TVariant;
    model.NewMessage("VOTE", {TVariant::Integer(100), TVariant::Integer(61), TVariant::Integer(20),
                              TVariant::Integer(9), TVariant::Integer(10), TVariant::Integer(100),
                              TVariant::Boolean(true), TVariant::Integer(16), TVariant::Boolean(true)});
    Print("full vote-result paint", Measure(repetitions, [&] {
              board.fill(Qt::black);
              QPainter canvas(&board);
              painter.Paint(canvas, false, board.size(), board.width());
          }),
          15);

    model.NewMessage("RUN", {TVariant::Integer(9), TVariant::Cardinal(120), TVariant::Boolean(false)});
    for (int i = 0; i < 300; ++i)
        model.Tick();
    Print("bar-only repaint (countdown tick)", Measure(repetitions, [&] {
              QPainter canvas(&board);
              canvas.setClipRect(kBarRect);
              canvas.fillRect(kBarRect, Qt::black);
              model.Tick();
              painter.Paint(canvas, false, board.size(), board.width());
          }),
          2);

    int repaints = 0;
    TPlayVLC video([&] { ++repaints; });
    video.SetLibraryName("libvlc.so.5");
    const QRect rect(640, 360, 640, 360);
    if (!video.StartVideo(rect)) {
        std::printf("libVLC not loadable: frame copy not measured\n");
        return 0;
    }
    // The decoder's picture, written once: only the board's part is measured.
    void* planes[1] = {};
    void* picture = video.VideoLock(planes);
    std::fill_n(static_cast<std::uint8_t*>(planes[0]), std::size_t(rect.width()) * rect.height() * 4, 0x80);
    Print("640 x 360 frame copy and its repaint request", Measure(repetitions, [&] {
              video.VideoDisplay(picture);
              QCoreApplication::processEvents();
          }),
          2);
    std::printf("repaints handed to the main thread: %d\n", repaints);
    video.CloseVideo();
    return 0;
}
