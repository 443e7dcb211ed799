#pragma once
// The console grid of the page "Пульты" (`gridPanels`): 12 x 12 cells, cell
// (column c, row r) showing console 12r + c from the console block: its mode,
// vote, keys, lamp, card and error. A double click tells the console's error
// and selects its seat; the right button opens the command menu
// `PopupCommand`, whose items write a command for this console or for all.
#include "link/panels.h"
#include "server/forms/console_grid_logic.h"

#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <vector>
#include <memory>
#include <vector>

class QAction;
class QMenu;

namespace rudivi::server {

class ConsoleControl;
class MeetingModel;
class DeputySnapshot;

class TConsoleGrid : public QWidget {
public:
    // Called with the seat a double click selected (-1 none) and its console.
    using TSelectSeat = std::function<void(int seat, int console)>;

    explicit TConsoleGrid(MeetingModel& model, QWidget* parent = nullptr);
    ~TConsoleGrid() override;

    // The console block; null (none) draws every console as not heard and
    // makes the commands do nothing.
    void SetBlock(link::TPanelsBlock* block);
    // Repaints the cells whose drawn state (card, keys, vote, mode, lamp,
    // liveness, error) changed since they were drawn, or all of them when
    // the deputies' cards changed: the 1-second refresh.
    void RefreshChanged();
    void SetOnSelectSeat(TSelectSeat select) { FSelectSeat = std::move(select); }

    // Pixels at 96 dots per inch on this screen.
    int Scaled(int value) const;
    QSize CellSize() const;
    QRect CellRect(int column, int row) const;
    // The cell under a point: false outside the grid.
    bool CellAt(const QPoint& pos, int& column, int& row) const;

    void SetCurrentCell(int column, int row);
    int CurrentConsole() const { return CellConsole(FColumn, FRow); }

    // Handlers.
    void gridPanelsDblClick();
    // Makes the cell under `pos` current and opens the command menu there
    // (false when `pos` is outside the grid).
    bool gridPanelsMouseUp(const QPoint& pos, bool openMenu = true);
    void PanelCommandClick(QAction* item);  // an item for this console
    void PanelsCommandClick(QAction* item); // an item for all consoles
    void N15Click();                        // "Сбросить ошибки"
    void N20Click();                        // "Сбросить ошибки всем"

    QMenu* PopupCommand = nullptr;
    QAction *N6 = nullptr, *N7 = nullptr, *N8 = nullptr, *N10 = nullptr, *N23 = nullptr, *N15 = nullptr,
            *N5 = nullptr, *N33 = nullptr, *N11 = nullptr, *N12 = nullptr, *N22 = nullptr, *N20 = nullptr,
            *N34 = nullptr, *N18 = nullptr, *N19 = nullptr, *N21 = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    // What the card colours are judged by, taken once per paint.
    struct TCardLookups;

    void gridPanelsDrawCell(QPainter& painter, int column, int row, const TCardLookups& cards);
    void DrawErrorMark(QPainter& painter, const QRect& cell, std::uint8_t error);
    void DrawCard(QPainter& painter, const QRect& cell, std::int32_t card, const TCardLookups& cards);
    void DrawKeysAndLamp(QPainter& painter, const QRect& cell, const link::TPanelState& rec);
    // The rectangle from (x1, y1) to before (x2, y2), offsets at 96 dots per inch from the cell's corner.
    QRect ScaledBox(const QRect& cell, int x1, int y1, int x2, int y2) const;
    void BuildMenu();
    QAction* AddItem(const QString& caption, link::TCommand command, bool forAll);

    // The part of a record that a cell draws: bytes 0 to 19, Card to ErrorDetail.
    using TDrawnState = std::array<std::uint8_t, 20>;
    static TDrawnState DrawnState(const link::TPanelState& rec);

    MeetingModel& FModel;
    link::TPanelsBlock* FBlock = nullptr;
    std::array<std::optional<TDrawnState>, kGridColumns * kGridRows> FDrawn; // nullopt: drawn without a record
    std::shared_ptr<const DeputySnapshot> FDrawnDeputies;
    std::vector<std::int32_t> FDrawnBlankCards;
    std::unique_ptr<ConsoleControl> FControl; // the commands for all consoles
    TSelectSeat FSelectSeat;
    int FColumn = 0;
    int FRow = 0;
};

} // namespace rudivi::server
