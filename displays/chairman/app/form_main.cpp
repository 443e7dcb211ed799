/*
 * The chairman's main window: a frameless form laid out at a fixed design size and scaled to a
 * chosen monitor. It shows the session title, the active list between two glass panes, two claim
 * lists with their counts, an entrance label, an analog clock and the seat plan. FormCreate scales
 * the screen, starts the workstation link, then asks the server for the session, the plan and the
 * entrance number in that order. After that the link's hooks drive it: each pushed message goes
 * through the shared model's NewMessage, and Apply turns the returned flags into list refills,
 * label text and partial repaints. FormDestroy runs once, from a close or the destructor.
 */
#include "displays/chairman/app/form_main.h"
#include "runtime/log_clock.h"

#include "controls/forms/unit_dbl.h"
#include "controls/forms/unit_msg.h"
#include "controls/forms/unit_zzz.h"
#include "displays/chairman/app/glass_pane.h"
#include "displays/kit/forms/screen_placement.h"
#include "displays/kit/monitors.h"
#include "displays/kit/push_values.h"
#include "registration/desk/desk_status_bar.h"
#include "runtime/forms/form_kit.h"
#include "runtime/forms/screen_fit.h"
#include "runtime/netutils.h"
#include "runtime/numbers.h"
#include "runtime/program.h"
#include "runtime/questions.h"
#include "runtime/runlog.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QScreen>
#include <QTime>

namespace rudivi::chairman {

namespace {

// Row height in design pixels; PrepareScreen scales it by the monitor's height ratio into
// FItemHeight.
constexpr int kItemHeight = 56;
constexpr int kPanelWidths[3] = {120, 220, 0};

// Colours are kept as BGR integers; every widget colour passes through here.
QColor Bgr(std::uint32_t value)
{
    return ColorFromBGR(value);
}

QFont ListFont()
{
    QFont font(QStringLiteral("Verdana"));
    font.setBold(true);
    font.setPixelSize(22);
    return font;
}

// Plain text, so any markup in server-sent titles shows literally rather than being rendered.
QLabel* MakeLabel(QWidget* parent, const QRect& bounds, const QString& text, int pixels, bool bold = true)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(bounds);
    QFont font(QStringLiteral("Verdana"));
    font.setBold(bold);
    font.setPixelSize(pixels);
    label->setFont(font);
    return label;
}

// A display-only list: its items take no selection, focus or edit, while
// its scroll bar, shown when the lines outgrow the box, keeps every line
// within reach.
QListWidget* MakeList(QWidget* parent, const QRect& bounds, std::uint32_t background, std::uint32_t text)
{
    auto* list = new QListWidget(parent);
    list->setGeometry(bounds);
    list->setFont(ListFont());
    list->setFrameShape(QFrame::NoFrame);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setFocusPolicy(Qt::NoFocus);
    list->setAttribute(Qt::WA_Hover, false);
    list->viewport()->setAttribute(Qt::WA_Hover, false);
    QPalette palette = list->palette();
    // All three groups get the colours, so the lists keep them when the window is inactive or
    // disabled.
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Base, Bgr(background));
        palette.setColor(group, QPalette::Text, Bgr(text));
    }
    list->setPalette(palette);
    return list;
}

// Rebuilds the list from scratch on every call, so the lines always mirror the model; an empty
// list of lines leaves it blank.
void FillList(QListWidget* list, const QStringList& lines, int itemHeight)
{
    list->clear();
    for (const QString& line : lines) {
        auto* item = new QListWidgetItem(line, list);
        // The row spans the box whatever this width; no wider than the
        // viewport, so a scroll bar beside it hides none of the text.
        item->setSizeHint(QSize(0, itemHeight));
    }
}

// The two panes flanking listActive use angles 180 and 0, so their gradients mirror each other
// around it.
TGlassPane* MakePane(QWidget* parent, const QRect& bounds, int colorAngle)
{
    auto* pane = new TGlassPane(parent);
    pane->setGeometry(bounds);
    pane->SetColorBegin(kActiveBGR);
    pane->SetColorEnd(kWindowBGR);
    pane->SetTransparentEnd(0);
    pane->SetColorAngle(colorAngle);
    pane->SetLocked(false);
    return pane;
}

} // namespace

TPlanBox::TPlanBox(const TChairmanModel& model, QWidget* parent)
    : QWidget(parent)
    , FModel(model)
{
}

// The whole plan is rendered offscreen on every paint, but clipping to the dirty region means a
// single-seat update from Apply only changes those pixels on screen.
void TPlanBox::paintEvent(QPaintEvent* event)
{
    QImage image(size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    PaintPlan(image, FModel.Plan());
    QPainter painter(this);
    painter.setClipRegion(event->region());
    painter.drawImage(0, 0, image);
}

// Order matters: controls exist before the link, formDbl before the model takes its screen, and
// the hooks are wired last so no callback reaches an unbuilt widget.
TformMain::TformMain(controls::TWorkstationSettings settings, TChairmanOptions options)
    : FOptions(std::move(options))
{
    setWindowTitle(QString::fromUtf8(kCaption));
    // Frameless: the design fills its monitor, with no title bar above it.
    setWindowFlag(Qt::FramelessWindowHint, true);
    resize(kDesignWidth, kDesignHeight);
    // Shown before its design is scaled to the monitor (PrepareScreen).
    forms::SetScalesToItsScreen(this);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Bgr(kWindowBGR));
    setPalette(palette);
    setAutoFillBackground(true);
    MakeControls();
    // Set before the link is constructed from these options, so its tick fires every kTickMs.
    FOptions.link.tickIntervalMs = kTickMs;
    FLink = std::make_unique<controls::TWorkstationLink>(QString::fromUtf8(kLogin), std::move(settings),
                                                         FOptions.link);
    formDbl = std::make_unique<controls::TChairmanDbl>(this);
    // A placeholder at scale 1.0; PrepareScreen replaces it once the real scale is known.
    formMsg = std::make_unique<controls::TformMsg>(1.0, this);
    FModel.UseScreen(formDbl->Screen());
    formZZZtiny = std::make_unique<controls::TformZZZtiny>(FLink->ReconnectHost(), this);
    WireLink();
}

// Safe to reach after closeEvent: FStopped turns the second FormDestroy into a no-op.
TformMain::~TformMain()
{
    FormDestroy();
}

void TformMain::MakeControls()
{
    Label3 = MakeLabel(this, {250, 12, 1014, 80}, QString(), 28);
    Label3->setAlignment(Qt::AlignCenter);
    Label3->setWordWrap(true);
    GlassPane2 = MakePane(this, {250, 100, 268, 248}, 180);
    listActive = MakeList(this, {518, 100, 478, 248}, kActiveBGR, 0x000000);
    GlassPane1 = MakePane(this, {996, 100, 268, 248}, 0);
    lbEntrance = MakeLabel(this, {16, 262, 228, 86}, QString(), 15);
    lbEntrance->setAlignment(Qt::AlignCenter);
    lbEntrance->setWordWrap(true);
    lbEntrance->hide();
    Label1 = MakeLabel(this, {16, 362, 480, 26}, QString::fromUtf8(kClaimLabel), 17);
    Label4 = MakeLabel(this, {500, 362, 116, 26}, QStringLiteral("0"), 17);
    ListClaim = MakeList(this, {16, 390, 600, 270}, kClaimBGR, kClaimTextBGR);
    Label2 = MakeLabel(this, {16, 670, 480, 26}, QString::fromUtf8(kClaim2Label), 17);
    Label5 = MakeLabel(this, {500, 670, 116, 26}, QStringLiteral("0"), 17);
    listClaim2 = MakeList(this, {16, 698, 600, 270}, kClaim2BGR, kClaim2TextBGR);
    PaintBox1 = new TPlanBox(FModel, this);
    PaintBox1->setGeometry(632, 362, 640, 606);
    StatusBar1 = new registration::TDeskStatusBar({kPanelWidths[0], kPanelWidths[1], kPanelWidths[2]}, this);
    // Along the bottom edge, as high as its font needs.
    StatusBar1->setGeometry(0, kDesignHeight - StatusBar1->height(), kDesignWidth, StatusBar1->height());
    for (int i = 0; i < StatusBar1->PanelCount(); ++i)
        StatusBar1->SetPanelColor(i, Bgr(kStatusBGR));
    // Mouse events on the status bar go to StatusBar1Mouse first; see eventFilter.
    StatusBar1->installEventFilter(this);
}

void TformMain::WireLink()
{
    controls::TWorkstationHooks& hooks = FLink->Hooks();
    hooks.NewMessage = [this](link::TTCPclient&, const QString& verb, const link::TArrayOfVariant& params) {
        NewMessage(verb, params);
    };
    hooks.ClientConnect = [this] { ClientConnect(); };
    hooks.Tick = [this] { Timer1BeforeTimer(); };
    // Lost link: logged, and the server address panel is overwritten until ClientConnect writes it
    // again.
    hooks.LinkLost = [this] {
        Log(QString::fromUtf8(kLinkLostText));
        StatusBar1->SetPanel(1, QString::fromUtf8(kNoLinkText));
    };
    hooks.ShowLostDialog = [this] { ShowLostDialog(); };
}

// An injected logger takes precedence over the program's run log.
void TformMain::Log(const QString& text) const
{
    if (FOptions.link.log)
        FOptions.link.log(text);
    else
        WriteLog(text);
}

// An injected clock replaces local time, letting the clock face be driven to a chosen hour.
QTime TformMain::Now() const
{
    return FOptions.now ? FOptions.now() : LocalTimeNow().time();
}

// Returns false only when the link cannot start; the session, plan and entrance are then never
// requested. PrepareScreen comes first so FItemHeight and FScale are set before anything is
// filled.
bool TformMain::FormCreate()
{
    PrepareScreen();
    if (!FLink->Start())
        return false;
    LoadSession();
    LoadPlan();
    LoadEntrance();
    return true;
}

void TformMain::PrepareScreen()
{
    StatusBar1->SetPanel(0, QStringLiteral("v") + GetProgramVersion());
    FScale = displays::forms::ScaleToMonitor(this, FOptions.monitor);
    // Example: a monitor 1.5 times the design height gives 56 × 1.5 = 84 pixel rows; at 0.75 it
    // gives 42.
    FItemHeight = RoundHalfEvenToInt(
        kItemHeight * displays::MonitorScale({kDesignWidth, kDesignHeight}, displays::MonitorBounds(FOptions.monitor))
                          .height());
    formMsg = std::make_unique<controls::TformMsg>(FScale, this);
    // Centres formDbl over this window.
    formDbl->move(geometry().center() - formDbl->rect().center());
    const QString folder = FOptions.clockFolder.isEmpty() ? ClockFolder() : FOptions.clockFolder;
    FClock = std::make_unique<TAnalogClock>(folder, Bgr(kWindowBGR), FScale, size());
    // Without a valid clock nothing is drawn (Timer1BeforeTimer and paintEvent check for null) and
    // the user is told once.
    if (!FClock->Valid()) {
        FClock.reset();
        TMessageQuestion question;
        question.caption = QStringLiteral(" ");
        question.text = QString::fromUtf8(kClockNotFoundText);
        Questions().Ask(question);
    }
}

void TformMain::LoadSession()
{
    link::TArrayOfVariant reply;
    // Only an OK reply changes the model; otherwise the title stays as it was.
    if (FLink->TCPClient().SendAndReceive(QStringLiteral("SESSION"), {}, &reply) == QLatin1String("OK")) {
        FModel.SetSession(reply, false);
        Label3->setText(FModel.Title());
    }
}

void TformMain::LoadPlan()
{
    link::TArrayOfVariant reply;
    if (FLink->TCPClient().SendAndReceive(QStringLiteral("LOADPLAN"), {}, &reply) == QLatin1String("OK")) {
        const QString problem = FModel.LoadPlan(reply);
        if (!problem.isEmpty())
            Log(problem);
        // FitPlan returns the width the plan needs; the box is then pinned kPlanRightGap from the
        // window's right edge, keeping its top and height.
        const int planWidth = FModel.FitPlan(PaintBox1->size());
        PaintBox1->setGeometry(width() - kPlanRightGap - planWidth, PaintBox1->y(), planWidth, PaintBox1->height());
    }
    // Repainted even when the request failed, showing whatever plan the model holds.
    PaintBox1->update();
}

void TformMain::LoadEntrance()
{
    link::TArrayOfVariant reply;
    if (FLink->TCPClient().SendAndReceive(QStringLiteral("GETENTRANCENUM"), {}, &reply) == QLatin1String("OK")) {
        FModel.SetEntrance(displays::PushInt(reply, 0));
        ShowEntrance();
    }
}

void TformMain::ShowEntrance()
{
    const QString text = EntranceText(FModel.Entrance());
    lbEntrance->setText(text);
    // An empty text hides the label entirely.
    lbEntrance->setVisible(!text.isEmpty());
}

void TformMain::ShowMessageText()
{
    // Falls back to the primary screen, and to an empty rectangle if there is none.
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    formMsg->ShowText(FModel.Message(), screen ? screen->geometry() : QRect());
}

void TformMain::NewMessage(const QString& verb, const link::TArrayOfVariant& params)
{
    Apply(FModel.NewMessage(verb, params));
}

// Each flag is handled independently; changed seats repaint only their circle rectangles, and the
// Dbl action is always passed on, None doing nothing.
void TformMain::Apply(const TChairmanUpdate& u)
{
    if (u.Title)
        Label3->setText(FModel.Title());
    if (u.Active)
        FillList(listActive, FModel.Active(), FItemHeight);
    if (u.Claim) {
        FillList(ListClaim, FModel.Claim(), FItemHeight);
        Label4->setText(QString::number(FModel.Claim().size()));
    }
    if (u.Claim2) {
        FillList(listClaim2, FModel.Claim2(), FItemHeight);
        Label5->setText(QString::number(FModel.Claim2().size()));
    }
    if (u.Entrance)
        ShowEntrance();
    if (u.Message)
        ShowMessageText();
    if (u.Plan)
        PaintBox1->update();
    for (const int seat : u.Seats)
        PaintBox1->update(SeatCircleRect(FModel.Plan(), seat));
    ApplyDbl(u.Dbl);
}

void TformMain::ApplyDbl(TDblAction action)
{
    // Starting shows the form before enabling its timer; stopping or closing disables the timer
    // first.
    switch (action) {
    case TDblAction::None:
        return;
    case TDblAction::ShowAndStart:
        formDbl->show();
        formDbl->update();
        formDbl->Timer2().SetEnabled(true);
        return;
    case TDblAction::ShowStopped:
        formDbl->Timer2().SetEnabled(false);
        formDbl->show();
        formDbl->update();
        return;
    case TDblAction::Close:
        formDbl->Timer2().SetEnabled(false);
        formDbl->close();
        return;
    }
}

QPoint TformMain::ClockPosition() const
{
    // Design offset (16, 30) scaled; at FScale 1.5 the clock sits at (24, 45).
    return {RoundHalfEvenToInt(16 * FScale), RoundHalfEvenToInt(30 * FScale)};
}

void TformMain::Timer1BeforeTimer()
{
    if (!FClock)
        return;
    const QTime now = Now();
    // ClockTick reports whether the face changed for this hour and minute, so only the clock's
    // rectangle is repainted, and only then.
    if (FClock->ClockTick(now.hour(), now.minute()))
        update(QRect(ClockPosition(), FClock->CanvasSize()));
}

// Only the clock is painted here; the background comes from the autofilled window palette.
void TformMain::paintEvent(QPaintEvent*)
{
    if (!FClock || FClock->Image().isNull())
        return;
    QPainter painter(this);
    painter.drawImage(ClockPosition(), FClock->Image());
}

void TformMain::ClientConnect()
{
    // Panel 1 shows the server address and panel 2 the local address used to reach it.
    const QString server = FLink->TCPClient().Addr();
    StatusBar1->SetPanel(1, server);
    StatusBar1->SetPanel(2, GetLocalIPFor(server));
}

void TformMain::ShowLostDialog()
{
    QPalette palette = formZZZtiny->palette();
    palette.setColor(QPalette::Window, Bgr(kWindowBGR));
    formZZZtiny->setPalette(palette);
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const QRect monitor = screen ? screen->geometry() : QRect();
    // Places the dialog in the monitor's top-right corner, inset 4 pixels: x = right + 1 − 4 −
    // width.
    formZZZtiny->move(monitor.right() + 1 - 4 - formZZZtiny->width(), monitor.top() + 4);
    formZZZtiny->show();
}

bool TformMain::eventFilter(QObject* watched, QEvent* event)
{
    // A true result consumes the event so the status bar never sees it.
    if (watched == StatusBar1 && StatusBar1Mouse.Event(event))
        return true;
    return QWidget::eventFilter(watched, event);
}

void TformMain::closeEvent(QCloseEvent* event)
{
    FormDestroy();
    event->accept();
}

void TformMain::FormDestroy()
{
    // The flag is set before any teardown, so a re-entrant or repeated call returns at once and
    // the stop text is logged only once.
    if (FStopped)
        return;
    FStopped = true;
    FClock.reset();
    FLink->Stop();
    if (formDbl)
        formDbl->Timer2().SetEnabled(false);
    Log(QString::fromUtf8(kStopText));
}

} // namespace rudivi::chairman
