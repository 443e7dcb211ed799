/*
 * Main window that turns the registration desk's state into widgets and turns the user's actions
 * into desk calls. The constructor creates the desk with hooks back into the form and then builds
 * the controls and menus. FormCreate must run next: it makes the folders, reads the settings,
 * opens the database, starts the link and the card reader, and enables the one-second tick.
 * FormShow scales the windows to their monitors, and FormDestroy saves the settings. ShowDisplay
 * pulls the desk's display into the widgets, and its FShowing flag stops the resulting widget
 * signals from being written back to the desk.
 */
#include "registration/member/app/form_main.h"
#include "runtime/log_clock.h"

#include "controls/forms/glass_btn.h"
#include "controls/forms/unit_zzz.h"
#include "controls/forms/glass_style.h"
#include "displays/kit/forms/screen_placement.h"
#include "displays/kit/monitors.h"
#include "registration/desk/desk_status_bar.h"
#include "registration/member/app/form_dialogs.h"
#include "registration/member/app/form_photo.h"
#include "runtime/forms/screen_fit.h"
#include "runtime/myinifiles.h"
#include "runtime/numbers.h"
#include "runtime/program.h"
#include "runtime/questions.h"
#include "runtime/runlog.h"
#include "runtime/secret_store.h"

#include <QAbstractTableModel>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTableView>

namespace rudivi::member {

// The deputies grid's rows: the desk's deputies, columns `tablet` and `deputate`.
class TDeputiesModel : public QAbstractTableModel {
public:
    TDeputiesModel(TMemberDesk& desk, QObject* parent) : QAbstractTableModel(parent), FDesk(desk) {}

    // The desk's deputies read again: the rows follow.
    void Refresh()
    {
        beginResetModel();
        // The row count is cached at each reset, so rowCount stays what the view was last told.
        // Row() checks the live size, so a shorter list yields nullptr instead of a read past its
        // end.
        FRows = int(FDesk.Deputies().size());
        FGeneration = FDesk.DeputiesGeneration();
        endResetModel();
    }
    // FGeneration starts at -1, so the first check reports stale unless the desk's generation is
    // also -1.
    bool Stale() const { return FGeneration != FDesk.DeputiesGeneration(); }
    // A flat table: a valid parent has no child rows or columns.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : FRows; }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 2; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        const TDeputy* d = Row(index.row());
        if (role != Qt::DisplayRole || !d)
            return {};
        if (index.column() == 0)
            return d->tablet ? QVariant(*d->tablet) : QVariant();
        return d->name;
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return QAbstractTableModel::headerData(section, orientation, role);
        return section == 0 ? QStringLiteral("Комп.") : QStringLiteral("Фамилия Имя Отчество");
    }
    const TDeputy* Row(int row) const
    {
        // Returns nullptr for any row outside the desk's current list, and data() and the delegate
        // both rely on that.
        return row >= 0 && row < int(FDesk.Deputies().size()) ? &FDesk.Deputies()[size_t(row)] : nullptr;
    }

private:
    TMemberDesk& FDesk;
    int FRows = 0;
    int FGeneration = -1;
};

namespace {

// DBGrid1DrawColumnCell: registered rows light green, absent rows with a
// reason (or a NULL one) light red, the selected row mixed with the tint.
class TGridDelegate : public QStyledItemDelegate {
public:
    TGridDelegate(TDeputiesModel& model, QObject* parent) : QStyledItemDelegate(parent), FModel(model) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The default painting runs first. When a tint applies, the whole cell is covered and its
        // text redrawn in black, which also hides the default selection highlight.
        QStyledItemDelegate::paint(painter, option, index);
        const TDeputy* d = FModel.Row(index.row());
        if (!d)
            return;
        // No colour from GridCellColor leaves the default painting as it is.
        const std::optional<TColor> colour = GridCellColor(*d, option.state.testFlag(QStyle::State_Selected));
        if (!colour)
            return;
        painter->fillRect(option.rect, ColorFromBGR(*colour));
        painter->setPen(Qt::black);
        painter->setFont(option.font);
        // The tablet column is centred; the name is left-aligned with 4 pixels of padding on each
        // side.
        const Qt::Alignment align = index.column() == 0 ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter;
        painter->drawText(option.rect.adjusted(4, 0, -4, 0), int(align), index.data().toString());
    }

private:
    TDeputiesModel& FModel;
};

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, const QRect& bounds, int points,
                  bool bold = false)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    // Plain text, so names and other data strings are never read as rich text. Bounds are in
    // design pixels, which FitToMonitors scales later.
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(bounds);
    QFont font(QStringLiteral("Tahoma"), points);
    font.setBold(bold);
    label->setFont(font);
    return label;
}

QAction* MakeAction(QMenu* menu, const char* name, const QString& caption)
{
    QAction* action = menu->addAction(caption);
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

} // namespace

TMemberOptions MemberOptions()
{
    // Only the folder is filled; the empty log and link log are filled with defaults by the
    // constructor.
    TMemberOptions options;
    options.folder = ExecutableFolder();
    return options;
}

void UseDesignFonts()
{
    // QFont substitutions apply to the whole process, not only this window.
    QFont::insertSubstitution(QStringLiteral("Verdana"), QStringLiteral("DejaVu Sans"));
    QFont::insertSubstitution(QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans"));
}

TformMain::TformMain(TMemberOptions options, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      FOptions(std::move(options))
{
    UseDesignFonts();
    // The form's log defaults to the run log, and the link's log defaults to the form's log.
    if (!FOptions.log)
        FOptions.log = [](const QString& text) { WriteLog(text); };
    if (!FOptions.link.log)
        FOptions.link.log = FOptions.log;
    setObjectName(QStringLiteral("formMain"));
    setWindowTitle(CaptionWithVersion(QString::fromUtf8(kCaption)));
    setFont(QFont(QStringLiteral("Tahoma"), 10));
    resize(kDesignedWidth, kDesignedHeight);
    // Its design is scaled to its monitor when it is first shown.
    forms::SetScalesToItsScreen(this);

    TDeskHooks hooks;
    hooks.log = [this](const QString& text) { Log(text); };
    hooks.changed = [this] { ShowDisplay(); };
    hooks.postCard = [this](int card) {
        // Queued, so CardMessage runs later from the event loop, after the code that posted the
        // card has returned.
        QMetaObject::invokeMethod(this, [this, card] { FDesk->CardMessage(card); }, Qt::QueuedConnection);
    };
    hooks.reconnect = [this] { N15Click(); };
    hooks.photoReceived = [this](const QImage& image) { Image1->setPixmap(QPixmap::fromImage(image)); };
    // The desk must exist before BuildControls, because the grid's model keeps a reference to it.
    FDesk = std::make_unique<TMemberDesk>(FDb, FOptions.folder, hooks);
    FLists = std::make_unique<TMemberLists>(QDir(FOptions.folder).filePath(QStringLiteral("Reports")));
    BuildControls();
    BuildMenus();
    FPhoto = std::make_unique<TformPhoto>(this);
}

TformMain::~TformMain()
{
    // Does nothing unless FormCreate completed, so a failed start writes no settings.
    FormDestroy();
}

void TformMain::Log(const QString& text) const
{
    FOptions.log(text);
}

controls::TGlassBtnA* TformMain::GlassButton(const char* name, const QString& caption, const QRect& bounds)
{
    auto* button = new controls::TGlassBtnA(this);
    button->setObjectName(QString::fromLatin1(name));
    controls::ApplyGlassStyle(*button, controls::MemberButtonStyle());
    button->SetCaption(caption);
    button->SetWordWrap(true);
    button->setFont(QFont(QStringLiteral("Tahoma"), 12, QFont::Bold));
    // Bounds are in design pixels.
    button->SetBounds(bounds.left(), bounds.top(), bounds.width(), bounds.height());
    return button;
}

void TformMain::BuildControls()
{
    DBGrid1 = new QTableView(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setGeometry(8, 32, 1000, 828);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setFont(QFont(QStringLiteral("Tahoma"), 12));
    FModel = new TDeputiesModel(*FDesk, this);
    DBGrid1->setModel(FModel);
    DBGrid1->setItemDelegate(new TGridDelegate(*FModel, this));
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    DBGrid1->setColumnWidth(0, 90);
    DBGrid1->verticalHeader()->hide();
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // Selection changes made by ShowGrid during ShowDisplay are not sent back to the
                // desk.
                if (!FShowing)
                    FDesk->SelectRow(current.row());
            });
    // Right-clicking the grid offers N17.
    DBGrid1->setContextMenuPolicy(Qt::ActionsContextMenu);
    N17 = new QAction(QStringLiteral("Убрать регистрацию"), DBGrid1);
    N17->setObjectName(QStringLiteral("N17"));
    DBGrid1->addAction(N17);
    connect(N17, &QAction::triggered, this, [this] { FDesk->N17Click(); });

    Shape1 = new QFrame(this);
    Shape1->setObjectName(QStringLiteral("Shape1"));
    Shape1->setGeometry(1040, 32, 640, 640);
    Shape1->setStyleSheet(QStringLiteral("QFrame#Shape1 { border: 3px solid %1; }")
                              .arg(ColorFromBGR(kFrameColor).name()));
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setTextFormat(Qt::PlainText);
    // Inset 5 pixels inside the frame, past its 3-pixel border. ImageUpdate later moves and
    // resizes it to fit each photo.
    Image1->setGeometry(1045, 37, 630, 630);
    Image1->setScaledContents(true);

    Label5 = MakeLabel(this, "Label5", QStringLiteral("Карта депутата"), QRect(1040, 690, 300, 30), 12);
    // Keeps this designed text until a card is first shown (FCardShown).
    lbCard = MakeLabel(this, "lbCard", QStringLiteral("000000000"), QRect(1040, 722, 300, 50), 24, true);
    Label4 = MakeLabel(this, "Label4", QStringLiteral("Планшетный компьютер"), QRect(1380, 690, 300, 30), 12);
    SpinEdit1 = new QSpinBox(this);
    SpinEdit1->setObjectName(QStringLiteral("SpinEdit1"));
    SpinEdit1->setGeometry(1380, 722, 160, 50);
    SpinEdit1->setRange(0, 9999);
    SpinEdit1->setFont(QFont(QStringLiteral("Tahoma"), 20));
    connect(SpinEdit1, &QSpinBox::valueChanged, this, [this](int value) {
        // Only user edits go to the desk's edit display; values set by ShowDisplay are ignored.
        if (!FShowing)
            FDesk->EditDisplay().tablet = value;
    });
    Label1 = MakeLabel(this, "Label1", QString::fromUtf8(kUnknownCardText), QRect(1040, 780, 500, 36), 16, true);
    QPalette red = Label1->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    Label1->setPalette(red);
    Label1->hide();

    btnRegist = GlassButton("btnRegist", QStringLiteral("Зарегистрировать"), QRect(1040, 830, 230, 70));
    btnSend = GlassButton("btnSend", QStringLiteral("Посылать на сервер"), QRect(1290, 830, 230, 70));
    btnChair = GlassButton("btnChair", QStringLiteral("Посылать председателю"), QRect(1540, 830, 230, 70));
    GlassBtnA1 = GlassButton("GlassBtnA1", QStringLiteral("Печать регистрации депутатов"), QRect(8, 868, 490, 70));
    GlassBtnA2 = GlassButton("GlassBtnA2", QStringLiteral("Печать отсутствующих депутатов"), QRect(518, 868, 490, 70));
    // btnSend and btnChair get separate groups. Their Down() state is what the click handlers pass
    // to the desk, and ShowDisplay sets it back from the desk.
    btnSend->SetGroupIndex(1);
    btnSend->SetAllowAllUp(true);
    btnChair->SetGroupIndex(2);
    btnChair->SetAllowAllUp(true);
    btnRegist->OnClick = [this](auto*) { btnRegistClick(); };
    btnSend->OnClick = [this](auto*) { btnSendClick(); };
    btnChair->OnClick = [this](auto*) { btnChairClick(); };
    GlassBtnA1->OnClick = [this](auto*) { PrintList(TList::Entrance); };
    GlassBtnA2->OnClick = [this](auto*) { PrintList(TList::Absent); };

    StatusBar1 = new registration::TDeskStatusBar({263, 228, 263, 613, 88}, this);
    StatusBar1->SetTextAtTop(true);
    // Anchored to the bottom of the designed height; FitToMonitors moves it again after scaling.
    StatusBar1->setGeometry(0, kDesignedHeight - StatusBar1->height(), kDesignedWidth, StatusBar1->height());
}

void TformMain::BuildMenus()
{
    MainMenu = new QMenuBar(this);
    MainMenu->setObjectName(QStringLiteral("MainMenu1"));
    MainMenu->setGeometry(0, 0, kDesignedWidth, 28);
    N2 = MainMenu->addMenu(QStringLiteral("Отчеты"));
    N2->setObjectName(QStringLiteral("N2"));
    N12 = MakeAction(N2, "N12", QStringLiteral("Печать регистрации депутатов"));
    N6 = MakeAction(N2, "N6", QStringLiteral("Печать отсутствующих депутатов"));
    N13 = MakeAction(N2, "N13", QStringLiteral("Шаблон регистрации депутатов"));
    N7 = MakeAction(N2, "N7", QStringLiteral("Шаблон отсутствующих депутатов"));
    N4 = MakeAction(N2, "N4", QStringLiteral("Очистить список причин"));
    N1 = MakeAction(N2, "N1", QStringLiteral("Добавить причину отсутствия"));
    QMenu* settings = MainMenu->addMenu(QStringLiteral("Настройки"));
    withTablet = MakeAction(settings, "withTablet", QStringLiteral("Регистрация планшетов"));
    withTablet->setCheckable(true);
    // Checked until FormCreate applies the saved setting.
    withTablet->setChecked(true);
    N10 = MakeAction(settings, "N10", QStringLiteral("Время переключения"));
    N11 = MakeAction(settings, "N11", QStringLiteral("Название заседания"));
    withTest = MakeAction(settings, "withTest", QStringLiteral("Тест"));
    withTest->setCheckable(true);
    QMenu* link = MainMenu->addMenu(QStringLiteral("Связь"));
    N15 = MakeAction(link, "N15", QStringLiteral("Проверить связь"));
    N14 = MakeAction(link, "N14", QStringLiteral("Обновить данные с сервера"));
    N3 = MainMenu->addAction(QStringLiteral("О программе"));
    N3->setObjectName(QStringLiteral("N3"));

    connect(N12, &QAction::triggered, this, [this] { PreviewList(TList::Entrance); });
    connect(N6, &QAction::triggered, this, [this] { PreviewList(TList::Absent); });
    connect(N13, &QAction::triggered, this, [this] { DesignList(TList::Entrance); });
    connect(N7, &QAction::triggered, this, [this] { DesignList(TList::Absent); });
    connect(N4, &QAction::triggered, this, [this] { FDesk->N4Click(); });
    connect(N1, &QAction::triggered, this, [this] { N1Click(); });
    connect(withTablet, &QAction::triggered, this, [this] { withTabletClick(); });
    connect(withTest, &QAction::triggered, this, [this] { withTestClick(); });
    connect(N10, &QAction::triggered, this, [this] { N10Click(); });
    connect(N11, &QAction::triggered, this, [this] { N11Click(); });
    connect(N15, &QAction::triggered, this, [this] { N15Click(); });
    connect(N14, &QAction::triggered, this, [this] { N14Click(); });
    connect(N3, &QAction::triggered, this, [this] { N3Click(); });
}

bool TformMain::FormCreate()
{
    // mkpath also creates missing parent folders and succeeds when a folder already exists.
    for (const char* folder : {"Log", "Data", "Reports", "Photo"})
        QDir().mkpath(QDir(FOptions.folder).filePath(QString::fromLatin1(folder)));
    TMyIniFile ini(QDir(FOptions.folder).filePath(QStringLiteral("Member.cfg")));
    FSettings = ReadMemberSettings(ini);
    FDesk->Long = FSettings.longSeconds;
    FDesk->Short = FSettings.shortSeconds;
    FDesk->MeetingName = FSettings.session;
    FDesk->withTablet = FSettings.tablet;
    withTablet->setChecked(FSettings.tablet);
    Label4->setVisible(FSettings.tablet);
    SpinEdit1->setVisible(FSettings.tablet);
    // Picks the monitors from the saved setting and the number of monitors present.
    FMonitors = ChooseMonitors(FSettings.monitor, displays::MonitorCount());

    QString error;
    if (!FDb.Open(QDir(FOptions.folder).filePath(QStringLiteral("Data/member.db")), error)) {
        Log(QString::fromUtf8(kCannotOpenText));
        Log(error);
        // Returns before the timer, link or reader exist and before FCreated is set, so
        // FormDestroy will do nothing.
        return false;
    }

    // The tick exists before the first link, so that its lost-connection
    // dialog stops it as a later link's does.
    FTimer1 = std::make_unique<THiResTimer>();
    FTimer1->SetInterval(1000);
    FTimer1->SetBeforeTimer([this](THiResTimer*) { Timer1BeforeTimer(); });

    TSecretStore secrets;
    controls::TWorkstationSettings link = controls::ReadWorkstationSettings(ini, secrets, kDefaultNtpServer);
    // The NTP server from the member settings overrides the one read with the workstation
    // settings.
    link.ntpServer = FSettings.ntpServer;
    FLink = std::make_unique<TMemberLink>(link, FOptions.link);
    // Every new link object the member link creates is wired through WireLink.
    FLink->SetOnNewLink([this](controls::TWorkstationLink& l) { WireLink(l); });
    FDesk->SetLink(FLink.get());
    switch (FLink->Connect()) {
    case TMemberLink::TResult::Refused:
        // A refused login ends the start; the reader is never opened and the tick never runs.
        return false;
    case TMemberLink::TResult::Linked:
        MakeLostDialog();
        AfterLogin(true);
        break;
    case TMemberLink::TResult::NoServer:
        FDesk->SetPanel(kPanelServer, QString::fromUtf8(kStandaloneText));
        break;
    }

    FReader = std::make_unique<registration::TCardReader>(registration::ReadCardReaderSettings(ini));
    connect(FReader.get(), &registration::TCardReader::CardRead, this, [this](int card) { FDesk->CardRead(card); });
    FReader->OpenPort();
    FDesk->SetPanel(kPanelReader, FReader->StatusText());

    // One tick now, so the date line and the desk are current before the first 1000 ms interval.
    Timer1BeforeTimer();
    FTimer1->SetEnabled(true);
    FCreated = true;
    return true;
}

void TformMain::WireLink(controls::TWorkstationLink& link)
{
    FDialog.reset(); // it belonged to the link just freed
    controls::TWorkstationHooks& hooks = link.Hooks();
    hooks.NewMessage = [this](link::TTCPclient&, const QString& header, const link::TArrayOfVariant& params) {
        // Only the "SESSION" message reaches the desk; other headers are ignored.
        if (header == QLatin1String("SESSION"))
            FDesk->SessionReceived(params);
    };
    hooks.ClientConnect = [this, &link] { FDesk->SetPanel(kPanelServer, link.TCPClient().Addr()); };
    hooks.LinkLost = [this] {
        Log(QString::fromUtf8(kLostText));
        N15->setEnabled(true);
        FDesk->SetPanel(kPanelServer, QString::fromUtf8(kNoLinkText));
    };
    hooks.ShowLostDialog = [this] {
        // WireLink drops the dialog, so until MakeLostDialog runs again there is no dialog to
        // show.
        if (FDialog)
            FDialog->show();
    };
    // The dialog's reconnect asks no "SESSION": the meeting name stays.
    hooks.AfterReconnect = [this] { AfterLogin(false); };
}

void TformMain::MakeLostDialog()
{
    controls::TReconnectHost host = FLink->Link()->ReconnectHost();
    // The dialog is given the form's tick as its main timer.
    host.mainTimer = FTimer1.get();
    FDialog = std::make_unique<controls::TformZZZ>(host, this);
}

void TformMain::AfterLogin(bool askSession)
{
    // Only the start's login and "Проверить связь" disable the item: after the
    // lost-connection dialog's reconnect it stays enabled, as the loss left it.
    if (askSession) {
        FDesk->LoggedIn();
        N15->setEnabled(false);
    } else {
        FDesk->Relinked();
    }
    // The server panel shows the link address after both kinds of login.
    FDesk->SetPanel(kPanelServer, FLink->Address());
}

void TformMain::N15Click()
{
    switch (FLink->Connect()) {
    case TMemberLink::TResult::NoServer:
        // Nothing changes: a lost link's dialog goes on retrying.
        break;
    case TMemberLink::TResult::Linked:
        MakeLostDialog();
        AfterLogin(true);
        FTimer1->SetEnabled(true);
        break;
    case TMemberLink::TResult::Refused:
        FDesk->SetPanel(kPanelServer, QString::fromUtf8(kStandaloneText));
        FTimer1->SetEnabled(true);
        break;
    }
    // Refreshes the panels directly, because a connect attempt that finds no server changes
    // nothing through the desk's changed hook.
    ShowPanels();
}

void TformMain::FormShow()
{
    FDesk->FormShow();
    // The reports menu is disabled while the desk has no deputies.
    N2->setEnabled(!FDesk->Deputies().empty());
    FitToMonitors();
    ShowDisplay();
}

void TformMain::FitToMonitors()
{
    // Handles the status bar (font and panel widths) and glass map controls (font) by the
    // horizontal ratio alone. Returning false leaves every other control to the default scaling.
    const displays::forms::TControlScaler scaler = [](QWidget* control, double rx, double) {
        if (auto* status = dynamic_cast<registration::TDeskStatusBar*>(control)) {
            displays::forms::ScaleFont(status, rx);
            status->ScalePanels(rx);
            return true;
        }
        if (dynamic_cast<controls::TCustomGlassMapA*>(control)) {
            displays::forms::ScaleFont(control, rx);
            return true;
        }
        return false;
    };
    FScale = displays::forms::ScaleToMonitor(this, FMonitors.main, scaler);
    // The designed 10-point text times the scale, rounded half to even: 1.25 gives 12.5, which
    // becomes 12; 1.35 gives 13.5, which becomes 14.
    StatusBar1->SetTextSize(RoundHalfEvenToInt(FScale * 10));
    StatusBar1->setGeometry(0, height() - StatusBar1->height(), width(), StatusBar1->height());
    // The photo window is scaled and shown only when a photo monitor was chosen, meaning an index
    // of 0 or more.
    if (FMonitors.photo >= 0) {
        displays::forms::ScaleToMonitor(FPhoto.get(), FMonitors.photo, scaler);
        FPhoto->show();
    }
}

void TformMain::FormDestroy()
{
    if (!FCreated)
        return;
    // Cleared first, so a second call (an explicit one followed by the destructor) returns at
    // once.
    FCreated = false;
    // The tick stops before the dialog and the link are freed, so no tick reaches them while they
    // are torn down.
    if (FTimer1)
        FTimer1->SetEnabled(false);
    FDialog.reset();
    if (FLink)
        FLink->Free();
    if (FReader)
        FReader->ClosePort();
    FDb.Close();
    // The settings are taken from the desk and menu state as they are at shutdown, then written to
    // Member.cfg.
    FSettings.longSeconds = FDesk->Long;
    FSettings.shortSeconds = FDesk->Short;
    FSettings.tablet = withTablet->isChecked();
    FSettings.session = FDesk->MeetingName;
    TMyIniFile ini(QDir(FOptions.folder).filePath(QStringLiteral("Member.cfg")));
    WriteMemberSettings(ini, FSettings);
}

void TformMain::closeEvent(QCloseEvent* event)
{
    // The close goes ahead; the second window is only hidden here.
    event->accept();
    if (FPhoto && FPhoto->isVisible())
        FPhoto->hide();
}

void TformMain::Timer1BeforeTimer()
{
    const QDateTime now = LocalTimeNow();
    FPhoto->SetDateLine(DateLineText(now));
    FDesk->Tick(now);
    // The link is pinged only once it exists, which it does from FormCreate on.
    if (FLink)
        FLink->Ping();
}

void TformMain::ShowDisplay()
{
    // Re-entrancy guard: widget updates below emit signals, and the desk's changed hook can call
    // back in. While the flag is set, those signals are not written back to the desk.
    if (FShowing)
        return;
    FShowing = true;
    const TDisplay& d = FDesk->Display();
    // Latches: once a card text has been shown, later empty texts also replace lbCard.
    FCardShown = FCardShown || !d.cardText.isEmpty();
    if (FCardShown)
        lbCard->setText(d.cardText);
    Label1->setVisible(d.unknownShown);
    if (SpinEdit1->value() != d.tablet)
        SpinEdit1->setValue(d.tablet);
    // The photo is reloaded only when the card changes. FShownPhoto starts at -1, so the first
    // call loads it unless photoCard is -1.
    if (d.photoCard != FShownPhoto)
        ImageUpdate(d.photoCard);
    FPhoto->SetName(d.name);
    FPhoto->SetStatus(d.status, ColorFromBGR(d.statusColor));
    // The second window gets the same picture only when the desk asks for it and a picture is
    // shown; otherwise it gets an empty pixmap.
    FPhoto->SetPhoto(d.secondPhoto && Image1->pixmap().isNull() == false ? Image1->pixmap() : QPixmap());
    btnSend->SetDown(FDesk->SendOn());
    btnChair->SetDown(FDesk->ChairOn());
    ShowPanels();
    ShowGrid();
    FShowing = false;
}

void TformMain::ShowPanels()
{
    const QString address = FLink ? FLink->Address() : QString();
    for (int i = 0; i < StatusBar1->PanelCount(); ++i) {
        const QString& text = FDesk->Panel(i);
        StatusBar1->SetPanel(i, text);
        const std::optional<TColor> colour =
            PanelColor(i, text, FLink && FLink->Up() ? address : QString(), FDesk->RegisteredCount());
        // With no colour from PanelColor, the panel takes the palette's button colour.
        StatusBar1->SetPanelColor(i, colour ? ColorFromBGR(*colour) : palette().color(QPalette::Button));
    }
}

void TformMain::ShowGrid()
{
    if (FModel->Stale())
        FModel->Refresh();
    const int current = FDesk->CurrentRow();
    // Column 1 (the name) is made current. A desk row of -1 leaves the grid's selection as it is.
    if (current >= 0 && DBGrid1->currentIndex().row() != current)
        DBGrid1->setCurrentIndex(FModel->index(current, 1));
}

void TformMain::ImageUpdate(int card)
{
    FShownPhoto = card;
    const QString file = PhotoFile(FOptions.folder, card);
    // Card 0 or a missing file gives a null picture.
    const QPixmap picture = card != 0 && QFile::exists(file) ? QPixmap(file) : QPixmap();
    const std::optional<QRect> place =
        PhotoPlacement(picture.size(), Shape1->geometry(), Image1->y(), Image1->height());
    // When PhotoPlacement finds no place, the label is cleared instead of keeping the previous
    // photo.
    if (!place) {
        Image1->clear();
        return;
    }
    Image1->setGeometry(*place);
    Image1->setPixmap(picture);
}

int TformMain::RunDialog(QDialog& dialog)
{
    // A set FRunDialog (the tests' hook) replaces exec().
    if (FRunDialog)
        return FRunDialog(dialog);
    return dialog.exec();
}

void TformMain::btnRegistClick()
{
    FDesk->btnRegistClick();
}

void TformMain::btnSendClick()
{
    FDesk->btnSendClick(btnSend->Down());
    ShowDisplay();
}

void TformMain::btnChairClick()
{
    FDesk->btnChairClick(btnChair->Down());
    ShowDisplay();
}

void TformMain::N10Click()
{
    TformWait dialog(FDesk->Long, FDesk->Short, this);
    RunDialog(dialog);
    // Read whatever the result, since the dialog's only button accepts.
    FDesk->Long = dialog.SpinEdit1->value();
    FDesk->Short = dialog.SpinEdit2->value();
}

void TformMain::N11Click()
{
    TInputQuestion question;
    question.caption = QStringLiteral("Заседание");
    question.prompt = QStringLiteral("Название");
    question.value = FDesk->MeetingName;
    // Cancelling the question leaves the meeting name unchanged.
    if (const std::optional<QString> name = Questions().Input(question))
        FDesk->MeetingName = *name;
}

void TformMain::N14Click()
{
    FDesk->N14Click();
    N2->setEnabled(!FDesk->Deputies().empty());
}

void TformMain::N1Click()
{
    const TDeputy* d = FDesk->Current();
    if (!d)
        return;
    // d points into the desk's list, so the card is copied before the dialog's event loop runs.
    const int card = d->card;
    TformEdit dialog(d->reason.value_or(QString()), ReadReasons(QDir(FOptions.folder).filePath("Data/reason.txt")),
                     this);
    if (RunDialog(dialog) == QDialog::Accepted)
        FDesk->StoreReason(dialog.Text());
    else
        FDesk->Reopen(card);
}

void TformMain::N3Click()
{
    ShowMessage(QStringLiteral("Система ЮКС Rudivi (v") + GetProgramVersion() + QStringLiteral(")"));
}

void TformMain::withTabletClick()
{
    FDesk->withTablet = withTablet->isChecked();
    Label4->setVisible(FDesk->withTablet);
    SpinEdit1->setVisible(FDesk->withTablet);
}

void TformMain::withTestClick()
{
    FDesk->withTest = withTest->isChecked();
}

void TformMain::PrintList(TList list)
{
    // The desk is frozen and the grid disabled while printing, and both are restored afterwards in
    // reverse order. Preview and design do neither.
    FDesk->SetFrozen(true);
    DBGrid1->setEnabled(false);
    FLists->PrintNow(list, FDesk->Deputies(), FDesk->MeetingName);
    DBGrid1->setEnabled(true);
    FDesk->SetFrozen(false);
}

void TformMain::PreviewList(TList list)
{
    FLists->Preview(list, FDesk->Deputies(), FDesk->MeetingName);
}

void TformMain::DesignList(TList list)
{
    FLists->Design(list, FDesk->Deputies(), FDesk->MeetingName);
}

} // namespace rudivi::member
