#pragma once
// The borderless second-screen windows: the Chairman's copy of the board, the
// board's own second screen in Boardex (painted by the board's painter), and
// the agenda editor's full-screen preview. Each program names its own as its
// TformDbl.
#include "controls/second_screen.h"
#include "runtime/hirestimer.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;

namespace rudivi::controls {

class TChairmanDbl : public QWidget {
public:
    // mainWindow: the window it is centred on.
    explicit TChairmanDbl(QWidget* mainWindow = nullptr);
    ~TChairmanDbl() override;

    TChairmanScreen& Screen() { return FScreen; }
    THiResTimer& Timer2() { return FTimer2; }
    // State 0, the texts empty; repainted.
    void AllHide();
    // One tick of the bar (Timer2's BeforeTimer, main thread).
    void Timer2Timer();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    TChairmanScreen FScreen;
    THiResTimer FTimer2;
};

// Paints the board into a window in a language (0 Russian, 1 Velmor).
using TBoardPainter = std::function<void(QPainter& canvas, QWidget& window, int language)>;

class TBoardexDbl : public QWidget {
public:
    // language: the board's second-screen language; painter: the board's own.
    TBoardexDbl(QWidget* mainWindow, int language, TBoardPainter painter, bool labelVisible);

    int Tag() const { return FTag; }
    QLabel* Label1() const { return FLabel1; }
    void AllHide() { update(); }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // Closing the second screen ends the program: the main window closes.
    void closeEvent(QCloseEvent* event) override;

private:
    QPointer<QWidget> FMainWindow;
    int FTag;
    TBoardPainter FPainter;
    QLabel* FLabel1 = nullptr;
};

class TAgendaDbl : public QWidget {
public:
    // The preview font size the editor set (30 at start) and the chapter.
    TAgendaDbl(const TLangString& chapter, int fontSize);

    int Tag() const { return FTag; }
    // The language shown first (0 Russian, 1 Velmor), set before showing.
    void SetTag(int language) { FTag = language == 1 ? 1 : 0; }
    int FontSize() const { return FFontSize; }
    QLabel* Label1() const { return FLabel1; }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void SetLabel();

    TLangString FChapter;
    int FFontSize;
    int FTag = 0;
    bool FShownOnce = false;
    QLabel* FLabel1 = nullptr;
};

// The bounds of monitor n (0 the first), or of the primary one when there
// are fewer.
QRect MonitorBounds(int n);

} // namespace rudivi::controls
