#pragma once
// The deputy grid of the page "Настройки" (`GridDeputate`) with its context
// menu, and the temporary-card list beside it (`listTmpCards`): a card
// dragged from the list onto a deputy's row is given to that deputy, a row
// dragged onto the list gives its temporary card back. A double click shows
// the deputy's photo. The menu and the drags work only on the master.
//
// Every change goes through the hooks; the Server refills the grid and the
// list afterwards (SetRows, SetTmpCards). A hook that throws shows the
// standard error message and leaves the grid as it was.
#include "server/store/deputies.h"
#include "server/forms/deputy_grid_model.h"

#include <QListWidget>
#include <QTableView>

#include <functional>
#include <optional>

class QAction;
class QLabel;
class QMenu;

namespace rudivi::server {

class TPhotoPanel;
class TTmpCardList;

// What the grid and the list call outside themselves; an empty hook does nothing.
struct TDeputyHooks {
    std::function<void()> addDeputy;                     // "Добавить депутата" with the card form
    std::function<void(std::int32_t card)> editDeputy;   // "Изменить" with the card form
    std::function<void(std::int32_t card)> deactivate;   // "Сделать неактивным", after the question
    std::function<void(std::int32_t card)> deleteDeputy; // "Удалить", after the question
    std::function<void(std::int32_t card)> registerEntrance;
    std::function<void(std::int32_t card)> cancelEntrance;
    std::function<void()> refreshDeputies;    // "Обновить список"
    std::function<void()> clearChairEntrance; // "Убрать "На входе зарегистрировалось""
    std::function<void(std::int32_t deputyCard, std::int32_t tmpCard)> giveTmpCard;
    std::function<void(std::int32_t heldCard)> returnTmpCard;
    // The deputy's record in the open list: its photo and its own card.
    std::function<std::optional<TDeputyRecord>(std::int32_t card)> findDeputy;
};

class TDeputyGrid : public QTableView {
public:
    explicit TDeputyGrid(TDeputyHooks& hooks, QWidget* parent = nullptr);

    TDeputyGridModel* Model() const { return FModel; }
    void SetRows(std::vector<TGridRow> rows);
    // The list a card may be dragged from.
    void SetTmpCardList(TTmpCardList* list) { FList = list; }
    void SetPhotoPanel(TPhotoPanel* photo) { FPhoto = photo; }
    void SetMaster(bool master) { FMaster = master; }
    bool Master() const { return FMaster; }

    // The selected row's card and full name; false when no row is selected.
    bool SelectedDeputy(std::int32_t& card, QString& fullName) const;

    // Menu handlers (the questions are asked here, before the hook).
    void EditClick();
    void DeactivateClick();
    void DeleteClick();
    void RegisterEntranceClick();
    void CancelEntranceClick();
    void RefreshClick();
    // The right click at `pos`: selects the row there and opens the menu
    // (false when the Server is not the master).
    bool GridDeputateMouseUp(const QPoint& pos, bool openMenu = true);

    // Drags onto the grid: accepted only from the temporary-card list; the
    // row under the pointer is selected.
    bool GridDeputateDragOver(const QObject* source, const QPoint& pos);
    // The drop of the list's current card onto the row under the pointer.
    void GridDeputateDragDrop(const QObject* source, const QPoint& pos);
    // The double click: the selected deputy's photo, or the panel hidden.
    void GridDeputateDblClick();

    QMenu* PopupDeputate = nullptr;
    QAction *N1 = nullptr, *N2 = nullptr, *N3 = nullptr, *N24 = nullptr, *N25 = nullptr, *N26 = nullptr;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void BuildMenu();
    // Runs a hook on the selected deputy's card after an optional question.
    void OnSelected(const QString& action, const std::function<void(std::int32_t)>& hook, const QString& question = {});

    TDeputyHooks& FHooks;
    TPhotoPanel* FPhoto = nullptr;
    TDeputyGridModel* FModel;
    TTmpCardList* FList = nullptr;
    bool FMaster = true;
    QPoint FPressAt;
};

// The free temporary cards; a row of the grid dropped here gives its card back.
class TTmpCardList : public QListWidget {
public:
    TTmpCardList(TDeputyHooks& hooks, QWidget* parent = nullptr);

    void SetGrid(TDeputyGrid* grid) { FGrid = grid; }
    // The dragged card: the current line, or nothing.
    std::optional<std::int32_t> CurrentCard() const;

    // Drags onto the list: accepted only from the deputy grid.
    bool listTmpCardsDragOver(const QObject* source) const;
    // The drop of the grid's selected row: its temporary card goes back.
    void listTmpCardsDragDrop(const QObject* source);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    TDeputyHooks& FHooks;
    TDeputyGrid* FGrid = nullptr;
    QPoint FPressAt;
};

// Starts a drag of `text` from `source` when the left button moved far enough.
void StartTextDrag(QWidget* source, const QPoint& pressAt, QMouseEvent* event, const QString& text);
// Accepts a drag event's proposed action or ignores the event.
void AcceptDrag(QDropEvent* event, bool accept);

} // namespace rudivi::server
