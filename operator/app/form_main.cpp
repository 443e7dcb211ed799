/*
 * Builds the Operator's main window in code and connects its controls to TOperatorDesk, which
 * holds the logic. Each handler passes the user's action to the desk and then calls ShowState,
 * which reads everything back from the desk: labels, gauge, button states and list contents. The
 * workstation link delivers pushes, the tick and link events through its hooks, and the desk sends
 * through the link's TCP client. Controls are placed from design coordinates scaled to the DPI.
 * ToggleSwitch1 switches between layouts V1 and V2, moving the speaker panes to the second page
 * control. The constructor builds the controls and reads the settings; FormCreate then starts the
 * link and loads.
 */
#include "operator/app/form_main.h"
#include "runtime/log_clock.h"

#include "controls/forms/glass_btn.h"
#include "controls/forms/glass_style.h"
#include "controls/forms/unit_zzz.h"
#include "controls/sound.h"
#include "operator/app/agenda_list_box.h"
#include "registration/desk/desk_status_bar.h"
#include "runtime/forms/form_kit.h"
#include "runtime/myinifiles.h"
#include "runtime/numbers.h"
#include "runtime/os/keyboard_layout.h"
#include "runtime/program.h"
#include "runtime/questions.h"
#include "runtime/runlog.h"
#include "runtime/secret_store.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProxyStyle>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QStyleFactory>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTimer>
#include <QVBoxLayout>

namespace operator_desk {

using rudivi::controls::TGlassBtnA;

namespace {

// Width of the right-hand panel in design pixels. ArrangeClient keeps the panel against the
// client's right edge and fits everything else to its left.
constexpr int kPanel3Width = 410;
// The page controls' top, in design pixels, while the title and the item label keep their design
// heights; ArrangeClient adds whatever they grow by.
constexpr int kListsTop = 194;
// Status panel indexes, in the order of the three widths given to the status bar in MakeControls.
constexpr int kStatusPanelClock = 0;
constexpr int kStatusPanelLink = 1;
constexpr int kStatusPanelTest = 2;
// The countdown line's design size; a longer mode name or the two lines of a
// speech take a smaller size, never below the smallest.
constexpr int kGaugePoints = 28;
constexpr int kSmallestFittedPoints = 8;
// The room beside a tab's text, in pixels.
constexpr int kNarrowTabSpace = 12;
// The wait between a started countdown and its start sound.
constexpr int kStartSoundWaitMs = 100;

// Design places (96 dpi) of the controls that the two layouts do not move.
struct TFixedPlace {
    const char* name;
    QRect place;
};
// A name with no control is skipped. Button4 and Button8 share a place, and Button4 is hidden in
// MakePanel3. LayoutPlaces is applied after this table, so a name found in both ends up at its V1
// place.
constexpr TFixedPlace kFixedPlaces[] = {
    {"Button21", {8, 4, 186, 60}},    {"Button16", {208, 4, 186, 60}},  {"Button17", {8, 68, 186, 60}},
    {"Button18", {208, 68, 186, 60}}, {"Button20", {8, 132, 186, 60}},  {"Button14", {208, 132, 186, 60}},
    {"Button1", {8, 370, 186, 70}},   {"Button6", {208, 370, 186, 70}}, {"Button19", {208, 445, 186, 70}},
    {"Button7", {208, 521, 186, 70}}, {"Button8", {208, 597, 186, 70}}, {"Button9", {8, 597, 186, 70}},
    {"Button4", {208, 597, 186, 70}}, {"btnSecret", {8, 256, 90, 32}},  {"btnPause", {102, 256, 90, 32}},
    {"btnTest", {196, 256, 90, 32}},  {"btnBell", {290, 256, 104, 32}}, {"GlassBtnA1", {8, 802, 60, 34}},
    {"GlassBtnA2", {72, 802, 60, 34}}, {"TrackBar1", {8, 198, 300, 26}}, {"ToggleSwitch1", {316, 196, 78, 30}},
    {"Label1", {8, 228, 386, 24}},
};

const QColor kStatusClockColour = rudivi::ColorFromBGR(0xA0FFA0);
const QColor kStatusTestColour = rudivi::ColorFromBGR(0xC0C0FF);

QFont BoldFont(int points)
{
    QFont font;
    font.setPointSize(points);
    font.setBold(true);
    return font;
}

// Tabs with less room around their texts than the style's own, drawn as
// the style draws them.
class TNarrowTabs : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    // Only the horizontal room around tab texts changes, capped at 12 pixels; a style that already
    // uses less keeps its own value.
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        const int value = QProxyStyle::pixelMetric(metric, option, widget);
        return metric == PM_TabBarTabHSpace ? std::min(value, kNarrowTabSpace) : value;
    }
};

// The largest point size from `from` down to `to` at which `fits` holds for
// the font (the smallest when none does).
QFont LargestFitting(QFont font, int from, int to, const std::function<bool(const QFont&)>& fits)
{
    // Sizes from `from` down to `to` + 1 are tested, largest first, and `to` itself is returned
    // untested. Example: from 28 to 8 tries 28 down to 9 and falls back to 8. When `from` is not
    // above `to`, nothing is tested.
    for (int points = from; points > to; --points) {
        font.setPointSize(points);
        if (fits(font))
            return font;
    }
    font.setPointSize(to);
    return font;
}

// A label's text whole inside it: every line of the text (it is never
// wrapped) at the largest size up to the design's that fits the label.
void FitLabelText(QLabel* label, const QString& text, int designPoints)
{
    const QRect box(QPoint(0, 0), label->contentsRect().size());
    label->setFont(LargestFitting(label->font(), designPoints, kSmallestFittedPoints, [&](const QFont& font) {
        // No wrap flag is passed, so only explicit line breaks make the text taller; an empty text
        // fits at the design size.
        const QRect needed = QFontMetrics(font).boundingRect(box, int(label->alignment()), text);
        return needed.width() <= box.width() && needed.height() <= box.height();
    }));
    label->setText(text);
}

// The font size a glass button was designed with; smaller when its caption
// does not fit (FitGlassCaption).
const char kDesignPoints[] = "designPoints";

// A glass button's caption whole inside the button at every frame: the
// largest size up to the design's at which the caption, wrapped at words,
// fits between its margins of 10 pixels even on the pressed frame (which
// moves it FrameDown pixels right and down), and its height leaves the
// rounded edges clear.
void FitGlassCaption(TGlassBtnA* button)
{
    const int designPoints = button->property(kDesignPoints).toInt();
    // Only buttons made by MakeGlass carry a design size. Other buttons, and buttons with an empty
    // caption, keep their font.
    if (designPoints <= 0 || button->Caption().isEmpty())
        return;
    const int width = button->width() - 20 - button->FrameDown();
    const int height = button->height() - 8;
    // Single-line buttons are measured without wrapping, so only their width can rule a size out.
    const int flags = Qt::AlignHCenter | (button->WordWrap() ? Qt::TextWordWrap : Qt::TextSingleLine);
    button->setFont(LargestFitting(button->font(), designPoints, kSmallestFittedPoints, [&](const QFont& font) {
        const QRect needed = QFontMetrics(font).boundingRect(QRect(0, 0, width, height), flags, button->Caption());
        return needed.width() <= width && needed.height() <= height;
    }));
}

QLabel* MakeLabel(const QString& name, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    // Texts from outside (items, speakers, titles) are never read as HTML.
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

// ---- TGaugeBar ----------------------------------------------------------------

void TGaugeBar::SetProgress(std::int64_t progress, std::int64_t maximum)
{
    // A maximum of at least 1 keeps paintEvent from dividing by zero. An unchanged pair causes no
    // repaint.
    maximum = std::max<std::int64_t>(maximum, 1);
    if (progress == FProgress && maximum == FMaximum)
        return;
    FProgress = progress;
    FMaximum = maximum;
    update();
}

void TGaugeBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::green);
    // In floating point: width times a 64-bit progress does not fit 64 bits.
    const double part = double(std::clamp<std::int64_t>(FProgress, 0, FMaximum)) / double(FMaximum);
    // Progress is first clamped to 0..maximum. Example: progress 30 of 120 on a 400-pixel bar
    // paints 100 pixels red from the left, and the rest stays green.
    const int done = static_cast<int>(width() * part);
    painter.fillRect(QRect(0, 0, done, height()), Qt::red);
}

// ---- building -----------------------------------------------------------------

TformMain::TformMain(TFormOptions options, QWidget* parent) : QMainWindow(parent), FOptions(std::move(options))
{
    // The trailing slash lets file names such as Operator.cfg be appended directly.
    if (!FOptions.programDir.endsWith(QLatin1Char('/')))
        FOptions.programDir += QLatin1Char('/');
    FSettingsFile = FOptions.programDir + QStringLiteral("Operator.cfg");
    setObjectName(QStringLiteral("formMain"));
    resize(S(kDesignWidth), S(kDesignHeight));
    move(0, 0);
    MakeControls();
    SetModeCaptions();
    FLabel1->clear();

    // Read after the controls exist, since ReadBounds moves the window and the bell button takes
    // the stored warning setting.
    rudivi::TMyIniFile ini(FSettingsFile);
    FSettings = ReadOperatorSettings(ini, FOptions.programDir);
    rudivi::forms::ReadBounds(this, ini);
    FBtnBell->SetDown(FSettings.desk.warningSignal);
    rudivi::TSecretStore secrets;
    QString problem;
    rudivi::controls::TWorkstationSettings link = rudivi::controls::ReadWorkstationSettings(ini, secrets, QString(), &problem);

    setWindowTitle(rudivi::CaptionWithVersion(kCaption));
    // The send function reads FLink only when the desk sends. The link may therefore be made after
    // the desk, but nothing may be sent before the next statement has run.
    FDesk = std::make_unique<TOperatorDesk>(
        [this](const QString& verb, const rudivi::link::TArrayOfVariant& values, rudivi::link::TArrayOfVariant* reply) {
            return FLink->TCPClient().SendAndReceive(verb, values, reply);
        },
        FSettings.desk);
    FLink = std::make_unique<rudivi::controls::TWorkstationLink>(QStringLiteral("Operator"), std::move(link),
                                                                FOptions.link);
    if (!problem.isEmpty())
        Log(problem);
    WireLink();
    // Made after WireLink. The ShowLostDialog hook reaches FZZZ only when it fires, so that hook
    // must not fire before this line.
    FZZZ = std::make_unique<rudivi::controls::TformZZZ>(FLink->ReconnectHost(), this);
    ShowState();
    FPageControl1->setCurrentIndex(0);
}

TformMain::~TformMain()
{
    // The tick and the link go first: nothing may reach the controls after.
    FZZZ.reset();
    FLink->Stop();
    // Sound is freed only when SoundInit succeeded in FormCreate.
    if (FSoundReady)
        rudivi::controls::SoundFree();
    rudivi::TMyIniFile ini(FSettingsFile);
    rudivi::forms::WriteBounds(this, ini);
    ini.FlushIni();
    FLink.reset();
}

// Scales a design value, given at 96 dpi as the fixed places are, to the window's logical DPI.
int TformMain::S(int value) const
{
    return Scale(value, logicalDpiX());
}

void TformMain::Log(const QString& text) const
{
    // A log function in the options takes every line; without one, lines go to the run log.
    if (FOptions.link.log)
        FOptions.link.log(text);
    else
        rudivi::WriteLog(text);
}

QPushButton* TformMain::MakeButton(const QString& name, const QString& caption, QWidget* parent, bool toggle)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setCheckable(toggle);
    button->setAutoDefault(false);
    // The button takes no focus, so clicking it leaves the focus in a search field.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

QToolButton* TformMain::MakeCornerButton(const QString& name, const QString& text, QStyle::StandardPixmap picture,
                                         QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(style()->standardIcon(picture));
    button->setToolTip(text);
    button->setAccessibleName(text);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// The tabs of the first page control whole beside its buttons: the largest
// tab text size up to the design's at which every visible tab fits.
void TformMain::FitPageTabs()
{
    // The fits test sets the tab bar's font itself so that tabRect measures each candidate, and
    // tabs hidden in V2 do not count. The room is the page control's width less the corner buttons
    // and 4 scaled pixels. The search starts at the page control's own point size.
    QTabBar* bar = FPageControl1->tabBar();
    const QWidget* corner = FPageControl1->cornerWidget(Qt::TopRightCorner);
    const int room = FPageControl1->width() - (corner ? corner->sizeHint().width() : 0) - S(4);
    QFont font = LargestFitting(FPageControl1->font(), FPageControl1->font().pointSize(), kSmallestFittedPoints,
                                [&](const QFont& candidate) {
                                    bar->setFont(candidate);
                                    int width = 0;
                                    for (int i = 0; i < bar->count(); ++i)
                                        if (bar->isTabVisible(i))
                                            width += bar->tabRect(i).width();
                                    return width <= room;
                                });
    bar->setFont(font);
}

void TformMain::MakeControls()
{
    // The client area over the owner-drawn status bar.
    auto* holder = new QWidget(this);
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* client = new QWidget(holder);
    client->setObjectName(QStringLiteral("Client"));
    // The three panels are the clock, the link address and the test warning, matching the index
    // constants above.
    FStatusBar1 = new rudivi::registration::TDeskStatusBar({S(200), S(260), S(300)}, holder);
    column->addWidget(client, 1);
    column->addWidget(FStatusBar1);
    setCentralWidget(holder);
    // Every resize of the client area reaches eventFilter, which lays the area out again through
    // ArrangeClient.
    client->installEventFilter(this);

    FLabel2 = MakeLabel(QStringLiteral("Label2"), client);
    FLabel2->setFont(BoldFont(16));
    FLabel2->setWordWrap(true);
    FLabel3 = MakeLabel(QStringLiteral("Label3"), client);
    FLabel3->setFont(BoldFont(14));
    FLabel3->setWordWrap(true);
    FLabel3->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    FLbSpeaker = MakeLabel(QStringLiteral("lbSpeaker"), client);
    FLbSpeaker->setFont(BoldFont(14));
    MakeGauge(client);
    MakePages(client);
    MakePanel3(client);
}

void TformMain::MakeGauge(QWidget* client)
{
    auto* panel = new QWidget(client);
    panel->setObjectName(QStringLiteral("GaugePanel"));
    panel->setAutoFillBackground(true);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, QColor(64, 64, 64));
    panel->setPalette(palette);
    FGauge = new TGaugeBar(panel);
    FGauge->setObjectName(QStringLiteral("Gauge"));
    // The bar stays hidden until ShowState or ShowGauge finds the desk's gauge shown. Both labels
    // are transparent, so the panel or the bar shows through them.
    FGauge->hide();
    FLbGauge = MakeLabel(QStringLiteral("lbGauge"), panel);
    QFont font = BoldFont(kGaugePoints);
    FLbGauge->setFont(font);
    FLbGauge->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    FLbGauge->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    FLabel5 = MakeLabel(QStringLiteral("Label5"), panel);
    FLabel5->setFont(font);
    FLabel5->setStyleSheet(QStringLiteral("color: #FFFFC0; background: transparent;"));
    FLabel5->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

QWidget* TformMain::MakeSearchPane(TListId id, QLineEdit*& edit)
{
    auto* pane = new QWidget;
    auto* column = new QVBoxLayout(pane);
    column->setContentsMargins(0, 0, 0, 0);
    edit = new QLineEdit(pane);
    // Edit1 searches the Speech list and Edit2 the PatternS list; the event filter takes their
    // Return, Enter and Down keys.
    edit->setObjectName(id == TListId::Speech ? QStringLiteral("Edit1") : QStringLiteral("Edit2"));
    edit->installEventFilter(this);
    column->addWidget(edit);
    // FLists must already hold the list here, so MakePages makes every list box first.
    column->addWidget(FLists.at(id), 1);
    QLineEdit* field = edit;
    connect(edit, &QLineEdit::textChanged, this, [this, field, id] { SearchChanged(field, id); });
    return pane;
}

void TformMain::MakePages(QWidget* client)
{
    // FDesk is tested because the list boxes are made before the desk exists.
    auto isCurrent = [this](const QString& line) { return FDesk && FDesk->Lists().IsCurrent(line); };
    for (const TListPage& page : ListPages()) {
        auto* list = new TAgendaListBox(page.id, isCurrent);
        FLists[page.id] = list;
        // A double-click goes to ListMainDblClick or ListSpeechDblClick according to the page
        // table's agenda flag.
        connect(list, &QListWidget::itemDoubleClicked, this, [this, list] {
            if (list->AgendaList())
                ListMainDblClick(list);
            else
                ListSpeechDblClick(list);
        });
    }
    FPageControl1 = new QTabWidget(client);
    FPageControl1->setObjectName(QStringLiteral("PageControl1"));
    // Tab texts are never cut: the tabs are narrow around their texts, and
    // where they still do not fit they get a smaller size (FitPageTabs).
    FPageControl1->setElideMode(Qt::ElideNone);
    // A fresh style of the application's kind, owned by the tab bar, so the narrowing touches this
    // tab bar only.
    auto* narrow = new TNarrowTabs(QStyleFactory::create(QApplication::style()->name()));
    narrow->setParent(FPageControl1->tabBar());
    FPageControl1->tabBar()->setStyle(narrow);
    FPageControl2 = new QTabWidget(client);
    FPageControl2->setObjectName(QStringLiteral("PageControl2"));
    FSpeechPane = MakeSearchPane(TListId::Speech, FEdit1);
    FPatternSPane = MakeSearchPane(TListId::PatternS, FEdit2);
    auto pageWith = [](QWidget* content) {
        auto* page = new QWidget;
        auto* column = new QVBoxLayout(page);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(content);
        return page;
    };
    // Tab indexes 0..6 equal the TListId values; ActiveList and PageControl1Change rely on this.
    for (TListId id : {TListId::Main, TListId::Aux, TListId::Init, TListId::Pattern, TListId::Past})
        FPageControl1->addTab(pageWith(FLists.at(id)), QString::fromUtf8(ListPage(id).caption));
    FPageControl1->addTab(pageWith(FSpeechPane), QString::fromUtf8(ListPage(TListId::Speech).caption));
    FPageControl1->addTab(pageWith(FPatternSPane), QString::fromUtf8(ListPage(TListId::PatternS).caption));
    // The second page control holds the item's speakers, plus two empty pages that take the
    // speaker panes in V2.
    FPageControl2->addTab(pageWith(FLists.at(TListId::SpeakOne)), QString::fromUtf8(ListPage(TListId::SpeakOne).caption));
    FPageControl2->addTab(pageWith(new QWidget), QString::fromUtf8(ListPage(TListId::Speech).caption));
    FPageControl2->addTab(pageWith(new QWidget), QString::fromUtf8(ListPage(TListId::PatternS).caption));
    FPageControl2->hide();

    // The two buttons beside the tabs show a picture and say their names in
    // their hints: the page "Рассмотренные" already names the list the
    // second one reads, and the tabs keep the row's width.
    auto* corner = new QWidget(FPageControl1);
    corner->setObjectName(QStringLiteral("PageButtons"));
    auto* row = new QHBoxLayout(corner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    QToolButton* all = MakeCornerButton(QStringLiteral("SpeedButton1"), QStringLiteral("Все закладки"),
                                        QStyle::SP_BrowserReload, corner);
    QToolButton* past = MakeCornerButton(QStringLiteral("SpeedButton20"), QStringLiteral("Рассмотренные"),
                                         QStyle::SP_DialogApplyButton, corner);
    row->addWidget(all);
    row->addWidget(past);
    FPageControl1->setCornerWidget(corner, Qt::TopRightCorner);
    connect(all, &QToolButton::clicked, this, [this] {
        FDesk->AllBookmarks();
        ShowState();
    });
    connect(past, &QToolButton::clicked, this, [this] {
        FDesk->ShowPast();
        ShowState();
    });
    connect(FPageControl1, &QTabWidget::currentChanged, this, [this] { PageControl1Change(); });
    connect(FPageControl2, &QTabWidget::currentChanged, this, [this] { PageControl2Change(); });
}

void TformMain::MakePanel3(QWidget* client)
{
    // Made inside the window, so that the controls are found by their names.
    FPanel3 = new QWidget(client);
    FPanel3->setObjectName(QStringLiteral("Panel3"));
    MakeModeButtons();
    MakeCommandButtons();
    FTrackBar1 = new QSlider(Qt::Horizontal, FPanel3);
    FTrackBar1->setObjectName(QStringLiteral("TrackBar1"));
    // The slider counts minutes, from 0 to 60.
    FTrackBar1->setRange(0, 60);
    connect(FTrackBar1, &QSlider::valueChanged, this, [this](int minutes) { TrackBar1Change(minutes); });
    FToggleSwitch1 = MakeButton(QStringLiteral("ToggleSwitch1"), QStringLiteral("V1"), FPanel3, true);
    connect(FToggleSwitch1, &QPushButton::toggled, this, [this] { ToggleSwitch1Click(); });
    FLabel1 = MakeLabel(QStringLiteral("Label1"), FPanel3);
    FLabel1->setFont(BoldFont(12));
    // Fixed places come first, then the V1 places of the moving controls. Both look controls up by
    // name, so all of them must be made above.
    for (const TFixedPlace& fixed : kFixedPlaces)
        if (QWidget* control = Control(QString::fromLatin1(fixed.name)))
            control->setGeometry(Scale(fixed.place, logicalDpiX()));
    for (const TLayoutPlace& place : LayoutPlaces())
        if (QWidget* control = Control(QString::fromLatin1(place.name)))
            control->setGeometry(Scale(place.v1, logicalDpiX()));
    FModeButtons.at(QStringLiteral("Button4"))->hide(); // mode 8 is never offered
}

TGlassBtnA* TformMain::MakeGlass(const QString& name, const QString& caption, const rudivi::controls::TGlassStyle& style,
                                  int points)
{
    auto* button = new TGlassBtnA(FPanel3);
    button->setObjectName(name);
    rudivi::controls::ApplyGlassStyle(*button, style);
    button->SetCaption(caption);
    button->setFont(BoldFont(points));
    button->setProperty(kDesignPoints, points);
    return button;
}

TGlassBtnA* TformMain::MakeToggle(const QString& name, const QString& caption, TToggleGroup group)
{
    // A group of its own that may be released: the button stays down until
    // pressed again.
    TGlassBtnA* button = MakeGlass(name, caption, rudivi::controls::OperatorSmallButtonStyle(), 10);
    button->SetGroupIndex(static_cast<int>(group));
    button->SetAllowAllUp(true);
    return button;
}

void TformMain::MakeModeButtons()
{
    for (const TModeButton& mode : ModeButtons()) {
        const QString name = QString::fromLatin1(mode.name);
        TGlassBtnA* button = MakeGlass(name, QString(), rudivi::controls::OperatorButtonStyle(kModeButtonDelayMs),
                                       mode.tag == kModeSpeech ? 12 : 9);
        button->SetGroupIndex(static_cast<int>(mode.group));
        // Every mode button leads to Button1Click, which releases the other mode buttons before
        // telling the desk.
        button->OnClick = [this](rudivi::controls::TCustomGlassMapA* sender) {
            Button1Click(static_cast<TGlassBtnA*>(sender));
        };
        FModeButtons[name] = button;
    }
}

void TformMain::MakeCommandButtons()
{
    const rudivi::controls::TGlassStyle command = rudivi::controls::OperatorButtonStyle(kCommandButtonDelayMs);
    const rudivi::controls::TGlassStyle small = rudivi::controls::OperatorSmallButtonStyle();
    // Every command button's action is followed by ShowState, so handlers that call it themselves
    // refresh the view twice.
    auto onClick = [this](TGlassBtnA* button, std::function<void()> action) {
        button->OnClick = [this, action = std::move(action)](rudivi::controls::TCustomGlassMapA*) {
            action();
            ShowState();
        };
    };
    FBtnStart = MakeGlass(QStringLiteral("BtnStart"), QStringLiteral("Старт"), command, 16);
    onClick(FBtnStart, [this] { BtnStartClick(); });
    FBtnStop = MakeGlass(QStringLiteral("btnStop"), QStringLiteral("Стоп"), command, 16);
    onClick(FBtnStop, [this] { btnStopClick(); });

    FBtnPause = MakeToggle(QStringLiteral("btnPause"), QStringLiteral("пауза"), TToggleGroup::Pause);
    onClick(FBtnPause, [this] { btnPauseClick(); });
    FBtnTest = MakeToggle(QStringLiteral("btnTest"), QStringLiteral("тест"), TToggleGroup::Test);
    onClick(FBtnTest, [this] { btnTestClick(); });
    FBtnSecret = MakeToggle(QStringLiteral("btnSecret"), QStringLiteral("тайное"), TToggleGroup::Secret);
    onClick(FBtnSecret, [this] { btnSecretClick(); });
    FBtnBell = MakeToggle(QStringLiteral("btnBell"), QStringLiteral("сигнал"), TToggleGroup::Bell);
    // The bell runs btnSecretClick, which reports the bell's state first and then handles the
    // secret button's.
    onClick(FBtnBell, [this] { btnSecretClick(); });

    FBtnClear = MakeGlass(QStringLiteral("btnClear"), QStringLiteral("Стереть"), small, 12);
    onClick(FBtnClear, [this] { btnClearClick(); });
    onClick(MakeGlass(QStringLiteral("btnNoSpeaker"), QStringLiteral("Без фамилии"), small, 12),
            [this] { FDesk->NoSpeakerClicked(); });
    onClick(MakeGlass(QStringLiteral("btnMeeting"), QStringLiteral("Название заседания"), small, 11),
            [this] { FDesk->MeetingClicked(); });
    onClick(MakeGlass(QStringLiteral("btnAnthem1"), QStringLiteral("Гимн Вел"), small, 11),
            [this] { FDesk->AnthemClicked(true); });
    onClick(MakeGlass(QStringLiteral("btnAnthem2"), QStringLiteral("Гимн Рус"), small, 11),
            [this] { FDesk->AnthemClicked(false); });

    // The two sound checks show their symbols: a note with a cross (the end
    // of a speech) and a note (the warning before it).
    TGlassBtnA* sound1 = MakeGlass(QStringLiteral("GlassBtnA1"), kSoundCheckEndSymbols, small, 14);
    TGlassBtnA* sound2 = MakeGlass(QStringLiteral("GlassBtnA2"), kSoundCheckWarningSymbols, small, 14);
    // The symbol font replaces the bold font at the same design size, and wrapping is off, so
    // FitGlassCaption shrinks these captions only to fit their width.
    for (TGlassBtnA* sound : {sound1, sound2}) {
        QFont symbols(QString::fromLatin1(kSoundCheckFont));
        symbols.setPointSize(sound->property(kDesignPoints).toInt());
        sound->setFont(symbols);
        sound->SetWordWrap(false);
    }
    onClick(sound1, [this] { FDesk->SoundCheck(TDeskSound::StopSpeech); });
    onClick(sound2, [this] { FDesk->SoundCheck(TDeskSound::Speech15); });
}

void TformMain::SetModeCaptions()
{
    for (const TModeButton& mode : ModeButtons())
        FModeButtons.at(QString::fromLatin1(mode.name))->SetCaption(ModeButtonCaption(mode));
    FitGlassCaptions();
}

void TformMain::FitGlassCaptions()
{
    // Only Panel3's direct children are fitted; MakeGlass puts every glass button there.
    for (TGlassBtnA* button : FPanel3->findChildren<TGlassBtnA*>(Qt::FindDirectChildrenOnly))
        FitGlassCaption(button);
}

QWidget* TformMain::Control(const QString& name) const
{
    // Returns the first widget in the window's tree with that object name, or null; the names must
    // be unique for the places to land right.
    return findChild<QWidget*>(name);
}

void TformMain::WireLink()
{
    FDesk->onSound = [this](TDeskSound sound) {
        // A playSound function in the options takes every sound. Otherwise a sound plays only when
        // SoundInit has succeeded, and is dropped silently before that.
        const QString file = FSettings.dataPath + SoundFileName(sound);
        if (FOptions.playSound)
            FOptions.playSound(file);
        else if (FSoundReady)
            rudivi::controls::SoundPlay(file);
    };
    FDesk->waitAfterStart = [this](std::function<void()> work) {
        // The timer has this window as its context, so the work runs in the window's thread and is
        // dropped if the window goes first.
        QTimer::singleShot(kStartSoundWaitMs, this, std::move(work));
    };
    FDesk->onRefused = [this](const QString& text) {
        Log(text);
        rudivi::ShowMessage(text, rudivi::TMsgKind::Warning);
    };
    // What the agenda reader cuts or refuses goes to the run log.
    FDesk->onLog = [this](const QString& text) { Log(text); };
    FDesk->postAfterExchange = [this](std::function<void()> work) {
        // The desk's work runs through the link's Post, and ShowState follows it, so changes made
        // after an exchange reach the view.
        FLink->Post([this, work = std::move(work)] {
            work();
            ShowState();
        });
    };
    rudivi::controls::TWorkstationHooks& hooks = FLink->Hooks();
    // The kit logs each push as its verb and its parameter count.
    hooks.NewMessage = [this](rudivi::link::TTCPclient&, const QString& verb, const rudivi::link::TArrayOfVariant& values) {
        FDesk->OnPush(verb, values);
        ShowState();
    };
    hooks.ClientConnect = [this] {
        // invokeMethod runs the panel update in the window's thread, queued when the hook fires in
        // another thread.
        QMetaObject::invokeMethod(this, [this] {
            FStatusBar1->SetPanel(kStatusPanelLink, FLink->TCPClient().Addr());
        }, Qt::AutoConnection);
    };
    // The tick: the clock and the gauge first, then the ping.
    hooks.BeforePing = [this] {
        // The window has no timer of its own: the clock and the gauge advance on the link's tick.
        Timer1Timer();
        return true;
    };
    hooks.LinkLost = [this] { SocketLost(); };
    hooks.ShowLostDialog = [this] { FZZZ->show(); };
    hooks.AfterReconnect = [this] {
        // Pushes sent while the link was down are lost: ask again.
        FLink->Post([this] {
            FDesk->AfterReconnect();
            ShowState();
        });
    };
}

bool TformMain::FormCreate()
{
    // A failed start returns false at once: no session is asked for, nothing is loaded and sound
    // is not set up.
    if (!FLink->Start())
        return false;
    FDesk->AskSession();
    FDesk->LoadAtStart();
    // When the options carry a playSound function, the sound library is never initialized.
    if (!FOptions.playSound)
        FSoundReady = rudivi::controls::SoundInit(this, 0);
    FStarted = true;
    ShowState();
    return true;
}

void TformMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (FShownOnce)
        return;
    FShownOnce = true;
    // Typed searches are Russian: ask for that layout once.
    rudivi::os::SelectRussianKeyboardLayout([this](const QString& line) { Log(line); });
    // The switch starts unchecked, so this toggles it and ToggleSwitch1Click puts the window into
    // V2 on the first show.
    FToggleSwitch1->setChecked(true);
}


void TformMain::ArrangeClient()
{
    QWidget* client = findChild<QWidget*>(QStringLiteral("Client"));
    // Nothing is placed until Panel3 exists.
    if (!client || !FPanel3)
        return;
    const int width = client->width();
    const int height = client->height();
    const int panelLeft = width - S(kPanel3Width);
    FPanel3->setGeometry(panelLeft, 0, S(kPanel3Width), height);
    const int inner = panelLeft - S(12);
    // The title and the current item show whole: a text longer than their
    // designed heights makes them taller and moves what lies below down.
    const int titleHeight = std::max(S(32), FLabel2->heightForWidth(inner));
    const int itemHeight = std::max(S(52), FLabel3->heightForWidth(inner));
    // Example in unscaled pixels: a title needing 50 gives below2 = 18. The gauge panel then moves
    // from 40 to 58, the item label from 108 to 126, and the lists down by 18 plus the item
    // label's own growth.
    const int below2 = titleHeight - S(32);
    const int below3 = below2 + itemHeight - S(52);
    FLabel2->setGeometry(S(6), S(4), inner, titleHeight);
    QWidget* gaugePanel = findChild<QWidget*>(QStringLiteral("GaugePanel"));
    gaugePanel->setGeometry(S(6), S(40) + below2, inner, S(64));
    FGauge->setGeometry(0, 0, inner, S(64));
    FLbGauge->setGeometry(S(8), 0, inner - S(168), S(64));
    FLabel5->setGeometry(inner - S(156), 0, S(150), S(64));
    // The gauge labels are fitted again because their widths follow the client's.
    FitLabelText(FLbGauge, FLbGauge->text(), kGaugePoints);
    FitLabelText(FLabel5, FLabel5->text(), kGaugePoints);
    FLabel3->setGeometry(S(6), S(108) + below2, inner, itemHeight);
    FLbSpeaker->setGeometry(S(6), S(162) + below3, inner, S(28));
    const int listsTop = S(kListsTop) + below3;
    const int listsHeight = height - listsTop;
    if (LayoutV2()) {
        // In V2 the first page control ends 380 design pixels left of the panel. The second starts
        // 4 pixels after it and ends 6 pixels before the panel.
        const int first = panelLeft - S(380);
        FPageControl1->setGeometry(0, listsTop, first, listsHeight);
        FPageControl2->setGeometry(first + S(4), listsTop, panelLeft - S(6) - first - S(4), listsHeight);
    } else {
        FPageControl1->setGeometry(0, listsTop, panelLeft - S(6), listsHeight);
    }
    // The tabs are fitted after the page control has its new width.
    FitPageTabs();
}

bool TformMain::LayoutV2() const
{
    return FToggleSwitch1 && FToggleSwitch1->isChecked();
}

// ---- handlers -----------------------------------------------------------------

void TformMain::ReleaseModeButtons(TGlassBtnA* keep)
{
    // The mode buttons act as one radio group by hand: every other down button is released, and
    // keep = nullptr releases them all.
    for (const auto& [name, button] : FModeButtons)
        if (button != keep && button->Down())
            button->SetDown(false);
}

void TformMain::Button1Click(TGlassBtnA* button)
{
    ReleaseModeButtons(button);
    FDesk->PressModeButton(button->objectName());
    ShowState();
}

void TformMain::TrackBar1Change(int minutes)
{
    // Only the operator's move counts, not the window setting the slider.
    if (FSettingSlider)
        return;
    // The desk may return a preset. Only the Speech button whose seconds equal the preset is down,
    // and every Vote button is released. Example: a preset of 180 puts down the Speech button with
    // seconds 180.
    const std::optional<int> preset = FDesk->SliderMoved(minutes);
    for (const TModeButton& mode : ModeButtons()) {
        if (mode.group != TModeGroup::Speech && mode.group != TModeGroup::Vote)
            continue;
        TGlassBtnA* button = FModeButtons.at(QString::fromLatin1(mode.name));
        const bool down = mode.group == TModeGroup::Speech && preset && *preset == mode.seconds;
        if (button->Down() != down)
            button->SetDown(down);
    }
    ShowState();
}

void TformMain::btnSecretClick()
{
    // The bell state is sent on every call, including when only the secret button was pressed.
    FDesk->BellClicked(FBtnBell->Down());
    // The desk hears the secret button only when its state differs from the button's. When it
    // accepts the change, all mode buttons are released.
    if (FDesk->SecretDown() != FBtnSecret->Down() && FDesk->SecretClicked(FBtnSecret->Down()))
        ReleaseModeButtons(nullptr);
    ShowState();
}

void TformMain::BtnStartClick()
{
    FDesk->Start();
    ShowState();
}

void TformMain::btnStopClick()
{
    FDesk->Stop();
    FBtnStart->setEnabled(false);
    FBtnStop->setEnabled(false);
    ShowState();
    // A short lock against a double press.
    QTimer::singleShot(200, this, [this] {
        FBtnStart->setEnabled(true);
        FBtnStop->setEnabled(true);
    });
}

void TformMain::btnPauseClick()
{
    FDesk->Pause();
    ShowState();
}

void TformMain::btnClearClick()
{
    // Clearing is refused while the gauge is shown, so a running countdown cannot be wiped.
    if (FDesk->Gauge().Shown())
        return;
    FDesk->Clear();
    ReleaseModeButtons(nullptr);
    ShowState();
}

void TformMain::btnTestClick()
{
    FDesk->TestClicked(FBtnTest->Down());
    ShowState();
}

void TformMain::ToggleSwitch1Click()
{
    // The order matters: places and visibility first, then caption fitting at the new sizes, then
    // the pane moves and the layout. Last, after processEvents has let the layouts settle, the
    // active list is measured at its new width.
    const bool v2 = LayoutV2();
    FToggleSwitch1->setText(v2 ? QStringLiteral("V2") : QStringLiteral("V1"));
    for (const TLayoutPlace& place : LayoutPlaces())
        if (QWidget* control = Control(QString::fromLatin1(place.name)))
            control->setGeometry(Scale(v2 ? place.v2 : place.v1, logicalDpiX()));
    for (const char* name : HiddenInV2())
        if (QWidget* control = Control(QString::fromLatin1(name)))
            control->setVisible(!v2);
    FitGlassCaptions();
    // The speaker pages move to the second page control in V2.
    const int speechPage = static_cast<int>(TListId::Speech);
    const int patternSPage = static_cast<int>(TListId::PatternS);
    // addWidget reparents the pane into the page's layout, taking it out of the page it was on.
    auto moveTo = [](QWidget* pane, QWidget* page) { page->layout()->addWidget(pane); };
    moveTo(FSpeechPane, v2 ? FPageControl2->widget(1) : FPageControl1->widget(speechPage));
    moveTo(FPatternSPane, v2 ? FPageControl2->widget(2) : FPageControl1->widget(patternSPage));
    FSpeechPane->show();
    FPatternSPane->show();
    FPageControl1->setTabVisible(speechPage, !v2);
    FPageControl1->setTabVisible(patternSPage, !v2);
    FPageControl2->setVisible(v2);
    ArrangeClient();
    QCoreApplication::processEvents();
    ActiveListRemeasure();
}

TAgendaListBox* TformMain::ActiveList() const
{
    // Pages 0..6 map to TListId by value; any other index, such as -1 with no page, falls back to
    // the main list.
    const int page = FPageControl1->currentIndex();
    if (page < 0 || page > static_cast<int>(TListId::PatternS))
        return FLists.at(TListId::Main);
    return FLists.at(static_cast<TListId>(page));
}

void TformMain::ActiveListRemeasure()
{
    ActiveList()->Remeasure();
}

void TformMain::PageControl1Change()
{
    // When the edits held text, clearing them runs SearchChanged with an empty text, which selects
    // row 0 of a non-empty speaker list.
    FEdit1->clear();
    FEdit2->clear();
    const int page = FPageControl1->currentIndex();
    if (page == static_cast<int>(TListId::Pattern)) {
        // TemplatesShown may change the template lines, and ShowLists puts them into the boxes at
        // once.
        FDesk->TemplatesShown();
        ShowLists();
    } else if (page == static_cast<int>(TListId::Speech)) {
        FEdit1->setFocus();
    } else if (page == static_cast<int>(TListId::PatternS)) {
        FEdit2->setFocus();
    }
}

void TformMain::PageControl2Change()
{
    FEdit1->clear();
    FEdit2->clear();
    // In V2, pages 1 and 2 of the second page control hold the two speaker panes.
    if (FPageControl2->currentIndex() == 1)
        FEdit1->setFocus();
    else if (FPageControl2->currentIndex() == 2)
        FEdit2->setFocus();
}

void TformMain::ListMainDblClick(TAgendaListBox* list)
{
    if (FDesk->ChooseItem(list->Id(), list->currentRow()))
        list->viewport()->update();
    ShowState();
}

void TformMain::ListSpeechDblClick(TAgendaListBox* list)
{
    FDesk->ChooseSpeaker(list->Id(), list->currentRow());
    ShowState();
}

void TformMain::SearchChanged(QLineEdit* edit, TListId id)
{
    const int found = FDesk->Lists().FindFirst(id, edit->text());
    if (found >= 0)
        FLists.at(id)->setCurrentRow(found);
}

void TformMain::SearchNext(QLineEdit* edit, TListId id)
{
    // The search continues below the selected row; with no row selected (-1), it starts at the
    // top.
    const int found = FDesk->Lists().FindNext(id, edit->text(), FLists.at(id)->currentRow());
    if (found >= 0)
        FLists.at(id)->setCurrentRow(found);
}

bool TformMain::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize && watched == Control(QStringLiteral("Client")))
        ArrangeClient();
    if ((watched == FEdit1 || watched == FEdit2) &&
        (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Both the press and the release of these keys are swallowed, so neither the edit nor the
        // window sees them; the search runs once, on the release.
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Down) {
            // The next match comes on the key's release; the key goes no further.
            if (event->type() == QEvent::KeyRelease) {
                auto* edit = static_cast<QLineEdit*>(watched);
                SearchNext(edit, edit == FEdit1 ? TListId::Speech : TListId::PatternS);
            }
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TformMain::Timer1Timer()
{
    FStatusBar1->SetPanel(kStatusPanelClock, rudivi::forms::StatusClockText(rudivi::LocalTimeNow()));
    // Read before Tick, so a gauge shown before the tick is drawn on it even when the tick ends
    // it.
    const bool wasShown = FDesk->Gauge().Shown();
    const TGauge::TTick tick = FDesk->Tick();
    if (wasShown || tick.timeOver)
        ShowGauge(tick.remaining);
    // The full refresh runs only when time ran out; other ticks touch the clock and the gauge
    // only.
    if (tick.timeOver)
        ShowState();
}

void TformMain::SocketLost()
{
    Log(kLinkLostText);
    // The link panel shows the no-link text until ClientConnect writes the address again.
    FStatusBar1->SetPanel(kStatusPanelLink, kNoLinkText);
    FDesk->LinkLost();
    ShowGauge(QString());
    ShowState();
}

// ---- the view -------------------------------------------------------------------

void TformMain::ShowGauge(const QString& remaining)
{
    const TGauge& gauge = FDesk->Gauge();
    FGauge->setVisible(gauge.Shown());
    FGauge->SetProgress(gauge.Progress(), gauge.Maximum());
    // The remaining time shows only while the desk's gauge is shown.
    FitLabelText(FLabel5, gauge.Shown() ? remaining : QString(), kGaugePoints);
    FitLabelText(FLbGauge, FDesk->GaugeCaption(), kGaugePoints);
}

void TformMain::SetSlider(int minutes)
{
    // The flag stops TrackBar1Change from taking this setValue as the operator's move.
    FSettingSlider = true;
    FTrackBar1->setValue(minutes);
    FSettingSlider = false;
}

void TformMain::ShowLists()
{
    for (const auto& [id, list] : FLists)
        list->SetLines(FDesk->Lists().Lines(id));
    // Every viewport is repainted even when no lines changed, since the current item's colour
    // follows the desk, not the lines.
    for (const auto& [id, list] : FLists)
        list->viewport()->update();
}

void TformMain::ShowState()
{
    const TModeChoice& choice = FDesk->Choice();
    FLabel1->setText(choice.durationText);
    SetSlider(choice.sliderMinutes);
    // When the desk has no mode selected, every mode button is released.
    if (choice.selectedMode == kModeNone)
        ReleaseModeButtons(nullptr);
    // The texts are compared first, so ArrangeClient runs only when the title or the item label
    // changes.
    if (FLabel2->text() != FDesk->Title() || FLabel3->text() != FDesk->Label3()) {
        FLabel2->setText(FDesk->Title());
        FLabel3->setText(FDesk->Label3());
        ArrangeClient(); // their heights follow their texts
    }
    FLbSpeaker->setText(FDesk->SpeakerLabel());
    FitLabelText(FLbGauge, FDesk->GaugeCaption(), kGaugePoints);
    const TGauge& gauge = FDesk->Gauge();
    FGauge->SetProgress(gauge.Progress(), gauge.Maximum());
    FGauge->setVisible(gauge.Shown());
    if (!gauge.Shown())
        FLabel5->clear();
    FBtnSecret->SetDown(FDesk->SecretDown());
    FBtnPause->SetDown(FDesk->Gauge().Paused());
    // These three mode buttons are disabled while the secret button is down.
    for (const char* name : {"Button7", "Button8", "Button9"})
        FModeButtons.at(QString::fromLatin1(name))->setEnabled(!FDesk->SecretDown());
    FBtnBell->SetDown(FDesk->Bell());
    FBtnTest->SetDown(FDesk->TestDown());
    // While the desk is in test mode, the test button cannot be pressed; the test panel is
    // coloured whenever the button is down.
    FBtnTest->setEnabled(!FDesk->TestMode());
    FStatusBar1->SetPanel(kStatusPanelTest, FDesk->TestWarning());
    FStatusBar1->SetPanelColor(kStatusPanelClock, kStatusClockColour);
    FStatusBar1->SetPanelColor(kStatusPanelTest, FBtnTest->Down() ? kStatusTestColour : QColor());
    ShowLists();
}

} // namespace operator_desk
