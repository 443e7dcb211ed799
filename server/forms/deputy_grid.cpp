/*
 * Holds the widget side of the deputy table and the temporary-card list, tied to each other by
 * SetTmpCardList and SetGrid. A menu click, a double click or a drop first reads the grid's
 * selected row, then asks a Yes/Cancel question where needed, then calls a hook inside RunAction.
 * Drags carry the card as text, but neither drop handler reads that text: the grid's drop uses the
 * list's current line, and the list's drop uses the grid's selected row. The grid selects the row
 * under the pointer while a drag hovers over it. Each path checks the master flag first, so on a
 * non-master the menu and drags do nothing.
 */
#include "server/forms/deputy_grid.h"

#include "server/forms/action_refusal.h"

#include "runtime/questions.h"
#include "runtime/vocabulary.h"
#include "server/forms/photo_panel.h"

#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>

namespace rudivi::server {

namespace {

// The questions of the grid: Yes and Cancel, Cancel the default, so that
// Enter changes nothing.
bool AskYesCancel(const QString& text, TMsgKind kind = TMsgKind::Confirmation)
{
    // Cancel is the default button, so pressing Enter on the question cancels the action.
    return MessageDlg(text, kind, {TMsgButton::Yes, TMsgButton::Cancel}, TMsgButton::Cancel) == TMsgButton::Yes;
}

std::optional<std::int32_t> CardOfText(const QString& text)
{
    bool number = false;
    // The text is trimmed before parsing, so " 12 " gives 12; an empty or non-numeric card cell
    // gives nullopt, and the row counts as not selected.
    const std::int32_t card = text.trimmed().toInt(&number);
    return number ? std::optional<std::int32_t>(card) : std::nullopt;
}

} // namespace


void AcceptDrag(QDropEvent* event, bool accept)
{
    if (accept)
        event->acceptProposedAction();
    else
        event->ignore();
}

void StartTextDrag(QWidget* source, const QPoint& pressAt, QMouseEvent* event, const QString& text)
{
    // Only a left-button drag with non-empty text starts here.
    if (!(event->buttons() & Qt::LeftButton) || text.isEmpty())
        return;
    // The pointer must move at least the platform's drag distance, measured as a Manhattan length.
    // With a threshold of 10, a move from (10,10) to (13,12) has length 5 and starts nothing.
    if ((event->position().toPoint() - pressAt).manhattanLength() < QApplication::startDragDistance())
        return;
    auto* drag = new QDrag(source);
    auto* mime = new QMimeData;
    mime->setText(text);
    drag->setMimeData(mime);
    // exec runs until the drop ends. Its result is ignored, because the drop handlers already did
    // the work.
    drag->exec(Qt::MoveAction);
}

// ---- the grid -----------------------------------------------------------------

TDeputyGrid::TDeputyGrid(TDeputyHooks& hooks, QWidget* parent)
    : QTableView(parent), FHooks(hooks), FModel(new TDeputyGridModel(this))
{
    setObjectName(QStringLiteral("GridDeputate"));
    setModel(FModel);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(true);
    // The indicator starts on the full name, the same column SetRows sorts by, so the header
    // matches the row order.
    horizontalHeader()->setSortIndicator(TDeputyGridModel::colFullName, Qt::AscendingOrder);
    // One line per deputy; the full name takes the room the card and the short name leave.
    setWordWrap(false);
    verticalHeader()->hide();
    // Card and short-name columns get fixed widths of 110 and 180; the full-name column stretches
    // into the rest.
    horizontalHeader()->setSectionResizeMode(TDeputyGridModel::colFullName, QHeaderView::Stretch);
    horizontalHeader()->resizeSection(TDeputyGridModel::colCard, 110);
    horizontalHeader()->resizeSection(TDeputyGridModel::colFio, 180);
    setAcceptDrops(true);
    // Drops on a scroll area arrive at the viewport, so it must accept them as well as the view.
    viewport()->setAcceptDrops(true);
    setDropIndicatorShown(false);
    BuildMenu();
}

void TDeputyGrid::BuildMenu()
{
    PopupDeputate = new QMenu(this);
    // Each item is connected to a member handler of this grid; the returned action is kept in N1
    // to N26 so the handlers can use its caption.
    const auto item = [this](const QString& caption, void (TDeputyGrid::*handler)()) {
        QAction* action = PopupDeputate->addAction(caption);
        connect(action, &QAction::triggered, this, handler);
        return action;
    };
    N1 = item(QStringLiteral("Изменить"), &TDeputyGrid::EditClick);
    N2 = item(QStringLiteral("Сделать неактивным"), &TDeputyGrid::DeactivateClick);
    N3 = item(QStringLiteral("Удалить"), &TDeputyGrid::DeleteClick);
    PopupDeputate->addSeparator();
    N24 = item(QStringLiteral("Зарегистрировать на входе"), &TDeputyGrid::RegisterEntranceClick);
    N25 = item(QStringLiteral("Отменить регистрацию"), &TDeputyGrid::CancelEntranceClick);
    PopupDeputate->addSeparator();
    N26 = item(QStringLiteral("Обновить список"), &TDeputyGrid::RefreshClick);
}

void TDeputyGrid::SetRows(std::vector<TGridRow> rows)
{
    FModel->SetRows(std::move(rows));
    // The model has just sorted by full name, so the indicator is set back to that column in case
    // the user had sorted by another.
    horizontalHeader()->setSortIndicator(TDeputyGridModel::colFullName, Qt::AscendingOrder);
}

bool TDeputyGrid::SelectedDeputy(std::int32_t& card, QString& fullName) const
{
    const QModelIndexList rows = selectionModel()->selectedRows();
    if (rows.isEmpty())
        return false;
    // The selected view row is used directly as the model row, because the view shows the model
    // with no proxy in between.
    const TGridRow& row = FModel->Row(rows.first().row());
    const auto number = CardOfText(row.cardText);
    if (!number)
        return false;
    card = *number;
    fullName = row.fullName;
    return true;
}

void TDeputyGrid::OnSelected(const QString& action, const std::function<void(std::int32_t)>& hook,
                             const QString& question)
{
    std::int32_t card = 0;
    QString fullName;
    // Nothing happens without the master flag, without a hook, or when the selected row has no
    // numeric card.
    if (!FMaster || !hook || !SelectedDeputy(card, fullName))
        return;
    if (!question.isEmpty() && !AskYesCancel(question, TMsgKind::Warning))
        return;
    // The menu item's caption is passed to RunAction as the name of the action; `card` is captured
    // by reference, because the hook runs before this method returns.
    RunAction(action, [&] { hook(card); });
}

void TDeputyGrid::EditClick() { OnSelected(N1->text(), FHooks.editDeputy); }

void TDeputyGrid::DeactivateClick()
{
    OnSelected(N2->text(), FHooks.deactivate, QStringLiteral("Вернуть активность можно только через SQL запрос. Продолжить?"));
}

void TDeputyGrid::DeleteClick()
{
    OnSelected(N3->text(), FHooks.deleteDeputy,
               QStringLiteral("Запись будет удалена и в протоколе не будет показываться. Вы уверены?"));
}

void TDeputyGrid::RegisterEntranceClick() { OnSelected(N24->text(), FHooks.registerEntrance); }
void TDeputyGrid::CancelEntranceClick() { OnSelected(N25->text(), FHooks.cancelEntrance); }

void TDeputyGrid::RefreshClick()
{
    // Refresh needs no selected row, only the master flag and the hook.
    if (FMaster && FHooks.refreshDeputies)
        RunAction(N26->text(), FHooks.refreshDeputies);
}

bool TDeputyGrid::GridDeputateMouseUp(const QPoint& pos, bool openMenu)
{
    if (!FMaster)
        return false;
    const QModelIndex index = indexAt(pos);
    // A click on empty space keeps the previous selection, but the menu still opens and acts on
    // that row.
    if (index.isValid())
        selectRow(index.row());
    if (openMenu)
        PopupDeputate->popup(viewport()->mapToGlobal(pos));
    return true;
}

void TDeputyGrid::mousePressEvent(QMouseEvent* event)
{
    // This press point is the origin StartTextDrag measures the drag distance from.
    FPressAt = event->position().toPoint();
    QTableView::mousePressEvent(event);
}

void TDeputyGrid::mouseMoveEvent(QMouseEvent* event)
{
    std::int32_t card = 0;
    QString fullName;
    if (FMaster && (event->buttons() & Qt::LeftButton) && SelectedDeputy(card, fullName)) {
        // The base handler is skipped even when the move is still under the drag distance. This
        // stops a held left button from moving the single selection away from the pressed row.
        StartTextDrag(this, FPressAt, event, CardToStr(card));
        return;
    }
    QTableView::mouseMoveEvent(event);
}

void TDeputyGrid::mouseReleaseEvent(QMouseEvent* event)
{
    // The base handler runs first so that the right click has already updated the selection before
    // the menu acts on it.
    QTableView::mouseReleaseEvent(event);
    if (event->button() == Qt::RightButton)
        GridDeputateMouseUp(event->position().toPoint());
}

void TDeputyGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    QTableView::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton)
        GridDeputateDblClick();
}

bool TDeputyGrid::GridDeputateDragOver(const QObject* source, const QPoint& pos)
{
    // Only the grid's own list is accepted. A drag from another widget or application, whose
    // source is null or different, is refused.
    if (!FMaster || !FList || source != FList)
        return false;
    const QModelIndex index = indexAt(pos);
    // Selecting the row under the pointer shows the user the target and is how the drop later
    // finds the deputy; the method returns true even when the pointer is not over a row.
    if (index.isValid())
        selectRow(index.row());
    return true;
}

void TDeputyGrid::GridDeputateDragDrop(const QObject* source, const QPoint& pos)
{
    // The checks run again here, and the drop also needs a row under the pointer.
    if (!GridDeputateDragOver(source, pos) || !indexAt(pos).isValid() || !FHooks.giveTmpCard)
        return;
    const auto tmpCard = FList->CurrentCard();
    std::int32_t card = 0;
    QString fullName;
    if (!tmpCard || !SelectedDeputy(card, fullName))
        return;
    // tmpCard is set, so the list has a current item; its text is shown in the question as it
    // appears in the list.
    const QString tmpText = FList->currentItem()->text();
    if (!AskYesCancel(fullName + QStringLiteral(" - выдать карту ") + tmpText + QStringLiteral(" ?")))
        return;
    RunAction(QStringLiteral("Выдать карту"), [&] { FHooks.giveTmpCard(card, *tmpCard); });
}

void TDeputyGrid::GridDeputateDblClick()
{
    std::int32_t card = 0;
    QString fullName;
    if (!FPhoto || !FHooks.findDeputy || !SelectedDeputy(card, fullName))
        return;
    std::optional<TDeputyRecord> record;
    if (!RunAction(QStringLiteral("Фото депутата"), [&] { record = FHooks.findDeputy(card); }) || !record)
        return;
    const QImage photo = QImage::fromData(record->photo);
    // An empty or undecodable photo clears the label and hides the panel, so no photo of an
    // earlier deputy stays visible.
    if (record->photo.isEmpty() || photo.isNull()) {
        FPhoto->Image1->clear();
        FPhoto->hide();
        return;
    }
    FPhoto->ShowPhoto(photo);
}

void TDeputyGrid::dragEnterEvent(QDragEnterEvent* event)
{
    AcceptDrag(event, GridDeputateDragOver(event->source(), event->position().toPoint()));
}

void TDeputyGrid::dragMoveEvent(QDragMoveEvent* event)
{
    AcceptDrag(event, GridDeputateDragOver(event->source(), event->position().toPoint()));
}

void TDeputyGrid::dropEvent(QDropEvent* event)
{
    if (!GridDeputateDragOver(event->source(), event->position().toPoint())) {
        event->ignore();
        return;
    }
    // The drop is accepted before the question is asked, so the drag finishes as accepted even
    // when the user then cancels.
    event->acceptProposedAction();
    GridDeputateDragDrop(event->source(), event->position().toPoint());
}

// ---- the temporary-card list ---------------------------------------------------------

TTmpCardList::TTmpCardList(TDeputyHooks& hooks, QWidget* parent) : QListWidget(parent), FHooks(hooks)
{
    setObjectName(QStringLiteral("listTmpCards"));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
}

std::optional<std::int32_t> TTmpCardList::CurrentCard() const
{
    const QListWidgetItem* item = currentItem();
    // With no current line, or with a line that is not a number, there is no card to give.
    return item ? CardOfText(item->text()) : std::nullopt;
}

bool TTmpCardList::listTmpCardsDragOver(const QObject* source) const
{
    // The list takes drops only from its grid and only on the master.
    return FGrid && FGrid->Master() && source == FGrid;
}

void TTmpCardList::listTmpCardsDragDrop(const QObject* source)
{
    std::int32_t card = 0;
    QString fullName;
    if (!listTmpCardsDragOver(source) || !FHooks.findDeputy || !FHooks.returnTmpCard ||
        !FGrid->SelectedDeputy(card, fullName))
        return;
    std::optional<TDeputyRecord> record;
    // The deputy is looked up first; a failed lookup or a missing record ends the drop with no
    // question.
    if (!RunAction(QStringLiteral("Вернуть карту"), [&] { record = FHooks.findDeputy(card); }) || !record ||
        !record->privateCard)
        return; // a deputy without a temporary card: no question
    if (!AskYesCancel(fullName + QStringLiteral(" - вернуть карту ?")))
        return;
    RunAction(QStringLiteral("Вернуть карту"), [&] { FHooks.returnTmpCard(card); });
}

void TTmpCardList::mousePressEvent(QMouseEvent* event)
{
    FPressAt = event->position().toPoint();
    QListWidget::mousePressEvent(event);
}

void TTmpCardList::mouseMoveEvent(QMouseEvent* event)
{
    const QListWidgetItem* item = currentItem();
    // Dragging starts only on the master and only with a current line; otherwise the list handles
    // the move itself.
    if (FGrid && FGrid->Master() && item && (event->buttons() & Qt::LeftButton)) {
        StartTextDrag(this, FPressAt, event, item->text());
        return;
    }
    QListWidget::mouseMoveEvent(event);
}

void TTmpCardList::dragEnterEvent(QDragEnterEvent* event) { AcceptDrag(event, listTmpCardsDragOver(event->source())); }

void TTmpCardList::dragMoveEvent(QDragMoveEvent* event) { AcceptDrag(event, listTmpCardsDragOver(event->source())); }

void TTmpCardList::dropEvent(QDropEvent* event)
{
    if (!listTmpCardsDragOver(event->source())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    listTmpCardsDragDrop(event->source());
}

} // namespace rudivi::server
