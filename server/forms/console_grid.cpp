/*
 * Draws the consoles as a grid of fixed-size cells, each painted from that console's record in the
 * panels block, and sends console commands from a context menu. A paint gathers the card lookups
 * once, reads each visible cell's record with a short lock limit and keeps the bytes it drew in
 * FDrawn. RefreshChanged compares fresh reads with FDrawn and repaints only the cells that differ,
 * or everything when the lookups changed. A press selects a cell, a right-button release opens the
 * menu, and a double click shows the console's error and passes its seat to FSelectSeat.
 */
#include "server/forms/console_grid.h"

#include <cstring>

#include "runtime/forms/form_kit.h"
#include "runtime/numbers.h"
#include "runtime/questions.h"
#include "runtime/vocabulary.h"
#include "server/meeting/console_control.h"
#include "server/forms/seat_search.h"
#include "server/meeting/meeting_model.h"

#include <QFontDatabase>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace rudivi::server {

namespace {

// A paint that finds a record held by another program waits this long for it
// and then draws the console as not heard: 144 cells must never hang the window.
constexpr std::chrono::milliseconds kPaintLockLimit {10};
// One pixel follows each cell and keeps the window colour filled first in paintEvent, so a cell 70
// pixels wide takes 71.
constexpr int kGridLine = 1; // the line between two cells

const QString kSymbolFont = QStringLiteral("Webdings");

bool HasSymbolFont()
{
    // The check runs once, at the first call, so a font installed later goes unnoticed.
    static const bool has = QFontDatabase::families().contains(kSymbolFont);
    return has;
}

QFont SymbolFont(int pointSize)
{
    QFont font(kSymbolFont);
    font.setPointSize(pointSize);
    return font;
}

} // namespace

// Built once per paint so that every cell judges cards against the same deputy snapshot and blank
// list.
struct TConsoleGrid::TCardLookups {
    std::shared_ptr<const DeputySnapshot> deputies;
    std::vector<std::int32_t> blankCards;

    TCardKnown Known(std::int32_t card) const
    {
        // The deputy snapshot is checked first, so a card found both there and in the blank list
        // counts as Grid.
        if (deputies && deputies->FindByCard(card))
            return TCardKnown::Grid;
        if (std::find(blankCards.begin(), blankCards.end(), card) != blankCards.end())
            return TCardKnown::BlankOnly;
        return TCardKnown::Unknown;
    }
};

TConsoleGrid::TConsoleGrid(MeetingModel& model, QWidget* parent) : QWidget(parent), FModel(model)
{
    setObjectName(QStringLiteral("gridPanels"));
    // The size is fixed from the scale at construction: cells scaled to 70 by 50 make each column
    // 71 pixels and each row 51.
    setFixedSize(kGridColumns * (CellSize().width() + kGridLine), kGridRows * (CellSize().height() + kGridLine));
    setContextMenuPolicy(Qt::NoContextMenu); // the right button's release opens the menu
    BuildMenu();
}

TConsoleGrid::~TConsoleGrid() = default;

void TConsoleGrid::SetBlock(link::TPanelsBlock* block)
{
    FBlock = block;
    // The control is rebuilt for each new block and dropped for a null one. The block is not owned
    // here and must stay valid while it is set.
    FControl = block ? std::make_unique<ConsoleControl>(block) : nullptr;
    update();
}

int TConsoleGrid::Scaled(int value) const { return forms::ScalePPI(this, value); }

QSize TConsoleGrid::CellSize() const { return {Scaled(kCellWidth), Scaled(kCellHeight)}; }

QRect TConsoleGrid::CellRect(int column, int row) const
{
    const QSize cell = CellSize();
    return {column * (cell.width() + kGridLine), row * (cell.height() + kGridLine), cell.width(), cell.height()};
}

bool TConsoleGrid::CellAt(const QPoint& pos, int& column, int& row) const
{
    const QSize cell = CellSize();
    // Negatives are refused first because integer division rounds toward zero, so x = -5 would
    // otherwise land in column 0.
    if (pos.x() < 0 || pos.y() < 0)
        return false;
    // A point on a grid line counts as the cell before it: with 71-pixel steps, x = 142 gives
    // column 2. The outputs are written even when the point lies past the grid.
    column = pos.x() / (cell.width() + kGridLine);
    row = pos.y() / (cell.height() + kGridLine);
    return column < kGridColumns && row < kGridRows;
}

void TConsoleGrid::SetCurrentCell(int column, int row)
{
    // Clamping keeps the current cell inside the grid whatever the caller passes.
    FColumn = std::clamp(column, 0, kGridColumns - 1);
    FRow = std::clamp(row, 0, kGridRows - 1);
}

// ---- drawing ------------------------------------------------------------------

void TConsoleGrid::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    // The lookups first: the meeting lock is never taken while a record lock is held.
    TCardLookups cards;
    cards.deputies = FModel.Deputies().Current();
    cards.blankCards = FModel.With([](MeetingState& s) { return s.BlankCards; });
    // Kept so that RefreshChanged can tell whether the lookups changed since this paint. The
    // deputies compare by pointer, so a new snapshot with equal content still repaints everything.
    FDrawnDeputies = cards.deputies;
    FDrawnBlankCards = cards.blankCards;
    // Only cells meeting the dirty rectangle are drawn, and only those refresh their FDrawn entry.
    for (int row = 0; row < kGridRows; ++row)
        for (int column = 0; column < kGridColumns; ++column)
            if (event->rect().intersects(CellRect(column, row)))
                gridPanelsDrawCell(painter, column, row, cards);
}

TConsoleGrid::TDrawnState TConsoleGrid::DrawnState(const link::TPanelState& rec)
{
    TDrawnState state;
    // TDrawnState copies only the record's leading bytes, so only those fields decide whether a
    // cell counts as changed.
    static_assert(sizeof(TDrawnState) <= sizeof(link::TPanelState));
    std::memcpy(state.data(), &rec, state.size());
    return state;
}

void TConsoleGrid::RefreshChanged()
{
    // While hidden nothing is read; the paint on showing draws from fresh records.
    if (!isVisible())
        return;
    // The meeting lock is taken here before any record is read, which keeps the lock order
    // paintEvent uses.
    if (FModel.Deputies().Current() != FDrawnDeputies ||
        FModel.With([](MeetingState& s) { return s.BlankCards; }) != FDrawnBlankCards) {
        update();
        return;
    }
    for (int row = 0; row < kGridRows; ++row)
        for (int column = 0; column < kGridColumns; ++column) {
            const int console = CellConsole(column, row);
            // Each read waits at most kPaintLockLimit. A failed read becomes nullopt, which
            // differs from any state drawn before, so that cell repaints as not heard.
            const TPanelSnapshot snapshot = FBlock ? ReadPanel(*FBlock, console, kPaintLockLimit) : TPanelSnapshot {};
            const std::optional<TDrawnState> now =
                snapshot.read ? std::optional(DrawnState(snapshot.state)) : std::nullopt;
            // update only schedules a paint, and FDrawn changes when that paint draws the cell.
            if (now != FDrawn[static_cast<size_t>(console)])
                update(CellRect(column, row));
        }
}

void TConsoleGrid::gridPanelsDrawCell(QPainter& painter, int column, int row, const TCardLookups& cards)
{
    const QRect cell = CellRect(column, row);
    const int console = CellConsole(column, row);
    const TPanelSnapshot snapshot = FBlock ? ReadPanel(*FBlock, console, kPaintLockLimit) : TPanelSnapshot {};
    const link::TPanelState& rec = snapshot.state;
    const auto box = [&](int x1, int y1, int x2, int y2) { return ScaledBox(cell, x1, y1, x2, y2); };
    // FDrawn is set from the same read before drawing, so it holds exactly what this cell shows.
    FDrawn[static_cast<size_t>(console)] = snapshot.read ? std::optional(DrawnState(rec)) : std::nullopt;

    // The helpers change the font, pen, brush and antialiasing, and restore undoes all of that.
    // The clip keeps text inside the cell.
    painter.save();
    painter.setClipRect(cell);
    // A console whose record could not be read shows as not heard, with its number only.
    const QColor background = snapshot.read ? CellBackground(rec) : ColorFromBGR(kSeatNotHeard);
    // Layers go background, vote box, error mark, number, card, then keys and lamp, each drawn
    // over the one before.
    painter.fillRect(cell, background);
    if (snapshot.read) {
        painter.fillRect(box(6, 30, 47, 43), VoteBoxColor(rec.Vote, background));
        if (rec.Error != link::peNone)
            DrawErrorMark(painter, cell, rec.Error);
    }
    painter.setFont(font());
    painter.setPen(Qt::black);
    painter.drawText(box(2, 0, kCellWidth, kCellHeight), Qt::AlignLeft | Qt::AlignTop, QString::number(console));
    if (snapshot.read) {
        DrawCard(painter, cell, rec.Card, cards);
        DrawKeysAndLamp(painter, cell, rec);
    }
    painter.restore();
}

QRect TConsoleGrid::ScaledBox(const QRect& cell, int x1, int y1, int x2, int y2) const
{
    // x2 and y2 are exclusive: at scale 1, box(6, 30, 47, 43) covers (6, 30) to (46, 42), which is
    // 41 by 13 pixels.
    return {cell.topLeft() + QPoint(Scaled(x1), Scaled(y1)), cell.topLeft() + QPoint(Scaled(x2), Scaled(y2)) - QPoint(1, 1)};
}

void TConsoleGrid::DrawErrorMark(QPainter& painter, const QRect& cell, std::uint8_t error)
{
    const QColor mark = ColorFromBGR(kErrorSign);
    if (HasSymbolFont()) {
        painter.setFont(SymbolFont(34));
        painter.setPen(mark);
        painter.drawText(cell, Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("к"));
    } else {
        // Without the symbol font the same warning sign is drawn: a triangle
        // as tall as the glyph, its point at the top of the cell.
        const double half = Scaled(26);
        const double top = cell.top() + Scaled(1);
        const double bottom = cell.top() + Scaled(45);
        const double middle = cell.left() + cell.width() / 2.0;
        QPainterPath triangle;
        triangle.moveTo(middle, top);
        triangle.lineTo(middle + half, bottom);
        triangle.lineTo(middle - half, bottom);
        triangle.closeSubpath();
        // Antialiasing stays off for the rest of this cell, until the restore in
        // gridPanelsDrawCell.
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.fillPath(triangle, mark);
    }
    // Whether the glyph or the triangle was drawn, the text from ErrorSign is written over it, 10
    // scaled units down.
    QFont sign(QStringLiteral("Arial"));
    sign.setPointSize(14);
    painter.setFont(sign);
    painter.setPen(Qt::black);
    painter.drawText(QRect(cell.left(), cell.top() + Scaled(10), cell.width(), cell.height()),
                     Qt::AlignHCenter | Qt::AlignTop, ErrorSign(error));
}

void TConsoleGrid::DrawCard(QPainter& painter, const QRect& cell, std::int32_t card, const TCardLookups& cards)
{
    const auto at = [&](int x, int y) { return cell.topLeft() + QPoint(Scaled(x), Scaled(y)); };
    // -1 is written as it is, left-aligned, with no lookup and no mark.
    if (card == -1) {
        painter.drawText(ScaledBox(cell, 4, 12, kCellWidth, kCellHeight), Qt::AlignLeft | Qt::AlignTop,
                         QStringLiteral("-1"));
        return;
    }
    const TCardKnown known = cards.Known(card);
    QFont text = font();
    // Unknown cards keep the widget's font and get a mark at the left; known ones are drawn bold
    // at 12 scaled pixels.
    if (known == TCardKnown::Unknown) {
        const QColor mark = ColorFromBGR(kErrorSign);
        if (HasSymbolFont()) {
            painter.setFont(SymbolFont(10));
            painter.setPen(mark);
            painter.drawText(ScaledBox(cell, 2, 24, kCellWidth, kCellHeight), Qt::AlignLeft | Qt::AlignTop,
                             QStringLiteral("r"));
        } else {
            // The refusal cross the symbol font's glyph shows.
            painter.setPen(QPen(mark, Scaled(2)));
            painter.drawLine(at(3, 25), at(11, 33));
            painter.drawLine(at(11, 25), at(3, 33));
        }
    } else {
        text.setBold(true);
        text.setPixelSize(Scaled(12));
    }
    painter.setFont(text);
    painter.setPen(CardTextColor(known));
    painter.drawText(QRect(cell.left(), cell.top() + Scaled(12), cell.width(), cell.height()),
                     Qt::AlignHCenter | Qt::AlignTop, CardToStr(card));
}

void TConsoleGrid::DrawKeysAndLamp(QPainter& painter, const QRect& cell, const link::TPanelState& rec)
{
    const auto box = [&](int x1, int y1, int x2, int y2) { return ScaledBox(cell, x1, y1, x2, y2); };
    painter.setPen(Qt::black);
    // Only pressed keys draw a circle, each in its own colour through ColorFromBGR. The lamp
    // square is always drawn, outlined with the black pen.
    const struct {
        std::uint8_t pressed;
        int left;
        std::uint32_t colour;
    } keys[] = {{rec.KeyFor, 6, 0x0000FF00}, {rec.KeyAgainst, 20, 0x000000FF}, {rec.KeyAbstain, 34, 0x0000FFFF}};
    for (const auto& key : keys) {
        if (!key.pressed)
            continue;
        painter.setBrush(ColorFromBGR(key.colour));
        painter.drawEllipse(box(key.left, 30, key.left + 12, 42));
    }
    painter.setBrush(LampColor(rec.Lamp));
    painter.drawRect(box(56, 30, 68, 42));
}

// ---- mouse and menu -------------------------------------------------------------

void TConsoleGrid::mousePressEvent(QMouseEvent* event)
{
    // Any button selects the cell under it, and a press outside the grid keeps the current cell.
    int column = 0, row = 0;
    if (CellAt(event->position().toPoint(), column, row))
        SetCurrentCell(column, row);
}

void TConsoleGrid::mouseReleaseEvent(QMouseEvent* event)
{
    // The menu opens on release, after the press has already selected the cell.
    if (event->button() == Qt::RightButton)
        gridPanelsMouseUp(event->position().toPoint());
}

void TConsoleGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        gridPanelsDblClick();
}

void TConsoleGrid::gridPanelsDblClick()
{
    // A double click follows a press, so the current console is the one clicked.
    const int console = CurrentConsole();
    if (FBlock) {
        // This read uses the default lock limit, so it may wait longer than a paint does.
        const TPanelSnapshot snapshot = ReadPanel(*FBlock, console, link::DefaultLockLimit);
        if (snapshot.read)
            if (const auto box = PanelErrorMessage(console, snapshot.state.Error, snapshot.state.ErrorDetail))
                Questions().Ask(*box);
    }
    // The seat lookup runs under the meeting lock, whether or not a block is set.
    const int seat = FModel.With([&](MeetingState& s) { return SeatByAddress(s.Seats, console + 100); });
    if (FSelectSeat)
        FSelectSeat(seat, console);
}

bool TConsoleGrid::gridPanelsMouseUp(const QPoint& pos, bool openMenu)
{
    int column = 0, row = 0;
    // Outside the grid nothing changes and no menu opens.
    if (!CellAt(pos, column, row))
        return false;
    SetCurrentCell(column, row);
    if (openMenu)
        PopupCommand->popup(mapToGlobal(pos));
    return true;
}

QAction* TConsoleGrid::AddItem(const QString& caption, link::TCommand command, bool forAll)
{
    QAction* item = PopupCommand->addAction(caption);
    // The command is stored in the item's data as an int and read back when the item fires.
    item->setData(static_cast<int>(command));
    // forAll items go to every console through ConsoleControl; the others go only to the current
    // console.
    connect(item, &QAction::triggered, this,
            [this, item, forAll] { forAll ? PanelsCommandClick(item) : PanelCommandClick(item); });
    return item;
}

void TConsoleGrid::BuildMenu()
{
    // The menu is parented to the widget, so it and its items are destroyed with it.
    PopupCommand = new QMenu(this);
    PopupCommand->setObjectName(QStringLiteral("PopupCommand"));
    N6 = AddItem(QStringLiteral("Зажечь зеленый"), link::cmdGreen1, false);
    N7 = AddItem(QStringLiteral("Зажечь желтый"), link::cmdYellow1, false);
    N8 = AddItem(QStringLiteral("Зажечь красный"), link::cmdRed1, false);
    N10 = AddItem(QStringLiteral("Погасить"), link::cmdBlack1, false);
    N23 = AddItem(QStringLiteral("Погасить всем"), link::cmdBlack1, true);
    PopupCommand->addSeparator();
    // The error clears are plain items wired straight to their handlers, with no command in their
    // data.
    N15 = PopupCommand->addAction(QStringLiteral("Сбросить ошибки"));
    connect(N15, &QAction::triggered, this, &TConsoleGrid::N15Click);
    N5 = AddItem(QStringLiteral("Сбросить"), link::cmdReboot, false);
    N33 = AddItem(QStringLiteral("Перечитать карту"), link::cmdReread, false);
    N11 = AddItem(QStringLiteral("Тестовый режим"), link::cmdTestMode, false);
    N12 = AddItem(QStringLiteral("Рабочий режим"), link::cmdWorkMode, false);
    N22 = AddItem(QStringLiteral("Режим голосования"), link::cmdVoteMode, false);
    PopupCommand->addSeparator();
    N20 = PopupCommand->addAction(QStringLiteral("Сбросить ошибки всем"));
    connect(N20, &QAction::triggered, this, &TConsoleGrid::N20Click);
    N34 = AddItem(QStringLiteral("Перечитать карту всем"), link::cmdReread, true);
    N18 = AddItem(QStringLiteral("Тестовый режим всем"), link::cmdTestMode, true);
    N19 = AddItem(QStringLiteral("Рабочий режим всем"), link::cmdWorkMode, true);
    N21 = AddItem(QStringLiteral("Режим голосования всем"), link::cmdVoteMode, true);
}

void TConsoleGrid::PanelCommandClick(QAction* item)
{
    // Without a block nothing is sent, but a repaint is still requested.
    if (FBlock)
        PanelCommand(*FBlock, CurrentConsole(), static_cast<link::TCommand>(item->data().toInt()));
    update();
}

void TConsoleGrid::PanelsCommandClick(QAction* item)
{
    if (FControl)
        FControl->PanelsSetMode(static_cast<link::TCommand>(item->data().toInt()));
    update();
}

void TConsoleGrid::N15Click()
{
    if (FBlock)
        ClearPanelErrors(*FBlock, CurrentConsole());
    update();
}

void TConsoleGrid::N20Click()
{
    // The console list is copied out under the meeting lock, and the errors are cleared after that
    // lock is released.
    if (FBlock)
        for (const int console : FModel.With([](MeetingState& s) { return SeatConsoles(s.Seats); }))
            ClearPanelErrors(*FBlock, console);
    update();
}

} // namespace rudivi::server
