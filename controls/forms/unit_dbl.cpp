/*
 * Builds the three borderless second-screen windows and the helpers they share for fonts, labels,
 * black backgrounds and monitor bounds. Each window keeps its own state and hands the drawing to a
 * function it calls from paintEvent: the Chairman's screen state with its timer, Boardex's painter
 * with its language, and the agenda chapter with its font size and shown language.
 */
#include "controls/forms/unit_dbl.h"

#include "runtime/forms/screen_fit.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScreen>

namespace rudivi::controls {

QFont BoldSerif(int pixels)
{
    // The family is only requested; the serif style hint lets font matching pick another serif
    // face where that family is missing.
    QFont font(QStringLiteral("Times New Roman"));
    font.setStyleHint(QFont::Serif);
    font.setBold(true);
    font.setPixelSize(pixels);
    return font;
}

QLabel* YellowLabel(QWidget* parent, const QString& family, Qt::Alignment alignment, int pixels)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    QFont font(family);
    font.setPixelSize(pixels);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::yellow);
    label->setPalette(palette);
    label->setAlignment(alignment);
    return label;
}

void BlackBackground(QWidget& w)
{
    QPalette palette = w.palette();
    palette.setColor(QPalette::Window, Qt::black);
    palette.setColor(QPalette::WindowText, Qt::white);
    w.setPalette(palette);
    // Without auto-fill the palette's black Window colour would not be painted behind the widget.
    w.setAutoFillBackground(true);
}

QRect MonitorBounds(int n)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    // An out-of-range n, negative included, falls back to the primary screen: n = 1 with one
    // monitor gives the first monitor's bounds. With no screen at all the rect is empty.
    if (n >= 0 && n < screens.size())
        return screens[n]->geometry();
    QScreen* primary = QGuiApplication::primaryScreen();
    return primary ? primary->geometry() : QRect();
}

// ---- Chairman

// A tool window: the X11 platform writes the owner (WM_TRANSIENT_FOR) only
// for dialogs and tool windows, and without it a click on the main window,
// which fills its monitor, puts it above the countdown.
TChairmanDbl::TChairmanDbl(QWidget* mainWindow) : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("formDbl"));
    setFont(BoldSerif(37));
    resize(kChairmanWidth, kChairmanHeight);
    if (mainWindow) {
        // Matching the centres puts the window in the middle of the main window; this needs the
        // size set first, which the resize above does.
        move(mainWindow->geometry().center() - rect().center());
        // Above the borderless main window that fills the monitor.
        forms::BelongTo(this, mainWindow);
    }
    FTimer2.SetInterval(kChairmanTickMs);
    // The callback captures this, which is why the destructor disables the timer.
    FTimer2.SetBeforeTimer([this](THiResTimer*) { Timer2Timer(); });
}

TChairmanDbl::~TChairmanDbl()
{
    FTimer2.SetEnabled(false);
}

void TChairmanDbl::AllHide()
{
    controls::AllHide(FScreen);
    update();
}

void TChairmanDbl::Timer2Timer()
{
    // ChairmanTimerStep sets stop when the bar is finished, and the timer is then disabled; the
    // repaint it returns covers the whole window or only kChairmanBar.
    bool stop = false;
    const TScreenRepaint repaint = ChairmanTimerStep(FScreen, stop);
    if (stop)
        FTimer2.SetEnabled(false);
    if (repaint == TScreenRepaint::Whole)
        update();
    else if (repaint == TScreenRepaint::Bar)
        update(kChairmanBar);
}

void TChairmanDbl::paintEvent(QPaintEvent*)
{
    QPainter canvas(this);
    PaintChairmanScreen(canvas, FScreen, size(), font());
}

void TChairmanDbl::mouseDoubleClickEvent(QMouseEvent*)
{
    close();
}

// ---- Boardex

TBoardexDbl::TBoardexDbl(QWidget* mainWindow, int language, TBoardPainter painter, bool labelVisible)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), FMainWindow(mainWindow), FTag(language),
      FPainter(std::move(painter))
{
    setObjectName(QStringLiteral("formDbl"));
    BlackBackground(*this);
    setFont(BoldSerif(37));
    FLabel1 = YellowLabel(this, QStringLiteral("Arial"), Qt::AlignRight | Qt::AlignVCenter);
    FLabel1->setVisible(labelVisible);
    // Where each monitor is a screen of its own (X11 with two X screens),
    // both screens' bounds start at 0,0: the screen itself places the window.
    if (const QList<QScreen*> screens = QGuiApplication::screens(); screens.size() > 1)
        setScreen(screens[1]);
}

void TBoardexDbl::showEvent(QShowEvent* event)
{
    // Bounds are set on each showing, so the window takes monitor 1's current bounds (the
    // primary's when there is one monitor), and the label takes the bottom 80 pixels, 10 short of
    // the right edge.
    setGeometry(MonitorBounds(1));
    FLabel1->setGeometry(0, height() - 80, width() - 10, 80);
    QWidget::showEvent(event);
}

void TBoardexDbl::paintEvent(QPaintEvent*)
{
    if (!FPainter)
        return;
    QPainter canvas(this);
    canvas.setFont(font());
    FPainter(canvas, *this, FTag);
}

void TBoardexDbl::closeEvent(QCloseEvent* event)
{
    // FMainWindow is a QPointer, so it is null and skipped if the main window is already gone.
    event->accept();
    if (FMainWindow)
        FMainWindow->close();
}

// ---- Agenda

TAgendaDbl::TAgendaDbl(const TLangString& chapter, int fontSize)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), FChapter(chapter), FFontSize(fontSize)
{
    setObjectName(QStringLiteral("formDbl"));
    BlackBackground(*this);
    setFont(BoldSerif(65));
    setGeometry(MonitorBounds(0));
    FLabel1 = YellowLabel(this, QStringLiteral("Arial"), Qt::AlignCenter);
}

void TAgendaDbl::showEvent(QShowEvent* event)
{
    // The size goes through AgendaPreviewFontSize only on the first showing; later showings keep
    // that result.
    if (!FShownOnce) {
        FShownOnce = true;
        FFontSize = AgendaPreviewFontSize(FFontSize, FChapter);
    }
    SetLabel();
    FLabel1->setGeometry(0, height() - 80, width(), 80);
    QWidget::showEvent(event);
}

void TAgendaDbl::SetLabel()
{
    FLabel1->setText(AgendaPreviewLabel(FTag, FFontSize));
}

void TAgendaDbl::paintEvent(QPaintEvent*)
{
    QPainter canvas(this);
    canvas.setFont(font());
    PaintAgendaPreview(canvas, FChapter, FTag, FFontSize, size());
}

void TAgendaDbl::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    if (event->text().isEmpty())
        return; // a key press gives a character; shifts and arrows give none
    // Any key that yields a character swaps the language between 0 and 1 and relabels and
    // repaints.
    FTag = FTag == 0 ? 1 : 0;
    SetLabel();
    update();
}

void TAgendaDbl::mouseDoubleClickEvent(QMouseEvent*)
{
    close();
}

} // namespace rudivi::controls
