#pragma once
// The board program's logic between the link and its windows: pushes go to
// the model, the model's updates become repaints and video commands, the
// timer's tick sets the clocks and counts down. The windows themselves are
// behind TBoardWindows, so the whole board runs without widgets in tests.
#include "displays/boardex/board_model.h"
#include "runtime/log_clock.h"
#include "displays/boardex/board_painter.h"
#include "displays/boardex/play_vlc.h"

#include <QDateTime>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>

namespace rudivi::boardex {

// What the controller asks of the board's windows (main thread only).
class TBoardWindows {
public:
    virtual ~TBoardWindows() = default;
    virtual bool HasSecond() const = 0;
    // A full repaint, or only the rectangle (without erasing).
    virtual void Repaint(bool second) = 0;
    virtual void RepaintRect(bool second, const QRect& rect) = 0;
    virtual void SetClock(bool second, const QString& text) = 0;
};

class TBoardController {
public:
    using TLog = std::function<void(const QString&)>;

    TBoardController(TBoardSettings settings, TBoardWindows& windows, TLog log = {},
                     int intervalMs = kTimerIntervalMs);
    ~TBoardController();

    const TBoardSettings& Settings() const { return FSettings; }
    BoardModel& Model() { return FModel; }
    TPlayVLC& Video() { return FVideo; }
    // The language flag of a window: the main one follows ScreenRussian, the
    // second ScreenVelmor.
    bool WindowIsVelmor(bool second) const;

    // NewMessage: a push of the Server (main thread).
    void NewMessage(const QString& verb, const link::TArrayOfVariant& params);
    // Timer1Timer: clocks, then the countdown (main thread; the ping is the
    // link's).
    void Tick(const QDateTime& now = LocalTimeNow());
    // FormPaint for one window.
    void Paint(QPainter& canvas, bool second, QSize windowSize, int mainWidth);
    // What the last Paint of each window drew.
    const std::vector<TDrawnText>& Drawn(bool second) const { return second ? FDrawnSecond : FDrawnMain; }

    // Counts the results ("REGIST", "VOTE") received; the run command grabs
    // the windows once each is painted.
    int ResultsReceived() const { return FResults; }

    // FormDestroy's part: the video stopped and closed.
    void Close();

private:
    void Apply(const TBoardUpdate& update);
    void StartVideo(const QString& address, const QRect& rect);
    void RepaintAll();

    TBoardSettings FSettings;
    qint64 FClockSecond = -1; // the second the clock's text was last made for
    TBoardWindows& FWindows;
    TLog FLog;
    BoardModel FModel;
    BoardPainter FPainter;
    TPlayVLC FVideo;
    std::vector<TDrawnText> FDrawnMain, FDrawnSecond;
    int FResults = 0;
};

} // namespace rudivi::boardex
