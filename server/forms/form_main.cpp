/*
 * Builds the server's main window with its four tabs: settings, with clients, the log, deputies
 * and temporary cards; the hall plan with seat search and zoom; the console grid; and the test
 * tab. Actions go to TformMainHooks callbacks, and absent hooks make the menu items do nothing.
 * SetRole decides which actions and tabs the master gets, and ShowExtendedPages shows the console
 * and test tabs only to a master with "Расширенный" checked. On the plan page, the name, card and
 * address boxes and the painted seat selection are kept in step through FModel.With lookups. A
 * one-second timer refreshes changed consoles.
 */
#include "server/forms/form_main.h"

#include "runtime/forms/form_kit.h"
#include "runtime/forms/screen_fit.h"
#include "runtime/program.h"
#include "runtime/questions.h"
#include "runtime/str_utils.h"
#include "runtime/vocabulary.h"
#include "server/forms/action_refusal.h"
#include "server/forms/seat_search.h"
#include "server/meeting/meeting_model.h"
#include "server/store/file_store_menu.h"
#include "server/forms/console_grid.h"
#include "server/forms/deputy_grid_model.h"
#include "server/forms/hall_paint_box.h"
#include "server/forms/log_list_box.h"
#include "server/forms/photo_panel.h"
#include "server/forms/server_status_bar.h"
#include "server/forms/session_panel.h"
#include "server/forms/test_tab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <tuple>

namespace rudivi::server {

TformMain::TformMain(TMessageOut& out, MeetingModel& model, ResultCalls calls, const ResultSettingsSource& settings,
                     TformMainHooks hooks, QWidget* parent)
    : QMainWindow(parent), FModel(model), FHooks(std::move(hooks))
{
    setWindowTitle(CaptionWithVersion(QStringLiteral("Rudivi - сервер")));
    setWindowFlags(Qt::Window | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setMinimumSize(kDesignWidth, kDesignHeight);
    resize(kDesignWidth, kDesignHeight);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    PageControl1 = new QTabWidget(central);
    tabOptions = OptionsPage();
    tabPlan = PlanPage();
    tabPanel = PanelPage();
    TTestTabHooks testHooks = FHooks.test;
    // When the caller gives no entrance status callback, the test tab reports to the entrance
    // panel of this window's status bar.
    if (!testHooks.entranceStatus)
        testHooks.entranceStatus = [this](const QString& text) { SetPanel(kPanelEntrance, text); };
    tabTest = new TTestTab(out, model, calls, settings, std::move(testHooks), PageControl1);
    PageControl1->addTab(tabOptions, QStringLiteral("Настройки"));
    PageControl1->addTab(tabPlan, QStringLiteral("План"));
    PageControl1->addTab(tabPanel, QStringLiteral("Пульты"));
    PageControl1->addTab(tabTest, QStringLiteral("Тест"));
    PageControl1->setCurrentWidget(tabOptions);
    StatusBar1 = new TServerStatusBar(central);
    // On a screen lower than the designed window the pages scroll and the
    // status bar stays at the bottom, on the screen.
    layout->addWidget(forms::ScrollWhenSmall(PageControl1, central), 1);
    layout->addWidget(StatusBar1);
    setCentralWidget(central);
    // GridDeputate is created by DeputyColumn inside OptionsPage, so the photo panel can only be
    // attached after the pages are built.
    Panel4 = new TPhotoPanel(central);
    GridDeputate->SetPhotoPanel(Panel4);
    // Menus creates N27, which ShowExtendedPages reads, so the menus must exist before that first
    // call.
    Menus();
    ShowExtendedPages();
    connect(PageControl1, &QTabWidget::currentChanged, this, &TformMain::PageControl1Change);
    Timer1 = new QTimer(this);
    // Every 1000 ms ConsolesChanged asks the console grid to repaint the consoles that changed.
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &TformMain::ConsolesChanged);
    Timer1->start();
}

TformMain::~TformMain() = default;

QWidget* TformMain::OptionsPage()
{
    auto* page = new QWidget(PageControl1);
    auto* layout = new QHBoxLayout(page);
    auto* left = new QVBoxLayout();
    // Kept so AddSessionPanel can later insert the session panel at the top of this column.
    FLeftColumn = left;
    auto* clientsRow = new QHBoxLayout();
    clientsRow->addWidget(new QLabel(QStringLiteral("Клиенты:"), page));
    Label18 = new QLabel(QStringLiteral("0"), page);
    clientsRow->addWidget(Label18);
    clientsRow->addStretch();
    left->addLayout(clientsRow);
    lbClients = new QListWidget(page);
    lbClients->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(lbClients, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) { lbClientsMouseUp(pos); });
    left->addWidget(lbClients, 1);
    left->addWidget(new QLabel(QStringLiteral("Журнал локальный"), page));
    lbLog = new TLogListBox(page);
    forms::InstallListHoverHint(lbLog);
    lbLog->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(lbLog, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { PopupConnection->popup(lbLog->viewport()->mapToGlobal(pos)); });
    left->addWidget(lbLog, 3);
    cbDetail = new QCheckBox(QStringLiteral("расширенный"), page);
    cbDetail->setChecked(true);
    left->addWidget(cbDetail);

    layout->addLayout(left, 1);
    layout->addLayout(DeputyColumn(page), 1);
    return page;
}

QLayout* TformMain::DeputyColumn(QWidget* page)
{
    auto* column = new QVBoxLayout();
    GridDeputate = new TDeputyGrid(FHooks.deputies, page);
    DeputyGrid = GridDeputate->Model();
    column->addWidget(GridDeputate, 1);
    auto* cards = new QHBoxLayout();
    listTmpCards = new TTmpCardList(FHooks.deputies, page);
    listTmpCards->setFixedSize(140, 160);
    lblTmpCardsOut = new QLabel(QStringLiteral("0"), page);
    cards->addWidget(listTmpCards);
    cards->addWidget(lblTmpCardsOut, 0, Qt::AlignTop);
    cards->addStretch();
    column->addLayout(cards);
    // The grid and the temporary card list are linked both ways, and each keeps a pointer to the
    // other.
    GridDeputate->SetTmpCardList(listTmpCards);
    listTmpCards->SetGrid(GridDeputate);
    return column;
}

QWidget* TformMain::PlanPage()
{
    auto* page = new QWidget(PageControl1);
    auto* layout = new QVBoxLayout(page);
    auto* tools = new QHBoxLayout();
    auto* search = new QGroupBox(QStringLiteral(" Поиск "), page);
    auto* searchRow = new QHBoxLayout(search);
    cbFIO = new QComboBox(search);
    cbCard = new QComboBox(search);
    auto* edit1 = new QLineEdit(QStringLiteral("XXX.XXX.XXX."), search);
    edit1->setReadOnly(true);
    SpinEdit1 = new QSpinBox(search);
    SpinEdit1->setRange(100, 253);
    // The address box may show 0 (no console): below its range, so kept as a special value.
    SpinEdit1->setMinimum(0);
    // The address starts at 0, meaning no console is selected.
    SpinEdit1->setValue(0);
    cbFIO->setEditable(true);
    cbCard->setEditable(true);
    connect(cbFIO, &QComboBox::activated, this, &TformMain::cbFIOClick);
    connect(cbCard, &QComboBox::activated, this, &TformMain::cbCardClick);
    connect(SpinEdit1, &QSpinBox::valueChanged, this, [this] {
        // Only a value typed by the user runs the lookup. Code that sets the address, as the
        // search boxes do, does not loop back into SpinEdit1Change and overwrite them.
        if (SpinEdit1->hasFocus())
            SpinEdit1Change();
    });
    auto* speedButton41 = new QPushButton(QStringLiteral("Сброс"), search);
    connect(speedButton41, &QPushButton::clicked, this, &TformMain::SpeedButton41Click);
    searchRow->addWidget(new QLabel(QStringLiteral("по фамилии"), search));
    searchRow->addWidget(cbFIO);
    searchRow->addWidget(new QLabel(QStringLiteral("по карте"), search));
    searchRow->addWidget(cbCard);
    searchRow->addWidget(new QLabel(QStringLiteral("по IP-адресу"), search));
    searchRow->addWidget(edit1);
    searchRow->addWidget(SpinEdit1);
    searchRow->addWidget(speedButton41);
    auto* zoom = new QGroupBox(QStringLiteral(" Масштаб "), page);
    auto* zoomRow = new QHBoxLayout(zoom);
    ComboBox3 = new QComboBox(zoom);
    ComboBox3->addItems({QStringLiteral("0.75"), QStringLiteral("1"), QStringLiteral("1.25"), QStringLiteral("вписать")});
    // Index 3 is "вписать", the fit-to-view scale that ComboBox3Click computes.
    ComboBox3->setCurrentIndex(3);
    connect(ComboBox3, &QComboBox::activated, this, &TformMain::ComboBox3Click);
    zoomRow->addWidget(ComboBox3);
    tools->addWidget(search, 1);
    tools->addWidget(zoom);
    ScrollBox1 = new QScrollArea(page);
    PaintBox1 = new THallPaintBox(FModel, ScrollBox1);
    ScrollBox1->setWidget(PaintBox1);
    layout->addLayout(tools);
    layout->addWidget(ScrollBox1, 1);
    return page;
}

QWidget* TformMain::PanelPage()
{
    auto* page = new QWidget(PageControl1);
    auto* layout = new QVBoxLayout(page);
    gridPanels = new TConsoleGrid(FModel, page);
    gridPanels->SetOnSelectSeat([this](int seat, int console) { SelectConsoleSeat(seat, console); });
    layout->addWidget(gridPanels, 0, Qt::AlignLeft | Qt::AlignTop);
    layout->addStretch();
    return page;
}

void TformMain::SetPanelsBlock(link::TPanelsBlock* block) { gridPanels->SetBlock(block); }

void TformMain::ConsolesChanged() { gridPanels->RefreshChanged(); }

// The double click on the console grid: the seat of that console is selected
// with its name, card and address in the plan page's boxes.
void TformMain::SelectConsoleSeat(int seat, int console)
{
    // A negative seat means the console has no seat, and only the selection is cleared.
    if (seat < 0) {
        SelectSeat(-1);
        return;
    }
    // Console numbers map to addresses by adding 100, so console 5 becomes 105. SpinEdit1Change is
    // called directly because the spin box does not have the focus here.
    SpinEdit1->setValue(console + 100);
    SpinEdit1Change();
}

void TformMain::Menus()
{
    QMenu* data = menuBar()->addMenu(QStringLiteral("Данные"));
    connect(data->addAction(QStringLiteral("SQL запрос")), &QAction::triggered, this, &TformMain::SQL1Click);
    // The first letter of this caption has always been the Latin C.
    connect(data->addAction(QStringLiteral("Cохранить план в файл")), &QAction::triggered, this, &TformMain::C1Click);
    // The file store items go after the first two data items and before the separator of "Добавить
    // депутата".
    FileStoreItems(data);
    data->addSeparator();
    QAction* addDeputy = data->addAction(QStringLiteral("Добавить депутата"));
    connect(addDeputy, &QAction::triggered, this, &TformMain::AddDeputyClick);
    QMenu* face = menuBar()->addMenu(QStringLiteral("Интерфейс"));
    FMenuInterface = face;
    N27 = face->addAction(QStringLiteral("Расширенный"));
    N27->setCheckable(true);
    N27->setChecked(true);
    // The action is checkable and toggles itself, so triggered only needs to re-evaluate the tabs.
    connect(N27, &QAction::triggered, this, [this] { ShowExtendedPages(); });
    // The first letter of this caption is the Latin C as well.
    QMenu* messages = menuBar()->addMenu(QStringLiteral("Cообщения"));
    QAction* clearEntrance = messages->addAction(QStringLiteral("Убрать \"На входе зарегистрировалось\""));
    connect(clearEntrance, &QAction::triggered, this, &TformMain::ClearChairEntranceClick);
    // These actions are enabled and disabled by SetRole according to the master role.
    FMasterActions.insert(FMasterActions.end(), {addDeputy, N27, clearEntrance});
    connect(menuBar()->addAction(QStringLiteral("О программе")), &QAction::triggered, this, &TformMain::N4Click);

    PopupConnection = new QMenu(this);
    N13 = PopupConnection->addAction(QStringLiteral("Сбросить соединение"));
    N14 = PopupConnection->addAction(QStringLiteral("Показать активность"));
    connect(N13, &QAction::triggered, this, &TformMain::N13Click);
    connect(N14, &QAction::triggered, this, &TformMain::N14Click);
}

void TformMain::FileStoreItems(QMenu* data)
{
    using TItem = void (*)(TFileStore&, TQuestions&);
    // Captions paired with the file store routines they run.
    const std::pair<const char*, TItem> items[] = {{"Записать файл в DB", &WriteFileToDB},
                                                   {"Читать файл из DB", &ReadFileFromDB},
                                                   {"Записать текст в DB", &WriteTextToDB},
                                                   {"Читать текст из DB", &ReadTextFromDB}};
    data->addSeparator();
    for (const auto& [caption, run] : items) {
        QAction* action = data->addAction(QString::fromUtf8(caption));
        // Without a file store every item stays disabled. The write items are then not added to
        // FMasterActions either, so SetRole cannot enable them.
        action->setEnabled(FHooks.fileStore != nullptr);
        // Writing into the store is the master's alone.
        if (FHooks.fileStore && run != &ReadFileFromDB && run != &ReadTextFromDB)
            FMasterActions.push_back(action);
        connect(action, &QAction::triggered, this, [this, run, action] {
            if (FHooks.fileStore)
                RunAction(action->text(), [&] { run(*FHooks.fileStore, Questions()); });
        });
    }
}

void TformMain::N27Click()
{
    // Flips the check mark by hand before re-evaluating the tabs.
    N27->setChecked(!N27->isChecked());
    ShowExtendedPages();
}

void TformMain::ShowExtendedPages()
{
    // The console and test tabs are visible only to a master with "Расширенный" checked.
    const bool shown = FMaster && N27->isChecked();
    PageControl1->setTabVisible(PageControl1->indexOf(tabPanel), shown);
    PageControl1->setTabVisible(PageControl1->indexOf(tabTest), shown);
}

void TformMain::N4Click()
{
    ShowMessage(QStringLiteral("Система ЮКС Rudivi (v") + GetProgramVersion() + QStringLiteral(")\n") +
                QStringLiteral("Сервер системы голосования и конференций"));
}

QString TformMain::SelectedClient() const
{
    const QListWidgetItem* item = lbClients->currentItem();
    // Counts only an item that is both current and selected, so a current item without a selection
    // gives an empty string.
    return item && item->isSelected() ? item->text() : QString();
}

bool TformMain::lbClientsMouseUp(const QPoint& pos, bool openMenu)
{
    // A click on an item makes it current first, so the menu acts on the line under the cursor.
    QListWidgetItem* item = lbClients->itemAt(pos);
    if (item)
        lbClients->setCurrentItem(item);
    const QString line = SelectedClient();
    if (line.isEmpty())
        return false;
    // "Сбросить соединение" is enabled only for lines that CanDropConnection accepts. "Показать
    // активность" stays enabled.
    N13->setEnabled(CanDropConnection(line));
    if (openMenu)
        PopupConnection->popup(lbClients->viewport()->mapToGlobal(pos));
    return true;
}

void TformMain::N13Click()
{
    const QString line = SelectedClient();
    if (!line.isEmpty() && FHooks.dropConnection)
        FHooks.dropConnection(line);
}

void TformMain::N14Click()
{
    const QString line = SelectedClient();
    if (line.isEmpty() || !FHooks.activity)
        return;
    ShowMessage(ActivityText(FHooks.activity(line)));
}

void TformMain::SQL1Click()
{
    if (FHooks.sqlQuery)
        FHooks.sqlQuery();
}

void TformMain::C1Click()
{
    if (FHooks.savePlan)
        FHooks.savePlan();
}

void TformMain::AddDeputyClick()
{
    if (FHooks.deputies.addDeputy)
        RunAction(QStringLiteral("Добавить депутата"), FHooks.deputies.addDeputy);
}

void TformMain::ClearChairEntranceClick()
{
    if (FHooks.deputies.clearChairEntrance)
        RunAction(QStringLiteral("Убрать \"На входе зарегистрировалось\""), FHooks.deputies.clearChairEntrance);
}

void TformMain::AddLogLines(const std::vector<TLogLine>& lines) { lbLog->AddLines(lines); }

void TformMain::SetClients(const QString& lines, int count)
{
    lbClients->clear();
    // The list is rebuilt from CRLF-separated lines with empty ones skipped. The count label shows
    // the given count, not the number of lines.
    for (const QString& line : lines.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        lbClients->addItem(line);
    Label18->setText(QString::number(count));
}

void TformMain::SetRole(TWindowRole role)
{
    FMaster = role == TWindowRole::Master;
    GridDeputate->SetMaster(FMaster);
    for (QAction* action : FMasterActions)
        action->setEnabled(FMaster);
    // The session panel may not exist yet. AddSessionPanel applies the role when it creates one.
    if (SessionPanel)
        SessionPanel->SetMaster(FMaster);
    StatusBar1->SetRole(role);
    ShowExtendedPages();
}

void TformMain::SetTestFlag(bool test) { StatusBar1->SetTestFlag(test); }

TSessionPanel* TformMain::AddSessionPanel(TMeetingSettings& settings, const TConfiguration& configuration)
{
    // Only one session panel is ever created. Later calls return it unchanged, with the first
    // call's settings and configuration.
    if (SessionPanel)
        return SessionPanel;
    SessionPanel = new TSessionPanel(settings, configuration, FMenuInterface, tabOptions);
    FLeftColumn->insertWidget(0, SessionPanel);
    SessionPanel->SetMaster(FMaster);
    SessionPanel->SetOnTestFlag([this](bool test) { SetTestFlag(test); });
    return SessionPanel;
}
void TformMain::SetChairSend(bool chairSend) { StatusBar1->SetChairSend(chairSend); }
void TformMain::SetPanel(int index, const QString& text) { StatusBar1->SetPanel(index, text); }

void TformMain::SetDeputies(std::vector<TGridRow> rows) { GridDeputate->SetRows(std::move(rows)); }

void TformMain::SetTmpCards(const QStringList& cards, int givenOut)
{
    listTmpCards->clear();
    listTmpCards->addItems(cards);
    lblTmpCardsOut->setText(QString::number(givenOut));
}

} // namespace rudivi::server

namespace rudivi::server {

namespace {

void ClearBox(QComboBox* box)
{
    // Clears both the selected item and the editable text, so the box shows nothing.
    box->setCurrentIndex(-1);
    box->clearEditText();
}

} // namespace

void TformMain::SetSearchLists(const QStringList& names, const QStringList& cards)
{
    cbFIO->clear();
    cbFIO->addItems(names);
    cbCard->clear();
    cbCard->addItems(cards);
    // After a refill neither box shows a name or card.
    ClearBox(cbFIO);
    ClearBox(cbCard);
}

void TformMain::SelectSeat(int seat)
{
    FSelectedSeat = seat;
    PaintBox1->SetSelectedSeat(seat);
}

void TformMain::cbFIOClick()
{
    const QString name = cbFIO->currentText();
    // The seat and its address are looked up inside FModel.With, and only plain values leave the
    // lambda.
    const auto [seat, address] = FModel.With([&](MeetingState& s) {
        const int found = SeatByName(s.Seats, name);
        return std::pair{found, SeatAddress(s.Seats, found)};
    });
    // An unknown name also clears the card box, so it does not keep showing another seat's card.
    if (seat < 0)
        ClearBox(cbCard);
    SpinEdit1->setValue(address);
    SelectSeat(seat);
}

void TformMain::cbCardClick()
{
    const QString text = cbCard->currentText();
    bool number = false;
    // The text is trimmed before conversion. A non-numeric text skips the lookup and gives seat
    // -1.
    const std::int32_t card = Trim(text).toInt(&number);
    const auto [seat, address] = FModel.With([&](MeetingState& s) {
        const int found = number ? SeatByCard(s.Seats, card) : -1;
        return std::pair{found, SeatAddress(s.Seats, found)};
    });
    if (seat < 0)
        ClearBox(cbFIO);
    SpinEdit1->setValue(address);
    SelectSeat(seat);
    // The typed card text is also put into the test tab's card field.
    tabTest->MaskEdit1->setText(text);
}

void TformMain::SpinEdit1Change()
{
    const int value = SpinEdit1->value();
    // The seat's Rem and card text are copied out of FModel.With, so the boxes are set after the
    // lambda returns.
    const auto [seat, rem, card] = FModel.With([&](MeetingState& s) {
        const int found = SeatByAddress(s.Seats, value);
        if (found < 0)
            return std::tuple{found, QString(), QString()};
        const MeetingSeat& m = s.Seats[static_cast<size_t>(found)];
        return std::tuple{found, m.Rem, CardToStr(m.Card)};
    });
    if (seat < 0) {
        cbFIO->setCurrentIndex(-1);
        cbFIO->clearEditText();
        cbCard->setCurrentIndex(-1);
        cbCard->clearEditText();
    } else {
        // findText gives -1 for a name or card missing from the list, but setEditText still shows
        // it.
        cbFIO->setCurrentIndex(cbFIO->findText(rem));
        cbFIO->setEditText(rem);
        cbCard->setCurrentIndex(cbCard->findText(card));
        cbCard->setEditText(card);
    }
    SelectSeat(seat);
}

void TformMain::SetHall(const THallPlan& plan, const QImage& picture)
{
    PaintBox1->SetPlan(plan, picture);
    // Reapplies the chosen scale to the new plan, including the fit to the view.
    ComboBox3Click();
}

void TformMain::ComboBox3Click()
{
    static constexpr double kScales[] = {0.75, 1.0, 1.25};
    const int item = ComboBox3->currentIndex();
    // Indices 0 to 2 are the fixed scales 0.75, 1 and 1.25. Any other index, in practice
    // "вписать", fits the picture into the scroll area's viewport.
    if (item >= 0 && item < 3) {
        PaintBox1->SetScale(kScales[item]);
        return;
    }
    const QSize box = ScrollBox1->viewport()->size();
    const QSize picture = PaintBox1->PictureSize();
    PaintBox1->SetScale(FitScale(box.width(), box.height(), picture.width(), picture.height()));
}

void TformMain::PageControl1Change()
{
    // Refits only when the plan page is visible and "вписать" is chosen. A fixed scale needs no
    // refit.
    if (PageControl1->currentWidget() == tabPlan && ComboBox3->currentIndex() == 3)
        ComboBox3Click();
}

void TformMain::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    // A resize changes the viewport, so the fit-to-view scale is recomputed.
    PageControl1Change();
}

void TformMain::SpeedButton41Click()
{
    ClearBox(cbFIO);
    ClearBox(cbCard);
    // Address 0 means no console. Setting it from code does not run SpinEdit1Change, so the seat
    // is deselected explicitly.
    SpinEdit1->setValue(0);
    SelectSeat(-1);
}

} // namespace rudivi::server
