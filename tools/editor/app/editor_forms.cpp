/*
 * Builds the editor's windows and passes user actions to the TPlanEditor that the main window
 * owns. TformMain creates the editor, a scroll area holding a TPaintBox that draws through that
 * same editor, the seat dialog, and a pop-up menu whose actions also carry the window's shortcuts.
 * Mouse events on the paint box go to the editor's Press, Drag and Release, and the box repaints
 * from the regions they return. Double clicks and refused seats come back to the main window as
 * signals. Both dialogs derive from TDragDialog and are read only after exec returns Accepted.
 */
#include "tools/editor/app/editor_forms.h"

#include "runtime/forms/application.h"
#include "runtime/questions.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QToolTip>
#include <QVBoxLayout>

namespace rudivi::editor {

namespace {

// The two cursors of the drawing area: a pen for editing, a cross with a
// small seat for adding seats.
QCursor EditCursor()
{
    // The pen is drawn on a transparent 32x32 pixmap; the hot spot (1,1) is its black tip, so a
    // click lands where the tip points.
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::yellow);
    p.drawPolygon(QPolygon({QPoint(1, 1), QPoint(6, 3), QPoint(22, 19), QPoint(19, 22), QPoint(3, 6)}));
    p.setBrush(Qt::black);
    p.drawPolygon(QPolygon({QPoint(1, 1), QPoint(4, 2), QPoint(2, 4)}));
    return QCursor(pixmap, 1, 1);
}

QCursor SeatCursor()
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setPen(QPen(Qt::black, 1));
    p.drawLine(15, 0, 15, 31);
    p.drawLine(0, 15, 31, 15);
    p.setPen(QPen(Qt::blue, 2));
    p.drawRect(19, 19, 11, 8);
    // The hot spot (15,15) is where the two lines cross, so a new seat goes under the cross and
    // not under the small blue seat beside it.
    return QCursor(pixmap, 15, 15);
}

// A button that closes dialog with accept when accept is true and with reject otherwise, so exec
// returns Accepted or Rejected.
QPushButton* DialogButton(const QString& text, QDialog* dialog, bool accept)
{
    auto* button = new QPushButton(text, dialog);
    QObject::connect(button, &QPushButton::clicked, dialog, accept ? &QDialog::accept : &QDialog::reject);
    return button;
}

} // namespace

TPaintBox::TPaintBox(TPlanEditor& editor, QWidget* parent) : QWidget(parent), FEditor(editor)
{
    // Tracking delivers moves without a pressed button, which the view-mode hints in
    // mouseMoveEvent need.
    setMouseTracking(true);
    // Every paint fills its whole rectangle from FShown, so Qt need not clear the background
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TPaintBox::Repaint() { Invalidate(rect()); }

void TPaintBox::Invalidate(const QRegion& region)
{
    // A stale region is drawn afresh by the next paint even where ShowAtOnce has also queued it.
    FStale += region;
    update(region);
}

void TPaintBox::ShowAtOnce(const QRect& rect)
{
    // Only queues rect for the screen; paintEvent copies it from FShown without asking the editor
    // to draw it.
    FShownOnly += rect;
    update(rect);
}

void TPaintBox::paintEvent(QPaintEvent* event)
{
    // Everything requested is drawn afresh except what only waits to be shown, and stale wins over
    // shown-only. While dragging, the region is the corner squares plus the dragged seat's rect,
    // so only the corner squares (and anything the system asked for) end up in fresh.
    QRegion fresh = event->region().subtracted(FShownOnly.subtracted(FStale));
    // A new or resized area has no valid picture yet, so all of it is drawn afresh.
    if (FShown.size() != size()) {
        FShown = QImage(size(), QImage::Format_RGB32);
        fresh = rect();
    }
    if (!fresh.isEmpty()) {
        // The picture is scaled only where the area is drawn afresh.
        if (FPlan.size() != size())
            FPlan = QImage(size(), QImage::Format_RGB32);
        // The editor draws the bounding rectangle into FPlan, but the clip below copies only the
        // fresh region into FShown, so shown-only parts keep what DrawDragged put there.
        FEditor.Paint(FPlan, fresh.boundingRect());
        QPainter shown(&FShown);
        shown.setClipRegion(fresh);
        shown.drawImage(0, 0, FPlan);
    }
    // Everything this paint covered is now up to date; left in FStale or FShownOnly, it would be
    // redrawn or recopied on every later paint.
    FStale -= event->region();
    FShownOnly -= event->region();
    QPainter painter(this);
    // The screen gets FShown, the one picture holding both the fresh drawing and the dragged seat.
    painter.drawImage(event->rect(), FShown, event->rect());
}

void TPaintBox::mousePressEvent(QMouseEvent* event)
{
    // Only the left button edits; other buttons get the default handling.
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    bool refused = false;
    // Press reports through refused whether a new seat was declined; a true result makes the whole
    // area repaint.
    if (FEditor.Press(event->position().toPoint(), &refused))
        Repaint();
    // The main window turns SeatRefused into the too-many-seats warning.
    if (refused)
        emit SeatRefused();
}

void TPaintBox::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    // buttons() holds the buttons down during the move (button() is none for moves), so this is a
    // drag with the left button held.
    if (event->buttons() & Qt::LeftButton) {
        const QRegion corners = FEditor.Drag(point);
        // When Drag returns an empty region there is nothing to redraw.
        if (corners.isEmpty())
            return;
        Invalidate(corners);
        // DrawDragged draws onto FShown, so it runs only while FShown matches the area; otherwise
        // the next paint recreates FShown and draws everything afresh anyway.
        if (FShown.size() == size())
            ShowAtOnce(FEditor.DrawDragged(FShown));
        return;
    }
    // Hints belong to view mode; in edit or seat-adding mode a plain move does nothing.
    if (FEditor.Mode() != TMode::View)
        return;
    if (const auto hint = FEditor.HintAt(point))
        forms::ShowHint(event->globalPosition().toPoint(), *hint, this);
    else
        QToolTip::hideText();
}

void TPaintBox::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    // The whole area is drawn afresh after Release, which clears the outlines ShowAtOnce left
    // during the drag.
    FEditor.Release();
    Repaint();
}

void TPaintBox::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The seat dialog opens only with a seat selected; OpenParams checks this again.
    if (event->button() == Qt::LeftButton && FEditor.SelectedSeat >= 0)
        emit DoubleClicked();
}

TDragDialog::TDragDialog(QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Dialog), FTop(new QWidget(this))
{
    // The filled top panel stands in for the title bar that FramelessWindowHint removes.
    FTop->setAutoFillBackground(true);
    FTop->setBackgroundRole(QPalette::Highlight);
    FTop->setMinimumHeight(22);
    // The filter sees the panel's mouse events before the panel does.
    FTop->installEventFilter(this);
}

bool TDragDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == FTop) {
        if (event->type() == QEvent::MouseButtonPress) {
            // FGrab is the cursor's offset from the window's corner; for example, a press at
            // global (500,300) with the dialog at (400,250) gives (100,50).
            FGrab = static_cast<QMouseEvent*>(event)->globalPosition().toPoint() - pos();
            return true;
        }
        if (event->type() == QEvent::MouseMove) {
            // Keeping that offset makes the dialog follow the cursor. The panel has no mouse
            // tracking, so moves arrive only while a button is held.
            move(static_cast<QMouseEvent*>(event)->globalPosition().toPoint() - FGrab);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

TformParam::TformParam(QWidget* parent) : TDragDialog(parent)
{
    // Title label in the top panel; Fill sets it to the seat number.
    Label3 = new QLabel(TopPanel());
    Label3->setForegroundRole(QPalette::HighlightedText);
    (new QHBoxLayout(TopPanel()))->addWidget(Label3);
    Edit1 = new QLineEdit(this);
    Edit1->setMaxLength(40);
    CheckBox1 = new QCheckBox(u"Особое место"_qs, this);
    SpinEdit4 = new QSpinBox(this);
    SpinEdit4->setRange(1, 1024);
    Edit2 = new QLineEdit(this);
    Edit2->setMaxLength(40);
    // The generate action is reached from Edit2's context menu and, being added to the dialog too,
    // by Ctrl+F anywhere in the dialog.
    Edit2->setContextMenuPolicy(Qt::ActionsContextMenu);
    GenerateAction = new QAction(u"Сгенерировать IP адрес"_qs, this);
    GenerateAction->setShortcut(QKeySequence(u"Ctrl+F"_qs));
    GenerateAction->setShortcutContext(Qt::WindowShortcut);
    Edit2->addAction(GenerateAction);
    addAction(GenerateAction);

    auto* fields = new QFormLayout;
    fields->addRow(u"Комментарии"_qs, Edit1);
    fields->addRow(QString(), CheckBox1);
    fields->addRow(u"№ микрофона"_qs, SpinEdit4);
    fields->addRow(u"IP адрес"_qs, Edit2);
    auto* buttons = new QHBoxLayout;
    auto* ok = DialogButton(u"Готово"_qs, this, true);
    ok->setDefault(true);
    buttons->addWidget(ok);
    buttons->addWidget(DialogButton(u"Отмена"_qs, this, false));
    auto* layout = new QVBoxLayout(this);
    // No top or side margins, so the top panel spans the full width like a title bar.
    layout->setContentsMargins(0, 0, 0, 6);
    layout->addWidget(TopPanel());
    layout->addLayout(fields);
    layout->addLayout(buttons);
}

void TformParam::Fill(int seat, const TSeatParams& params)
{
    // FSeat is kept for GenerateAddress, which appends it to the subnet prefix.
    FSeat = seat;
    Label3->setText(u"Место "_qs + QString::number(seat));
    Edit1->setText(params.Rem);
    CheckBox1->setChecked(params.Special);
    SpinEdit4->setValue(params.Mic);
    Edit2->setText(params.IP);
}

TSeatParams TformParam::Values() const
{
    // Braced in the same order Fill reads them: Rem, Special, Mic, IP.
    return {Edit1->text(), CheckBox1->isChecked(), SpinEdit4->value(), Edit2->text()};
}

void TformParam::GenerateAddress(QString& prefix)
{
    // A filled address is replaced only on an explicit Yes; No or closing the question keeps it.
    if (!Edit2->text().isEmpty() &&
        MessageDlg(u"Поменять адрес?"_qs, TMsgKind::Confirmation, {TMsgButton::Yes, TMsgButton::No}) !=
            TMsgButton::Yes)
        return;
    const QString defaultPrefix = u"192.168.10."_qs;
    // The prefix is asked only while it is empty, and a cancelled question gives the default, so
    // seat 7 gets 192.168.10.7. The answer is written into prefix, so a caller that keeps the
    // string is asked once; an empty answer leaves it empty and the next call asks again.
    if (prefix.isEmpty())
        prefix = Questions().Input({u"Подсеть"_qs, u"Подсеть"_qs, defaultPrefix}).value_or(defaultPrefix);
    Edit2->setText(prefix + QString::number(FSeat));
}

TformCommonParam::TformCommonParam(int rostrum, int chairman, QWidget* parent) : TDragDialog(parent)
{
    auto* title = new QLabel(u"Параметры зала"_qs, TopPanel());
    title->setForegroundRole(QPalette::HighlightedText);
    (new QHBoxLayout(TopPanel()))->addWidget(title);
    // Seat indexes of the table, as the plan text holds them; -1 is no seat
    // (kept as it is unless the user picks one).
    SpinEdit1 = new QSpinBox(this);
    // The range is set before the value because QSpinBox's default 0..99 would clamp a value such
    // as 199 or -1.
    SpinEdit1->setRange(-1, kMaxSeats - 1);
    SpinEdit1->setValue(rostrum);
    SpinEdit2 = new QSpinBox(this);
    SpinEdit2->setRange(-1, kMaxSeats - 1);
    SpinEdit2->setValue(chairman);
    auto* fields = new QFormLayout;
    fields->addRow(u"Трибуна"_qs, SpinEdit1);
    fields->addRow(u"Председатель"_qs, SpinEdit2);
    auto* buttons = new QHBoxLayout;
    auto* ok = DialogButton(u"Готово"_qs, this, true);
    ok->setDefault(true);
    buttons->addWidget(ok);
    buttons->addWidget(DialogButton(u"Отмена"_qs, this, false));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 6);
    layout->addWidget(TopPanel());
    layout->addLayout(fields);
    layout->addLayout(buttons);
}

// The paint box keeps a reference to FEditor, which is declared before it and so is built first.
TformMain::TformMain(const QString& programDir, QWidget* parent)
    : QMainWindow(parent), FEditor(programDir), FScroll(new QScrollArea(this)),
      FPaintBox(new TPaintBox(FEditor, FScroll)), FParam(new TformParam(this)), FMenu(new QMenu(this))
{
    setWindowTitle(u"Редактор плана"_qs);
    FScroll->setWidget(FPaintBox);
    FScroll->setWidgetResizable(false);
    setCentralWidget(FScroll);
    // Each load failure is shown as an error, but the window still opens.
    const QStringList failures = FEditor.Load();
    for (const QString& failure : failures)
        ShowMessage(failure, TMsgKind::Error);
    ResizePaintBox();
    // BuildMenu must run before UpdateCursor, which sets FEditorItem's check.
    BuildMenu();
    UpdateCursor();
    connect(FPaintBox, &TPaintBox::DoubleClicked, this, &TformMain::OpenParams);
    connect(FPaintBox, &TPaintBox::SeatRefused, this, [] { ShowMessage(QString(kTooManySeats), TMsgKind::Warning); });
    // The custom policy turns a right click into customContextMenuRequested, and the menu pops up
    // at the click in global coordinates.
    FPaintBox->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(FPaintBox, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { FMenu->popup(FPaintBox->mapToGlobal(p)); });
    resize(1024, 768);
}

QAction* TformMain::Item(const QString& text) const
{
    // Returns the first action with exactly this text, or nullptr.
    for (QAction* action : FMenu->actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

void TformMain::BuildMenu()
{
    auto add = [this](const QString& text, const QString& shortcut, auto slot) {
        QAction* action = FMenu->addAction(text);
        if (!shortcut.isEmpty())
            action->setShortcut(QKeySequence(shortcut));
        // Added to the window as well, the action's shortcut works while the menu is closed.
        addAction(action);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    // ToggleEditor switches the mode, and UpdateCursor then mirrors it into the check.
    FEditorItem = add(u"Редактор"_qs, u"F5"_qs, [this] {
        FEditor.ToggleEditor();
        UpdateCursor();
    });
    FEditorItem->setCheckable(true);
    add(u"Добавить место"_qs, u"Ins"_qs, [this] {
        FEditor.EnterAddSeat();
        UpdateCursor();
    });
    add(u"Удалить место"_qs, u"Del"_qs, [this] {
        FEditor.DeleteSelected();
        UpdateCursor();
    });
    // Qt flips a checkable action before triggered, so isChecked is already the new state:
    // checking gives scale 2 and unchecking gives 1.
    FDoubleItem = add(u"Увеличить в 2 раза"_qs, QString(), [this] { SetScale(FDoubleItem->isChecked() ? 2.0 : 1.0); });
    FDoubleItem->setCheckable(true);
    add(u"Раздать IP"_qs, QString(), [this] { AssignAddresses(); });
    add(u"Параметры зала"_qs, QString(), [this] { HallParams(); });
    add(u"Сохранить план"_qs, u"Ctrl+S"_qs, [this] { SavePlan(); });
    add(u"Выход"_qs, u"Alt+F4"_qs, [this] { close(); });
}

void TformMain::UpdateCursor()
{
    FEditorItem->setChecked(FEditor.Mode() == TMode::Edit);
    switch (FEditor.Mode()) {
    case TMode::View: FPaintBox->unsetCursor(); break;
    case TMode::Edit: FPaintBox->setCursor(EditCursor()); break;
    case TMode::AddSeat: FPaintBox->setCursor(SeatCursor()); break;
    }
    FPaintBox->Repaint();
}

void TformMain::ResizePaintBox()
{
    // The area takes the editor's size for the current scale; the scroll area scrolls it because
    // it is not resized to fit.
    FPaintBox->resize(FEditor.PaintSize());
    FPaintBox->Repaint();
}

void TformMain::SetScale(double scale)
{
    FEditor.SetScale(scale);
    ResizePaintBox();
}

void TformMain::keyPressEvent(QKeyEvent* event)
{
    static const double scales[] = {1.0, 1.25, 1.5, 1.75};
    const int key = event->key();
    // The index is key - Key_1, so 1 gives 1.0, 3 gives 1.5 and 4 gives 1.75. FDoubleItem's check
    // is left as it is, and Ctrl+digit goes to the default handling.
    if (key >= Qt::Key_1 && key <= Qt::Key_4 && !(event->modifiers() & Qt::ControlModifier))
        SetScale(scales[key - Qt::Key_1]);
    else if (key == Qt::Key_Escape)
        FPaintBox->Repaint();
    else
        QMainWindow::keyPressEvent(event);
}

void TformMain::OpenParams()
{
    const int seat = FEditor.SelectedSeat;
    if (seat < 0)
        return;
    FParam->Fill(seat, FEditor.Params(seat));
    // Drops the connection from the previous opening; without this, each opening would add one
    // more and a single trigger would generate the address several times.
    disconnect(FParam->GenerateAction, nullptr, this, nullptr);
    // The prefix lives in the editor, so it is asked once across all seats.
    connect(FParam->GenerateAction, &QAction::triggered, this, [this] { FParam->GenerateAddress(FEditor.SubnetPrefix); });
    // exec is modal; only Accepted writes the values back, and the repaint shows any change.
    if (FParam->exec() == QDialog::Accepted)
        FEditor.ApplyParams(seat, FParam->Values());
    FPaintBox->Repaint();
}

void TformMain::HallParams()
{
    const THallPlan& plan = FEditor.Plan();
    TformCommonParam form(plan.Rostrum, plan.Chairman, this);
    // Both spin values are applied together, including -1 for no seat.
    if (form.exec() == QDialog::Accepted)
        FEditor.ApplyHallParams(form.SpinEdit1->value(), form.SpinEdit2->value());
}

void TformMain::AssignAddresses()
{
    const QString defaultStart = u"192.168.1.100"_qs;
    // A cancelled question falls back to the default start, and the addresses are assigned from
    // it.
    const QString start =
        Questions().Input({u"Раздать IP"_qs, u"Начальный IP"_qs, defaultStart}).value_or(defaultStart);
    QString error;
    // On failure the editor fills error with the reason shown here.
    if (!FEditor.AssignAddresses(start, &error))
        ShowMessage(error, TMsgKind::Error);
    FPaintBox->Repaint();
}

bool TformMain::SavePlan()
{
    // Save returns a reason only on failure; an empty result means saved.
    if (const auto failure = FEditor.Save()) {
        ShowMessage(u"План не сохранен: "_qs + *failure, TMsgKind::Error);
        return false;
    }
    return true;
}

void TformMain::closeEvent(QCloseEvent* event)
{
    // An unchanged plan closes without a question.
    if (!FEditor.PlanChanged)
        return event->accept();
    const TMsgButton answer = MessageDlg(QString(kPlanChangedQuestion), TMsgKind::Confirmation,
                                         {TMsgButton::Yes, TMsgButton::No, TMsgButton::Cancel});
    // No closes without saving, and Yes closes only if the save succeeds. Cancel, or a failed save
    // whose reason SavePlan has already shown, keeps the window open.
    if (answer == TMsgButton::No || (answer == TMsgButton::Yes && SavePlan()))
        event->accept();
    else
        event->ignore();
}

} // namespace rudivi::editor
