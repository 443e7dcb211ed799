/*
 * Shows the guests of the invite database in a read-only grid and keeps the side photo and the
 * Edit, Delete and Print buttons in step with the current row. Adding and editing run the guest
 * dialog. FormCreate must follow construction: it opens the database, puts TGuestsModel under a
 * TFieldTextModel proxy and starts the one-second status clock. FormDestroy, also called by the
 * destructor, tears this down once. Every change ends in Refresh, which re-queries all rows and
 * re-selects a guest by its rowid. The Delete key on the grid and mouse release on Print reach the
 * form through eventFilter.
 */
#include "registration/invite/app/form_main.h"

#include "registration/desk/desk_status_bar.h"
#include "registration/invite/app/form_detail.h"
#include "runtime/forms/form_kit.h"
#include "runtime/hirestimer.h"
#include "runtime/program.h"
#include "runtime/questions.h"
#include "runtime/runlog.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QTableView>
#include <QVBoxLayout>

namespace rudivi::invite {

namespace {

// Panel indices of the status bar: the clock goes in the first panel and the guest count in the
// second. The bar is built with three panels, and only these two are written.
constexpr int kPanelClock = 0;
constexpr int kPanelCount = 1;
// Used as both the minimum and the initial size of the window.
const QSize kDesignedSize(1925, 1050);
// Column 0 is the rowid, hidden in the grid and used as the row's identity. Columns 1 to 7 take
// the titles of kGuestTitles, and columns 6 and 7 are the dates that TGuestsModel formats.
const QString kSelectGuests = QStringLiteral(
    "select rowid, organization, surname, name, second_name, document, date_begin, date_end from guest "
    "order by rowid");

// The grid's rows, the dates as the desk writes them.
class TGuestsModel : public QSqlQueryModel {
public:
    using QSqlQueryModel::QSqlQueryModel;
    // Only the display text of the two date columns is rewritten. A stored "yyyy-MM-dd" shows as
    // "dd.MM.yyyy", a NULL date stays empty, and other roles get the raw stored value.
    QVariant data(const QModelIndex& index, int role) const override
    {
        const QVariant value = QSqlQueryModel::data(index, role);
        if (role == Qt::DisplayRole && (index.column() == kDateBeginColumn || index.column() == kDateEndColumn) &&
            !value.isNull())
            return DateCellText(value);
        return value;
    }

private:
    // These match the positions of date_begin and date_end in kSelectGuests, counting rowid as 0.
    static constexpr int kDateBeginColumn = 6;
    static constexpr int kDateEndColumn = 7;
};

QPushButton* Button(QWidget* parent, const char* name, const QString& caption)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

} // namespace

// Builds the running program's options. The database comes from TInviteDb::DefaultFileName and the
// keys from the registration default. The reports folder and the Facecut program are found from
// ExecutableFolder.
TInviteOptions InviteOptions()
{
    TInviteOptions options;
    options.databaseFile = TInviteDb::DefaultFileName();
    options.keyFile = registration::DefaultPassKeysFile();
    options.reportsFolder = ExecutableFolder() + QStringLiteral("Reports/");
    options.facecut.Program = facecut::FacecutPath(ExecutableFolder());
    return options;
}

TformMain::TformMain(TInviteOptions options, QWidget* parent) : QWidget(parent), FOptions(std::move(options))
{
    setObjectName(QStringLiteral("formMain"));
    setWindowTitle(QStringLiteral("Пригласительный"));
    // FCrypt must exist before FPrint, which keeps a reference to it; FCrypt reads the key file
    // here. The database is opened only in FormCreate.
    FCrypt = std::make_unique<TInviteCrypt>(FOptions.keyFile);
    FPrint = std::make_unique<TInvitePrint>(*FCrypt, FOptions.reportsFolder);
    BuildControls();
    setMinimumSize(kDesignedSize);
    resize(kDesignedSize);
}

TformMain::~TformMain()
{
    // The FCreated guard makes this call do nothing after main has already called FormDestroy.
    FormDestroy();
}

void TformMain::BuildControls()
{
    DBGrid1 = new QTableView(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    // The grid is read-only and selects one whole row, so CurrentRow always names a single guest.
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->installEventFilter(this);
    connect(DBGrid1, &QTableView::doubleClicked, this, [this] { btnEditClick(); });

    auto* shape = new QFrame(this);
    shape->setObjectName(QStringLiteral("Shape1"));
    shape->setFrameShape(QFrame::Box);
    Image1 = new QLabel(shape);
    Image1->setObjectName(QStringLiteral("Image1"));
    // The photo box is square at kPhotoSize, the size Facecut is asked for, and photos are scaled
    // into it keeping their aspect.
    Image1->setFixedSize(kPhotoSize, kPhotoSize);
    Image1->setAlignment(Qt::AlignCenter);
    (new QVBoxLayout(shape))->addWidget(Image1);

    btnNew = Button(this, "btnNew", QStringLiteral("Новый"));
    btnEdit = Button(this, "btnEdit", QStringLiteral("Изменить"));
    btnDelete = Button(this, "btnDelete", QStringLiteral("Удалить"));
    btnPrint = Button(this, "btnPrint", QStringLiteral("Печать"));
    // These stay disabled until tInviteAfterScroll finds a current row.
    for (QPushButton* b : {btnEdit, btnDelete, btnPrint})
        b->setEnabled(false);
    connect(btnNew, &QPushButton::clicked, this, [this] { btnNewClick(); });
    connect(btnEdit, &QPushButton::clicked, this, [this] { btnEditClick(); });
    connect(btnDelete, &QPushButton::clicked, this, [this] { btnDeleteClick(); });
    // Print has no clicked connection. eventFilter handles its mouse release so the modifiers can
    // choose the designer or the preview.
    btnPrint->installEventFilter(this);

    StatusBar1 = new registration::TDeskStatusBar({263, 263, 263}, this);
    StatusBar1->SetPanelColor(kPanelClock, registration::LightGreen());
    StatusBar1->SetPanelColor(kPanelCount, registration::LightYellow());

    auto* side = new QVBoxLayout;
    side->addWidget(shape);
    for (QPushButton* b : {btnNew, btnEdit, btnDelete, btnPrint})
        side->addWidget(b);
    side->addStretch();
    auto* top = new QHBoxLayout;
    top->addWidget(DBGrid1, 1);
    top->addLayout(side);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addWidget(StatusBar1);
}

// Returns false only when the database cannot be opened. Missing keys are only logged, so the
// program starts and a later preview reports the key error.
bool TformMain::FormCreate()
{
    forms::ShowVersion(this, TProgram::Invite);
    forms::LoadMainBounds(this, TProgram::Invite);
    WriteLog(QString::fromUtf8(kSettingsReadText));
    QString error;
    if (!FDb.Open(FOptions.databaseFile, error)) {
        WriteLog(QStringLiteral("Невозможно открыть базу данных"));
        WriteLog(error);
        return false;
    }
    FModel = new TGuestsModel(this);
    // Columns 1 to 5 (organisation through document) are shown as text by the proxy. The rowid and
    // the dates are left to TGuestsModel.
    QList<int> textColumns;
    for (int column = 1; column <= 5; ++column)
        textColumns.append(column);
    FView = new forms::TFieldTextModel(forms::TBlobText::AsText, textColumns, this);
    FView->setSourceModel(FModel);
    DBGrid1->setModel(FView);
    // The selection model exists only after setModel, so this connection must come after it.
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { tInviteAfterScroll(); });
    Refresh();
    if (!FCrypt->Ready())
        WriteLog(FCrypt->KeyError());
    FTimer = std::make_unique<THiResTimer>();
    FTimer->SetInterval(1000);
    FTimer->SetBeforeTimer([this](THiResTimer*) { Timer1BeforeTimer(); });
    // Called once at once so the clock panel is filled before the first tick, one second later.
    Timer1BeforeTimer();
    FTimer->SetEnabled(true);
    // Set last: a failed start leaves it false, and FormDestroy then does nothing.
    FCreated = true;
    return true;
}

void TformMain::FormDestroy()
{
    if (!FCreated)
        return;
    FCreated = false;
    if (FTimer)
        FTimer->SetEnabled(false);
    FTimer.reset();
    // The grid and the model let go of the query before the connection is closed.
    DBGrid1->setModel(nullptr);
    if (FModel)
        FModel->clear();
    FDb.Close();
    forms::StoreMainBounds(this, TProgram::Invite);
}

void TformMain::Refresh(std::optional<qint64> select)
{
    // The selection is captured before setQuery resets the view: either the rowid asked for, or
    // the current one.
    const std::optional<qint64> keep = select ? select : CurrentRow();
    FModel->setQuery(QSqlQuery(kSelectGuests, FDb.Database()));
    // Fetches every row so the search below and rowCount cover the whole table.
    while (FModel->canFetchMore())
        FModel->fetchMore();
    for (int column = 0; column < kGuestTitles.size(); ++column)
        FModel->setHeaderData(column + 1, Qt::Horizontal, kGuestTitles[column]);
    DBGrid1->setColumnHidden(0, true);
    // The first row is the default and a matching rowid wins. After deleting the current guest,
    // the old rowid matches nothing, so row 0 is selected. An empty table leaves no current row.
    int row = FModel->rowCount() > 0 ? 0 : -1;
    for (int r = 0; keep && r < FModel->rowCount(); ++r)
        if (FModel->index(r, 0).data().toLongLong() == *keep)
            row = r;
    if (row >= 0)
        DBGrid1->setCurrentIndex(FView->index(row, 1));
    ShowCount();
    // Called directly so the buttons and the photo follow even when no row is selected and no
    // signal fires.
    tInviteAfterScroll();
}

void TformMain::ShowCount()
{
    // The count comes from its own count(*) query and reads 0 when that fails.
    StatusBar1->SetPanel(kPanelCount, QStringLiteral("Всего:") + QString::number(FDb.Count()));
}

std::optional<qint64> TformMain::CurrentRow() const
{
    // No rows exist before FormCreate has made the model.
    if (!FModel)
        return std::nullopt;
    const QModelIndex current = DBGrid1->currentIndex();
    if (!current.isValid())
        return std::nullopt;
    return FModel->index(current.row(), 0).data().toLongLong();
}

void TformMain::tInviteAfterScroll()
{
    const std::optional<qint64> row = CurrentRow();
    for (QPushButton* b : {btnEdit, btnDelete, btnPrint})
        b->setEnabled(row.has_value());
    // Cleared first, so a guest without a photo, or with bytes that decode to nothing, shows an
    // empty box.
    Image1->clear();
    if (!row)
        return;
    const std::optional<TGuestRecord> record = FDb.Read(*row);
    if (!record || !record->photo)
        return;
    const QImage image = PhotoFromStorage(*record->photo);
    if (!image.isNull())
        Image1->setPixmap(
            QPixmap::fromImage(image.scaled(Image1->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

bool TformMain::RunDetail(TformDetail& dialog)
{
    // A function given through SetRunDetail replaces the modal exec.
    if (FRunDetail)
        return FRunDetail(dialog);
    return dialog.exec() == QDialog::Accepted;
}

void TformMain::btnNewClick()
{
    TformDetail dialog(FOptions.facecut, this);
    dialog.SetOrganizations(FDb.Organizations());
    dialog.SetPeriod(DefaultPeriod(QDate::currentDate()));
    if (!RunDetail(dialog))
        return;
    const std::optional<qint64> row = FDb.Append(dialog.Record());
    if (!row) {
        WriteLog(FDb.LastError());
        ShowMessage(QStringLiteral("Запись не добавлена: ") + FDb.LastError(), TMsgKind::Error);
    }
    // On a failed append, row is empty, so Refresh keeps the previously current guest.
    Refresh(row);
}

void TformMain::btnEditClick()
{
    const std::optional<qint64> row = CurrentRow();
    if (!row)
        return;
    const std::optional<TGuestRecord> record = FDb.Read(*row);
    if (!record)
        return;
    TformDetail dialog(FOptions.facecut, this);
    dialog.SetOrganizations(FDb.Organizations());
    dialog.SetRecord(*record);
    if (!RunDetail(dialog))
        return;
    // PictureChosen decides whether the photo column is written at all. Without a newly loaded
    // picture, the stored photo stays untouched.
    if (!FDb.Update(*row, dialog.Record(), dialog.PictureChosen())) {
        WriteLog(FDb.LastError());
        ShowMessage(QStringLiteral("Запись не изменена: ") + FDb.LastError(), TMsgKind::Error);
    }
    Refresh(row);
}

void TformMain::btnDeleteClick()
{
    const std::optional<qint64> row = CurrentRow();
    if (!row)
        return;
    // No is the default button, so Enter does not delete.
    if (MessageDlg(QStringLiteral("Удалить запись?"), TMsgKind::Confirmation, {TMsgButton::Yes, TMsgButton::No},
                   TMsgButton::No) != TMsgButton::Yes)
        return;
    // A failed delete is only logged, and the grid is refreshed anyway.
    if (!FDb.Delete(*row))
        WriteLog(FDb.LastError());
    Refresh();
}

void TformMain::btnPrintMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers)
{
    if (button != Qt::LeftButton || !CurrentRow())
        return;
    // The designer needs both Ctrl and Alt; any other combination gives the preview.
    const bool design = modifiers.testFlag(Qt::ControlModifier) && modifiers.testFlag(Qt::AltModifier);
    Print(design);
}

void TformMain::Print(bool design)
{
    const std::optional<qint64> row = CurrentRow();
    // The guest is re-read from the database, so the print uses the stored data, photo included.
    const std::optional<TGuestRecord> guest = row ? FDb.Read(*row) : std::nullopt;
    if (!guest)
        return;
    if (design) {
        FPrint->Design(*guest);
        return;
    }
    QString description;
    // The title changes only after a successful preview whose template has a description.
    if (FPrint->Preview(*guest, &description) && !description.isEmpty())
        setWindowTitle(description);
}

bool TformMain::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == DBGrid1 && event->type() == QEvent::KeyRelease &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        btnDeleteClick();
        // The Delete key release is consumed here and not passed on to the grid.
        return true;
    }
    if (watched == btnPrint && event->type() == QEvent::MouseButtonRelease && btnPrint->isEnabled()) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // A release outside the button counts as a cancelled click. The event is still passed on,
        // so the button itself behaves as usual.
        if (btnPrint->rect().contains(mouse->position().toPoint()))
            btnPrintMouseUp(mouse->button(), mouse->modifiers());
    }
    return QWidget::eventFilter(watched, event);
}

void TformMain::Timer1BeforeTimer()
{
    StatusBar1->SetPanel(kPanelClock, forms::StatusClockText(QDateTime::currentDateTime()));
}

} // namespace rudivi::invite
