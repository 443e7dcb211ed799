/*
 * Turns Server pushes and timer ticks into repaints and video commands: NewMessage and Tick pass
 * their input to the model, and Apply acts on the TBoardUpdate it returns, the video first and
 * then a repaint of each window it names. Paint draws one window through the painter and keeps
 * what it drew for Drawn. The second window is touched only when the windows report one.
 */
#include "displays/boardex/board_controller.h"

namespace rudivi::boardex {

// The header declares the settings and the model before the painter, so both exist when the
// painter is built on them; the video object is given RepaintAll as its callback.
TBoardController::TBoardController(TBoardSettings settings, TBoardWindows& windows, TLog log, int intervalMs)
    : FSettings(std::move(settings)),
      FWindows(windows),
      FLog(log),
      FModel(intervalMs, log),
      FPainter(FModel, FSettings),
      FVideo([this] { RepaintAll(); }, log)
{
}

TBoardController::~TBoardController()
{
    Close();
}

bool TBoardController::WindowIsVelmor(bool second) const
{
    return LanguageIsVelmor(second ? FSettings.screenVelmor : FSettings.screenRussian);
}

void TBoardController::NewMessage(const QString& verb, const link::TArrayOfVariant& params)
{
    // Results are counted before the model sees them, so the count already includes this push when
    // its repaint is painted.
    if (verb == QLatin1String("REGIST") || verb == QLatin1String("VOTE"))
        ++FResults;
    Apply(FModel.NewMessage(verb, params));
}

void TBoardController::Tick(const QDateTime& now)
{
    // The clock's text can change only with the second: it is made once a second.
    if (FSettings.showClock && now.toSecsSinceEpoch() != FClockSecond) {
        FClockSecond = now.toSecsSinceEpoch();
        FWindows.SetClock(false, ClockText(FSettings, WindowIsVelmor(false), now));
        if (FWindows.HasSecond())
            FWindows.SetClock(true, ClockText(FSettings, WindowIsVelmor(true), now));
    }
    Apply(FModel.Tick());
}

void TBoardController::Paint(QPainter& canvas, bool second, QSize windowSize, int mainWidth)
{
    // Each window's drawn list is replaced by the painter's list from this paint, so Drawn
    // reflects only the latest paint of that window.
    FPainter.Paint(canvas, WindowIsVelmor(second), windowSize, mainWidth, &FVideo);
    (second ? FDrawnSecond : FDrawnMain) = FPainter.Drawn();
}

void TBoardController::Close()
{
    FVideo.CloseVideo();
}

void TBoardController::Apply(const TBoardUpdate& update)
{
    // The video command comes before the repaints, so a stopped video is already closed when the
    // windows redraw.
    if (update.video == TBoardUpdate::TVideo::Start)
        StartVideo(update.videoAddress, update.videoRect);
    else if (update.video == TBoardUpdate::TVideo::Stop)
        FVideo.CloseVideo();
    for (const bool second : {false, true}) {
        if (second && !FWindows.HasSecond())
            continue;
        if (!(second ? update.repaintSecond : update.repaintMain))
            continue;
        // A countdown step repaints only the bar rectangle, without erasing the rest of the
        // window.
        if (update.barOnly)
            FWindows.RepaintRect(second, kBarRect);
        else
            FWindows.Repaint(second);
    }
}

void TBoardController::StartVideo(const QString& address, const QRect& rect)
{
    // A new video always passes through closed first.
    FVideo.CloseVideo();
    // A refused rectangle returns with the video already closed, so nothing keeps playing.
    if (!FVideo.StartVideo(rect))
        return;
    // The player is stopped before the new address plays.
    FVideo.StopPlayer();
    FVideo.PlayVideo(address);
}

void TBoardController::RepaintAll()
{
    FWindows.Repaint(false);
    if (FWindows.HasSecond())
        FWindows.Repaint(true);
}

} // namespace rudivi::boardex
