/*
 * Builds and runs the board program. FormCreate starts the program, reads settings, makes the
 * controller and the workstation link, creates the windows, wires the link's hooks and only then
 * starts the link. Each window paints through a callback that applies a down-scaling transform and
 * hands the painter to the controller. The controller calls back through the TBoardWindows
 * overrides to repaint regions and set clock texts. After REGIST and VOTE a deferred grab can save
 * each window as a PNG. FormDestroy tears everything down once: it stops the link and closes the
 * controller before the windows are freed.
 */
#include "displays/boardex/app/board_program.h"

#include "controls/forms/unit_dbl.h"
#include "controls/forms/unit_zzz.h"
#include "displays/kit/forms/screen_placement.h"
#include "displays/kit/monitors.h"
#include "runtime/forms/screen_fit.h"
#include "runtime/myinifiles.h"
#include "runtime/program.h"
#include "runtime/runlog.h"
#include "runtime/secret_store.h"

#include <QCloseEvent>
#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <QTransform>

#include <algorithm>

namespace rudivi::boardex {

namespace {

// The board is laid out in pixels of a 1920 x 1080 monitor. On a smaller
// monitor each window draws it scaled down by the monitor's two ratios, so
// nothing of it lies outside; on the hall's monitors, and larger ones, it is
// drawn as laid out.
constexpr QSize kBoardSize(1920, 1080);

// Each axis is scaled on its own and never above 1. A 1280 x 1024 window gives 0.667 and 0.948, so
// the 1920 x 1080 layout fits; on 2560 x 1440 both factors stay 1.
QTransform BoardToWindow(const QWidget& window)
{
    return QTransform::fromScale(std::min(1.0, double(window.width()) / kBoardSize.width()),
                                 std::min(1.0, double(window.height()) / kBoardSize.height()));
}

// The board's own size and width in a window: the laid-out ones where it
// is scaled down, the window's otherwise.
QSize BoardSizeIn(const QWidget& window)
{
    // On each axis, a shrunk window reports the laid-out length, so the scaled drawing fills it,
    // and an unshrunk one reports its own. For example, 1280 x 1440 gives 1920 x 1440.
    const QTransform scale = BoardToWindow(window);
    return QSize(scale.m11() < 1.0 ? kBoardSize.width() : window.width(),
                 scale.m22() < 1.0 ? kBoardSize.height() : window.height());
}

// One line of what a window drew: its texts in drawing order.
QString DrawnLine(const std::vector<TDrawnText>& drawn)
{
    QStringList texts;
    for (const TDrawnText& d : drawn)
        texts << QString(d.text).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return texts.join(QStringLiteral(" | "));
}

} // namespace

// ---- TformMain

TformMain::TformMain(TPaint paint) : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), FPaint(std::move(paint))
{
    setObjectName(QStringLiteral("formMain"));
    forms::SetScalesToItsScreen(this); // it covers its monitor
    controls::BlackBackground(*this);
    setFont(controls::BoldSerif(37));
    setCursor(Qt::BlankCursor);
    FLabel1 = controls::YellowLabel(this, kChapterFontFamily, Qt::AlignRight | Qt::AlignVCenter, kMainClockPixels);
}

void TformMain::showEvent(QShowEvent* event)
{
    // Placement is redone on every show, before the base handler runs.
    displays::forms::PlaceFullScreen(this, 0);
    QWidget::showEvent(event);
}

void TformMain::resizeEvent(QResizeEvent* event)
{
    // The label is a quarter taller than its font's pixel height: 107 + 26 = 133 pixels. It sits
    // on the bottom edge and stops 10 pixels short of the right.
    const int labelHeight = kMainClockPixels + kMainClockPixels / 4;
    FLabel1->setGeometry(0, height() - labelHeight, width() - 10, labelHeight);
    QWidget::resizeEvent(event);
}

void TformMain::paintEvent(QPaintEvent*)
{
    // Without a paint callback the window shows only its background.
    if (!FPaint)
        return;
    QPainter canvas(this);
    // The window's bold serif font is set on the painter before the callback runs.
    canvas.setFont(font());
    FPaint(canvas, *this);
}

void TformMain::closeEvent(QCloseEvent* event)
{
    // The close is always accepted; onClose then runs, which in this program hides the second
    // screen and ends the event loop.
    event->accept();
    if (onClose)
        onClose();
}

// ---- TBoardexProgram

TBoardexProgram::TBoardexProgram(TBoardexOptions options) : FOptions(std::move(options)) {}

TBoardexProgram::~TBoardexProgram()
{
    // FormDestroy guards itself, so it does nothing more after an explicit FormDestroy or when
    // FormCreate never ran.
    FormDestroy();
}

bool TBoardexProgram::FormCreate()
{
    // Set first, so that FormDestroy still undoes the start when a later step returns false.
    FStarted = true;
    StartProgram(TProgram::Boardex, FOptions.programDir.isEmpty() ? ExecutableFolder() : FOptions.programDir);
    TMyIniFile ini(SettingsFileName(TProgram::Boardex));
    TBoardSettings settings = ReadBoardSettings(ini);
    TSecretStore secrets;
    QString problem;
    controls::TWorkstationSettings linkSettings =
        controls::ReadWorkstationSettings(ini, secrets, settings.ntpServer, &problem);
    // A settings problem is only logged; the start goes on with what was read.
    if (!problem.isEmpty())
        Log(problem);

    // The controller gets this object as its TBoardWindows and logs through Log.
    FController = std::make_unique<TBoardController>(std::move(settings), *this, [this](const QString& text) {
        Log(text);
    });
    controls::TWorkstationOptions linkOptions = FOptions.link;
    // The tick interval and the log callback here override whatever the caller's link options
    // carried.
    linkOptions.tickIntervalMs = kTimerIntervalMs;
    linkOptions.log = [this](const QString& text) { Log(text); };
    FLink = std::make_unique<controls::TWorkstationLink>(QString::fromUtf8(kBoardexLogin), std::move(linkSettings),
                                                         std::move(linkOptions));
    FLink->Timer1().SetResolution(kTimerResolutionMs);
    // The windows need the controller and the link, because the small dialog takes the link's
    // reconnect host. The hooks are wired before Start, so the link never runs with unset hooks.
    MakeWindows();
    WireLink();
    // The link's start result becomes FormCreate's result.
    return FLink->Start();
}

void TBoardexProgram::MakeWindows()
{
    const TBoardSettings& settings = FController->Settings();
    FMain = std::make_unique<TformMain>([this](QPainter& canvas, QWidget& window) {
        // The scale is combined with the painter's existing transform. The controller gets the
        // board size in layout units, and that width as the main window's width.
        canvas.setTransform(BoardToWindow(window), true);
        const QSize board = BoardSizeIn(window);
        FController->Paint(canvas, false, board, board.width());
    });
    FMain->setWindowTitle(CaptionWithVersion(QString::fromUtf8(kBoardexLogin)));
    FMain->Label1()->setVisible(settings.showClock);
    // Closing the main window also hides the second screen, then ends the program through this
    // object's onClose.
    FMain->onClose = [this] {
        if (FDbl)
            FDbl->hide();
        if (onClose)
            onClose();
    };
    // A second screen is made only when more than one monitor exists; otherwise FDbl stays null
    // and every call for the second window is skipped.
    if (displays::MonitorCount() > 1) {
        // Language 1 when the controller reports the second window as Velmor, else 0.
        const int language = FController->WindowIsVelmor(true) ? 1 : 0;
        FDbl = std::make_unique<controls::TBoardexDbl>(
            FMain.get(), language,
            [this](QPainter& canvas, QWidget& window, int) {
                canvas.setTransform(BoardToWindow(window), true);
                // The second screen passes the main window's board width, so both windows lay out
                // against the same width.
                FController->Paint(canvas, true, BoardSizeIn(window), BoardSizeIn(*FMain).width());
            },
            settings.showClock);
        FDbl->setCursor(Qt::BlankCursor);
    }
    // The dialog is made with the main window and gets a black background through its palette and
    // auto-fill.
    FTiny = std::make_unique<controls::TformZZZtiny>(FLink->ReconnectHost(), FMain.get());
    QPalette palette = FTiny->palette();
    palette.setColor(QPalette::Window, Qt::black);
    FTiny->setPalette(palette);
    FTiny->setAutoFillBackground(true);
}

void TBoardexProgram::WireLink()
{
    controls::TWorkstationHooks& hooks = FLink->Hooks();
    // Each hook forwards into this object; the client argument is dropped.
    hooks.NewMessage = [this](link::TTCPclient&, const QString& verb, const link::TArrayOfVariant& params) {
        NewMessage(verb, params);
    };
    hooks.Tick = [this] { FController->Tick(); };
    hooks.LinkLost = [this] { Log(QString::fromUtf8(kLinkLostText)); };
    hooks.ShowLostDialog = [this] { ShowLostDialog(); };
}

void TBoardexProgram::Show()
{
    FMain->show();
    if (FDbl)
        FDbl->show();
}

void TBoardexProgram::FormDestroy()
{
    // Runs at most once, and only after FormCreate has begun.
    if (!FStarted || FDestroyed)
        return;
    FDestroyed = true;
    // The link stops first, so no tick or message reaches the controller while it closes or while
    // the windows go. The dialog and second screen, both made with the main window, are freed
    // before it.
    if (FLink)
        FLink->Stop();
    if (FController)
        FController->Close();
    FTiny.reset();
    FDbl.reset();
    FMain.reset();
    // The program's stop comes last, after everything that could still log.
    StopProgram(TProgram::Boardex);
}

void TBoardexProgram::NewMessage(const QString& verb, const link::TArrayOfVariant& params)
{
    // The controller handles every message first; only REGIST and VOTE count as results.
    FController->NewMessage(verb, params);
    const bool result = verb == QLatin1String("REGIST") || verb == QLatin1String("VOTE");
    // After the exchange, so that the picture is taken as the windows paint it.
    if (result && !FOptions.grabDir.isEmpty())
        FLink->Post([this, verb] { GrabWindows(verb); });
}

void TBoardexProgram::ShowLostDialog()
{
    // 4 pixels from the top and right edges of the main window's monitor.
    const QRect monitor = displays::MonitorBounds(0);
    // right() is the last pixel column, so right() + 1 is the right edge. On a 1920-wide monitor
    // at x 0 with a 56-wide dialog, x is 1920 - 4 - 56 = 1860 and y is 4.
    FTiny->move(monitor.right() + 1 - kTinyDialogMargin - FTiny->width(), monitor.top() + kTinyDialogMargin);
    FTiny->show();
}

void TBoardexProgram::GrabWindows(const QString& verb)
{
    // The folder's creation is not checked; a failure shows up as a failed save below.
    QDir().mkpath(FOptions.grabDir);
    for (const bool second : {false, true}) {
        QWidget* window = Window(second);
        if (!window)
            continue;
        // The name joins the number of results received, the verb in lower case and the window;
        // for example, a count of 3 after VOTE on the second screen gives
        // boardex-3-vote-second.png.
        const QString file = QDir(FOptions.grabDir)
                                 .filePath(QStringLiteral("boardex-%1-%2-%3.png")
                                               .arg(FController->ResultsReceived())
                                               .arg(verb.toLower(), second ? QStringLiteral("second")
                                                                           : QStringLiteral("main")));
        const QPixmap picture = window->grab();
        const bool saved = picture.save(file, "PNG");
        const QString which = second ? QStringLiteral("second") : QStringLiteral("main");
        // Only saved pictures enter FGrabs; a failed save is still reported through print.
        if (saved)
            FGrabs << file;
        if (FOptions.print) {
            FOptions.print(QStringLiteral("drawn %1 after %2: %3").arg(which, verb, DrawnLine(FController->Drawn(second))));
            FOptions.print(saved ? QStringLiteral("grab %1: %2").arg(which, file)
                                 : QStringLiteral("grab %1 not saved: %2").arg(which, file));
        }
    }
}

void TBoardexProgram::Log(const QString& text) const
{
    // Each line goes to the run log, and also to the options' own log callback when one was given.
    WriteLog(text);
    if (FOptions.link.log)
        FOptions.link.log(text);
}

QWidget* TBoardexProgram::Window(bool second) const
{
    // Null for the second window when there is none, and for both once FormDestroy has freed them.
    return second ? static_cast<QWidget*>(FDbl.get()) : FMain.get();
}

bool TBoardexProgram::HasSecond() const
{
    return FDbl != nullptr;
}

void TBoardexProgram::Repaint(bool second)
{
    if (QWidget* window = Window(second))
        window->update();
}

void TBoardexProgram::RepaintRect(bool second, const QRect& rect)
{
    // The rect comes in board coordinates. It is mapped through the same scale as painting and
    // widened by a pixel on each side, so rounding leaves no edge unrepainted.
    if (QWidget* window = Window(second))
        window->update(BoardToWindow(*window).mapRect(rect).adjusted(-1, -1, 1, 1));
}

void TBoardexProgram::SetClock(bool second, const QString& text)
{
    // A text for a window that doesn't exist is dropped.
    if (second && FDbl)
        FDbl->Label1()->setText(text);
    else if (!second && FMain)
        FMain->Label1()->setText(text);
}

} // namespace rudivi::boardex
