#pragma once
// Boardex as one object: its start (folders, run log, Boardex.cfg, the link
// as "Boardex"), the main window on monitor 1, the second screen on monitor 2
// when there is one, the small lost-connection dialog, and the board's
// controller between them. The forms only wire controls; what the board
// shows is the controller's (displays/boardex/board_controller.h).
#include "controls/workstation_link.h"
#include "displays/boardex/board_controller.h"

#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;

namespace rudivi::controls {
class TBoardexDbl;
class TformZZZtiny;
} // namespace rudivi::controls

namespace rudivi::boardex {

inline constexpr char kBoardexLogin[] = "Boardex";
inline constexpr char kLinkLostText[] = "Потеряна связь или неизвестное сообщение";
// The main window's clock label font height (the second screen's is 61).
inline constexpr int kMainClockPixels = 107;
// The lost-connection dialog stands this far from the monitor's top and right.
inline constexpr int kTinyDialogMargin = 4;

// The main window: borderless, black, no mouse cursor, on monitor 1, with
// the clock label at the bottom.
class TformMain : public QWidget {
public:
    using TPaint = std::function<void(QPainter& canvas, QWidget& window)>;
    explicit TformMain(TPaint paint);

    QLabel* Label1() const { return FLabel1; }
    // Called when the window closes (the program ends then).
    std::function<void()> onClose;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    TPaint FPaint;
    QLabel* FLabel1 = nullptr;
};

struct TBoardexOptions {
    // The folder the program's files lie in; empty: beside the executable.
    QString programDir;
    // --grab-after-result DIR: after each "REGIST" or "VOTE" every window is
    // painted into DIR as a PNG, and its path and the texts drawn printed.
    QString grabDir;
    // Where those lines go (standard output in the program).
    std::function<void(const QString&)> print;
    // The link's tick, discovery, clock and log (tests set them).
    controls::TWorkstationOptions link;
};

class TBoardexProgram : public TBoardWindows {
public:
    explicit TBoardexProgram(TBoardexOptions options);
    ~TBoardexProgram() override;
    TBoardexProgram(const TBoardexProgram&) = delete;
    TBoardexProgram& operator=(const TBoardexProgram&) = delete;

    // The start: run log, settings, windows, the link. False when the
    // program must end (the link's failure was shown).
    bool FormCreate();
    // The windows shown on their monitors.
    void Show();
    // The stop, once: the tick off, "BYE", the video closed, the last line.
    void FormDestroy();

    TformMain* Main() const { return FMain.get(); }
    controls::TBoardexDbl* Dbl() const { return FDbl.get(); }
    controls::TformZZZtiny* Tiny() const { return FTiny.get(); }
    TBoardController& Controller() { return *FController; }
    controls::TWorkstationLink& Link() { return *FLink; }
    // The pictures saved after results, in order.
    const QStringList& Grabs() const { return FGrabs; }

    // Called when the main window closes.
    std::function<void()> onClose;

    // TBoardWindows
    bool HasSecond() const override;
    void Repaint(bool second) override;
    void RepaintRect(bool second, const QRect& rect) override;
    void SetClock(bool second, const QString& text) override;

private:
    QWidget* Window(bool second) const;
    void MakeWindows();
    void WireLink();
    void Log(const QString& text) const;
    void NewMessage(const QString& verb, const link::TArrayOfVariant& params);
    void ShowLostDialog();
    void GrabWindows(const QString& verb);

    TBoardexOptions FOptions;
    std::unique_ptr<TBoardController> FController;
    std::unique_ptr<controls::TWorkstationLink> FLink;
    std::unique_ptr<TformMain> FMain;
    std::unique_ptr<controls::TBoardexDbl> FDbl;
    std::unique_ptr<controls::TformZZZtiny> FTiny;
    QStringList FGrabs;
    bool FStarted = false;
    bool FDestroyed = false;
};

} // namespace rudivi::boardex
