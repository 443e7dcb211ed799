/*
 * Main window for viewing and printing protocols. It has a selection row (by year and session
 * number, or by date), navigation buttons, a memo editor with write and print, a text label, a
 * status bar and a grid of rows. The state lives in TProtocolList. Each user action is passed to
 * FList, and ShowView then copies FList.View(), the rows, the current row and the selected rows
 * into the widgets. FUpdating is set while the window changes widgets itself, so the memo,
 * selection and current-row handlers do not feed those changes back into FList. Key presses and
 * the print button's mouse release reach the window through eventFilter.
 */
#include "tools/report/app/form_main.h"

#include "tools/report/app/form_year.h"
#include "runtime/datetime_format.h"
#include "runtime/forms/form_kit.h"
#include "runtime/questions.h"

#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>

namespace rudivi::report_tool {

namespace {

// A bold 10 pt Verdana label with padding. An empty background sets no colour, so that panel keeps
// the default one.
QLabel* StatusPanel(const QString& background)
{
    auto* label = new QLabel;
    QFont font(QStringLiteral("Verdana"));
    font.setPointSize(10);
    font.setBold(true);
    label->setFont(font);
    label->setAutoFillBackground(true);
    if (!background.isEmpty())
        label->setStyleSheet(QStringLiteral("background-color: %1; padding: 2px 6px;").arg(background));
    else
        label->setStyleSheet(QStringLiteral("padding: 2px 6px;"));
    return label;
}

// The wait cursor while the database works, as the data-access layer shows it.
class TWaitCursor {
public:
    TWaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};

} // namespace

// The widgets must exist before ShowView reads and sets them. The first ShowView fills the grid
// when FList already has rows.
TformMain::TformMain(TVotingQueries& queries, TProtocolList& list, QWidget* parent)
    : QMainWindow(parent), FQueries(queries), FList(list)
{
    setWindowTitle(QStringLiteral("Просмотр и печать протокола"));
    BuildControls();
    ShowView();
}

void TformMain::BuildControls()
{
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);

    auto* selection = new QHBoxLayout;
    auto* numberBox = new QGroupBox;
    auto* numberRow = new QHBoxLayout(numberBox);
    FByNumber = new QRadioButton(QStringLiteral("По номеру"));
    FSpinEdit3 = new QSpinBox;
    // The year is limited to 2000..2100, and the session spin box below to 1..1000.
    FSpinEdit3->setRange(2000, 2100);
    // The year of today, so that "Выбор" finds this year's meetings at once.
    FSpinEdit3->setValue(QDate::currentDate().year());
    FSpinEdit1 = new QSpinBox;
    FSpinEdit1->setRange(1, 1000);
    FYear = new QPushButton(QStringLiteral("?"));
    numberRow->addWidget(FByNumber);
    numberRow->addWidget(FSpinEdit3);
    numberRow->addWidget(FSpinEdit1);
    numberRow->addWidget(FYear);
    auto* dateBox = new QGroupBox;
    auto* dateRow = new QHBoxLayout(dateBox);
    FByDate = new QRadioButton(QStringLiteral("По дате"));
    FDatePicker = new QDateEdit(QDate::currentDate());
    FDatePicker->setCalendarPopup(true);
    dateRow->addWidget(FByDate);
    dateRow->addWidget(FDatePicker);
    FSpinEdit2 = new QSpinBox;
    FSpinEdit2->setRange(1, 1000);
    FChoose = new QPushButton(QStringLiteral("Выбор"));
    selection->addWidget(numberBox);
    selection->addWidget(dateBox);
    selection->addWidget(FSpinEdit2);
    selection->addWidget(FChoose);
    FPrior = new QPushButton(QStringLiteral("Предыдущий"));
    FNext = new QPushButton(QStringLiteral("Следующий"));
    FLast = new QPushButton(QStringLiteral("Последний"));
    selection->addWidget(FPrior);
    selection->addWidget(FNext);
    selection->addWidget(FLast);
    selection->addStretch(1);
    layout->addLayout(selection);
    // The two radio buttons sit in two boxes: one group keeps one checked.
    auto* ways = new QButtonGroup(this);
    ways->addButton(FByNumber);
    ways->addButton(FByDate);
    // The toggled handler is connected only further down, so this check does not fire it;
    // EnablePanels runs explicitly at the end instead.
    FByNumber->setChecked(true);

    auto* editRow = new QHBoxLayout;
    FMemo1 = new QPlainTextEdit;
    FMemo1->setMaximumHeight(90);
    auto* editButtons = new QVBoxLayout;
    FWrite = new QPushButton(QStringLiteral("Записать"));
    FPrint = new QPushButton(QStringLiteral("Печать"));
    editButtons->addWidget(FWrite);
    editButtons->addWidget(FPrint);
    editRow->addWidget(FMemo1, 1);
    editRow->addLayout(editButtons);
    layout->addLayout(editRow);
    FText1 = new QLabel;
    FText1->setWordWrap(true);
    layout->addWidget(FText1);

    // Four columns, in the order of the texts that FillGrid writes.
    FModel = new QStandardItemModel(0, 4, this);
    FModel->setHorizontalHeaderLabels(
        {QStringLiteral("Дата"), QStringLiteral("Время"), QStringLiteral("Протокол"), QStringLiteral("Пункт повестки")});
    FGrid = new QTableView;
    FGrid->setModel(FModel);
    FGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Whole rows with extended selection, so several rows can be selected. Their count goes into
    // ModeOfClick when printing.
    FGrid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FGrid->horizontalHeader()->setStretchLastSection(true);
    FGrid->verticalHeader()->hide();
    layout->addWidget(FGrid, 1);
    setCentralWidget(central);

    FPanels[0] = StatusPanel({});
    FPanels[1] = StatusPanel(QStringLiteral("rgb(255,255,192)"));
    FPanels[2] = StatusPanel(QStringLiteral("rgb(192,255,192)"));
    for (QLabel* panel : FPanels)
        statusBar()->addWidget(panel);

    // The two buttons are exclusive, so toggled on FByNumber alone fires on every switch between
    // them.
    connect(FByNumber, &QRadioButton::toggled, this, [this] { EnablePanels(); });
    // "Печать" has no clicked connection. Printing runs from eventFilter, which can read the Ctrl
    // and Alt keys of the release.
    connect(FChoose, &QPushButton::clicked, this, &TformMain::ChooseClick);
    connect(FYear, &QPushButton::clicked, this, &TformMain::YearClick);
    connect(FWrite, &QPushButton::clicked, this, &TformMain::WriteClick);
    connect(FPrior, &QPushButton::clicked, this, [this] { FList.Prior(); ShowView(); });
    connect(FNext, &QPushButton::clicked, this, [this] { FList.Next(); ShowView(); });
    connect(FLast, &QPushButton::clicked, this, [this] { FList.Last(); ShowView(); });
    // The FUpdating guard ignores the textChanged that ShowView's own setPlainText emits. Typing
    // refreshes only the two buttons, not the whole view.
    connect(FMemo1, &QPlainTextEdit::textChanged, this, [this] {
        if (FUpdating)
            return;
        FList.MemoChanged(FMemo1->toPlainText());
        FWrite->setEnabled(FList.View().writeEnabled);
        FPrint->setEnabled(FList.View().printEnabled);
    });
    connect(FGrid->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { GridSelectionChanged(); });
    connect(FGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { GridCurrentChanged(current.row()); });
    // A double-click always prints the current protocol with rmPrint, whatever keys are held.
    connect(FGrid, &QTableView::doubleClicked, this,
            [this] { FList.PrintProtocol(FList.CurrentVotingId(), TReportMode::rmPrint); ShowView(); });
    // Key presses go first to the widget with focus, so the filter also sits on the memo and the
    // grid. As a result, PageUp, PageDown, End, Home and Ctrl+C are taken by HandleKey even there.
    for (QWidget* w : std::initializer_list<QWidget*>{this, FMemo1, FGrid, FPrint})
        w->installEventFilter(this);
    EnablePanels();
}

void TformMain::EnablePanels()
{
    const bool byNumber = FByNumber->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{FSpinEdit3, FSpinEdit1, FYear})
        w->setEnabled(byNumber);
    FDatePicker->setEnabled(!byNumber);
}

// Both ways' values go into the filter, and byNumber tells which applies. The wait cursor lives
// only inside try, so it is restored before any message box. On failure the view stays as it was.
void TformMain::ChooseClick()
{
    TVotingFilter filter;
    filter.byNumber = FByNumber->isChecked();
    filter.year = FSpinEdit3->value();
    filter.session = FSpinEdit1->value();
    filter.date = FDatePicker->date();
    try {
        const TWaitCursor wait;
        FList.Choose(filter, FSpinEdit2->value());
    } catch (const std::exception& e) {
        ShowMessage(QStringLiteral("Список не прочитан: ") + QString::fromUtf8(e.what()), TMsgKind::Error);
        return;
    }
    FUpdating = true;
    // The widgets are set back from the filter after Choose. An invalid date leaves the picker's
    // date unchanged.
    FDatePicker->setDate(filter.date.isValid() ? filter.date : FDatePicker->date());
    FSpinEdit3->setValue(filter.year);
    FSpinEdit1->setValue(filter.session);
    FUpdating = false;
    ShowView();
}

// Reads the meetings of the year in FSpinEdit3 and shows them in a modal TformYear. A choice sets
// the session and date; ChooseClick then runs either way, with whatever the widgets hold.
void TformMain::YearClick()
{
    std::vector<TMeeting> meetings;
    try {
        const TWaitCursor wait;
        meetings = FQueries.Meetings(FSpinEdit3->value());
    } catch (const std::exception& e) {
        ShowMessage(QStringLiteral("Список заседаний не прочитан: ") + QString::fromUtf8(e.what()), TMsgKind::Error);
        return;
    }
    TformYear year(meetings, this);
    year.exec();
    if (const auto& choice = year.Choice()) {
        FSpinEdit1->setValue(choice->session);
        FDatePicker->setDate(choice->date);
    }
    ChooseClick();
}

// The grid is refilled unconditionally here, because ShowView refills it only when the row count
// changes, and a write can change row texts while keeping the count.
void TformMain::WriteClick()
{
    const TWaitCursor wait;
    FList.Write(FMemo1->toPlainText());
    FillGrid();
    ShowView();
}

// The mode is chosen from the Ctrl+Alt state and the number of selected rows. Printing always
// concerns the current protocol.
void TformMain::PrintClick(bool ctrlAndAlt)
{
    const TReportMode mode = TProtocolList::ModeOfClick(ctrlAndAlt, int(FList.Selected().size()));
    FList.PrintProtocol(FList.CurrentVotingId(), mode);
    ShowView();
}

// FUpdating is held because changing rows and items can move the grid's current index and
// selection, which would otherwise call MoveTo and SetSelected. The chapter column shows the blob
// text in its Shown form.
void TformMain::FillGrid()
{
    FUpdating = true;
    const TReportDataSet& rows = FList.Rows();
    FModel->setRowCount(int(rows.rows.size()));
    for (int r = 0; r < int(rows.rows.size()); ++r) {
        const QString texts[4] = {DateToStr(FList.Field(r, QStringLiteral("event_date")).toDate()),
                                  TimeToStr(FList.Field(r, QStringLiteral("event_time")).toTime()),
                                  FList.Field(r, QStringLiteral("protocol")).toString(),
                                  forms::MyGetText(FList.Field(r, QStringLiteral("chapter")), forms::TBlobText::Shown)};
        for (int c = 0; c < 4; ++c)
            FModel->setItem(r, c, new QStandardItem(texts[c]));
    }
    FUpdating = false;
}

// The grid is refilled only when its row count differs from FList's. The memo is set only when its
// text differs, so an unchanged memo keeps its cursor and emits no textChanged. NoUpdate moves the
// current row without touching the selection, and the selection is then rebuilt from
// FList.Selected(). A Current() below 0 sets no current row, but the selection is still cleared.
void TformMain::ShowView()
{
    if (FModel->rowCount() != int(FList.Rows().rows.size()))
        FillGrid();
    const TMainView& v = FList.View();
    FUpdating = true;
    FPanels[0]->setText(v.panel0);
    FPanels[1]->setText(v.panel1);
    FPanels[2]->setText(v.panel2);
    FText1->setText(v.text1);
    if (FMemo1->toPlainText() != v.memo)
        FMemo1->setPlainText(v.memo);
    FMemo1->setEnabled(v.memoEnabled);
    FPrint->setEnabled(v.printEnabled);
    FWrite->setEnabled(v.writeEnabled);
    FPrior->setEnabled(v.priorEnabled);
    FNext->setEnabled(v.nextEnabled);
    FLast->setEnabled(v.lastEnabled);
    QItemSelectionModel* selection = FGrid->selectionModel();
    if (FList.Current() >= 0) {
        const QModelIndex current = FModel->index(FList.Current(), 0);
        selection->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
        FGrid->scrollTo(current);
    }
    selection->clearSelection();
    for (int row : FList.Selected())
        selection->select(FModel->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    FUpdating = false;
}

void TformMain::GridSelectionChanged()
{
    if (FUpdating)
        return;
    std::set<int> rows;
    // selectedRows lists only fully selected rows, which SelectRows makes every selected one.
    for (const QModelIndex& index : FGrid->selectionModel()->selectedRows())
        rows.insert(index.row());
    FList.SetSelected(std::move(rows));
}

void TformMain::GridCurrentChanged(int row)
{
    // row is below 0 when the grid loses its current index. A row equal to Current() is skipped,
    // so nothing changes for a row FList already stands on.
    if (FUpdating || row < 0 || row == FList.Current())
        return;
    FList.MoveTo(row);
    ShowView();
}

// The four navigation keys move FList, refresh the view and consume the key. Ctrl+C needs Control
// alone and copies the whole memo text without a refresh. Any other key returns false, so the
// widget handles it as usual.
bool TformMain::HandleKey(int key, Qt::KeyboardModifiers modifiers)
{
    switch (key) {
    case Qt::Key_PageUp: FList.Prior(); break;
    case Qt::Key_PageDown: FList.Next(); break;
    case Qt::Key_End: FList.Last(); break;
    case Qt::Key_Home: FList.First(); break;
    case Qt::Key_C:
        if (modifiers != Qt::ControlModifier)
            return false;
        QGuiApplication::clipboard()->setText(FMemo1->toPlainText());
        return true;
    default:
        return false;
    }
    ShowView();
    return true;
}

bool TformMain::eventFilter(QObject* watched, QEvent* event)
{
    // "Печать" reacts to the left button's release, with the keys held then.
    if (watched == FPrint && event->type() == QEvent::MouseButtonRelease && FPrint->isEnabled()) {
        // Only a left-button release inside the button prints, so dragging off before releasing
        // does nothing. The event is not consumed, so the button still sees its release.
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && FPrint->rect().contains(mouse->position().toPoint()))
            PrintClick(mouse->modifiers().testFlag(Qt::ControlModifier) &&
                       mouse->modifiers().testFlag(Qt::AltModifier));
    }
    // A key press on any of the four watched objects is consumed when HandleKey takes it.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (HandleKey(key->key(), key->modifiers()))
            return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

} // namespace rudivi::report_tool
