/*
 * Implements main-form handlers shared by several programs: closing and dragging a borderless
 * window from its status bar, the about text and version placement, list item heights and hover
 * hints, a modal show, pixel-density scaling, large-object field texts and grid-based printing.
 * TListHoverHint is parented to its list and keeps the row whose hint is current between mouse
 * moves. TCloseWatch lives only as long as ShowModally's nested loop. TStatusBarCloseOrDrag
 * carries press and follow state across the events its owner passes to Event.
 */
#include "runtime/forms/form_kit.h"

#include "runtime/forms/application.h"
#include "runtime/datetime_format.h"
#include "runtime/numbers.h"
#include "runtime/questions.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QFontMetrics>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QWidget>
#include <QWindow>

#include <exception>
#include <cmath>
#include <limits>

namespace rudivi::forms {

namespace {

// The hover hint of one list: the row whose hint shows (the list's Tag).
class TListHoverHint : public QObject {
public:
    explicit TListHoverHint(QListWidget* list) : QObject(list), FList(list) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Mouse moves still go on to the viewport; every ToolTip event is swallowed so that only
        // the hint MouseMove shows ever appears.
        if (event->type() == QEvent::MouseMove)
            MouseMove(static_cast<QMouseEvent*>(event));
        else if (event->type() == QEvent::ToolTip)
            return true; // the hint is ours alone
        return QObject::eventFilter(watched, event);
    }

private:
    void MouseMove(const QMouseEvent* event)
    {
        const QPoint at = event->position().toPoint();
        QListWidgetItem* item = FList->itemAt(at);
        // A point over no item's rectangle hides the hint and forgets the row, so the next item
        // reached counts as a change.
        if (!item || !FList->visualItemRect(item).contains(at)) {
            QToolTip::hideText();
            FTag = -1;
            return;
        }
        const int row = FList->row(item);
        // The old hint is hidden only when the row changes; moves within one row show the same
        // text again at the new point.
        if (row != FTag)
            QToolTip::hideText();
        FTag = row;
        // A list's own hint text, or its line.
        const QVariant hint = item->data(Qt::ToolTipRole);
        // With no tool-tip data set, the item's own line is used; tool-tip data set to an empty
        // string stays empty.
        const QString text = hint.isValid() ? hint.toString() : item->text();
        ShowHint(FList->viewport()->mapToGlobal(at), text, FList->viewport());
    }

    QListWidget* FList;
    int FTag = -1;
};

int AlignmentOf(int horz, int vert)
{
    // The codes of TPrintCellText: 1 is right or bottom, 2 is centre, any other value left or top;
    // for example (2, 1) gives AlignHCenter | AlignBottom.
    const int h = horz == 1 ? Qt::AlignRight : horz == 2 ? Qt::AlignHCenter : Qt::AlignLeft;
    const int v = vert == 1 ? Qt::AlignBottom : vert == 2 ? Qt::AlignVCenter : Qt::AlignTop;
    return h | v;
}

} // namespace


void AskToClose(QWidget* form)
{
    if (ConfirmYesCancel(QStringLiteral("Завершить работу?")))
        form->close();
}

void DragWindow(QWidget* form)
{
    if (QWindow* window = form->window()->windowHandle())
        window->startSystemMove();
}

bool TStatusBarCloseOrDrag::Event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonDblClick:
        // A double click drops any press or follow, so a later move does not drag the window.
        FPressed = FFollowing = false;
        AskToClose(FForm);
        return true;
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // Only the left button is taken; other presses go on to the status bar.
        if (mouse->button() != Qt::LeftButton)
            return false;
        FPressed = true;
        FFollowing = false;
        FPressedAt = mouse->globalPosition().toPoint();
        FWindowAt = FForm->window()->pos();
        return true;
    }
    case QEvent::MouseMove: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (!FPressed || !(mouse->buttons() & Qt::LeftButton)) {
            FPressed = FFollowing = false;
            return false;
        }
        // Press at (100,100) and move to (103,102): Manhattan length 5, so with a drag distance of
        // 10 nothing moves yet and the event is still taken.
        const QPoint moved = mouse->globalPosition().toPoint() - FPressedAt;
        if (FFollowing) {
            FForm->window()->move(FWindowAt + moved);
        } else if (moved.manhattanLength() >= QApplication::startDragDistance()) {
            // The window manager moves the window from here on, and the
            // button's release ends its move.
            QWindow* window = FForm->window()->windowHandle();
            // Once the window manager has the move, FPressed is cleared, so the remaining moves of
            // this press reset the state and are passed on.
            if (window && window->startSystemMove()) {
                FPressed = false;
            } else {
                // Without a window manager move, each later move places the window at its press
                // position plus the offset.
                FFollowing = true;
                FForm->window()->move(FWindowAt + moved);
            }
        }
        return true;
    }
    case QEvent::MouseButtonRelease:
        // A release that ends no press of ours is passed on.
        if (!FPressed || static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
            return false;
        FPressed = FFollowing = false;
        return true;
    default:
        return false;
    }
}

QString AboutText(TProgram program)
{
    return QStringLiteral("Rudivi - ") + QLatin1String(ProgramInfo(program).name) + QLatin1Char('\n')
           + QLatin1Char('V') + GetProgramVersion() + QLatin1Char('\n');
}

void ShowAbout(TProgram program) { ShowMessage(AboutText(program), TMsgKind::Information); }

int ListItemHeight(const QFont& font, int listWidth, const QString& item)
{
    // For "Name\tDetail" only "\tName" is measured.
    const QString text = QLatin1Char('\t') + item.section(QLatin1Char('\t'), 0, 0);
    // The height has no practical limit, so only the width bounds the wrapping; a list narrower
    // than 25 pixels still gets a width of 1.
    const QRect room(0, 0, std::max(listWidth - 24, 1), std::numeric_limits<int>::max() / 2);
    const QRect measured = QFontMetrics(font).boundingRect(room, Qt::TextWordWrap | Qt::TextExpandTabs, text);
    return measured.height() + 8;
}

void InstallListHoverHint(QListWidget* list)
{
    // Both the list and its viewport track the mouse, so moves arrive without a button held; the
    // filter sits on the viewport, whose coordinates itemAt expects.
    list->setMouseTracking(true);
    list->viewport()->setMouseTracking(true);
    list->viewport()->installEventFilter(new TListHoverHint(list));
}

namespace {

class TCloseWatch : public QObject {
public:
    explicit TCloseWatch(QEventLoop& loop) : FLoop(loop) {}
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Hide ends the loop as well as Close, so a window hidden without closing still releases
        // the caller.
        if (event->type() == QEvent::Close || event->type() == QEvent::Hide)
            FLoop.quit();
        return false;
    }

private:
    QEventLoop& FLoop;
};

} // namespace

void ShowModally(QWidget& window)
{
    QEventLoop loop;
    TCloseWatch watch(loop);
    window.installEventFilter(&watch);
    window.setWindowModality(Qt::ApplicationModal);
    window.show();
    // A window not visible after show would send no Close or Hide, so the loop is entered only
    // when it is visible.
    if (window.isVisible())
        loop.exec();
    window.removeEventFilter(&watch);
}

// 10 at 144 ppi gives 15; 3 at 120 gives 3.75, so 4; 2 at 120 gives 2.5, which rounds to 2.
int ScalePPI(int value, int pixelsPerInch) { return RoundHalfEvenToInt(double(value) * pixelsPerInch / 96.0); }

int ScalePPI(const QWidget* form, int value) { return ScalePPI(value, form->logicalDpiX()); }

QString StatusClockText(const QDateTime& now) { return FormatDateTime(u"hh:nn:ss, dd.mm.yy", now); }

QString MyGetText(const QVariant& value, TBlobText blobs)
{
    // Null is tested first, so a null byte array shows "NULL", not "BLOB".
    if (value.isNull())
        return QStringLiteral("NULL");
    if (blobs == TBlobText::Shown && value.typeId() == QMetaType::QByteArray)
        return QStringLiteral("BLOB");
    return value.toString();
}

QVariant TFieldTextModel::data(const QModelIndex& index, int role) const
{
    // Other roles and columns pass through unchanged; the listed columns format the raw EditRole
    // value.
    if (role != Qt::DisplayRole || !FLargeObjectColumns.contains(index.column()))
        return QIdentityProxyModel::data(index, role);
    return MyGetText(QIdentityProxyModel::data(index, Qt::EditRole), FBlobs);
}

int PrintCell(QPainter& painter, const TPrintCellText& cell, int leftCol, int topRow, int rightCol)
{
    QFont font = painter.font();
    // fontSize 10 with unitsPerPoint 2.5 gives a pixel size of 25; a result below 1 becomes 1.
    if (cell.unitsPerPoint > 0)
        font.setPixelSize(std::max(1, int(std::lround(cell.fontSize * cell.unitsPerPoint))));
    else
        font.setPointSize(cell.fontSize);
    font.setBold(cell.bold);
    font.setItalic(cell.italic);
    font.setUnderline(cell.underline);
    painter.setFont(font);
    const int wrap = Qt::TextWordWrap | Qt::TextExpandTabs;
    const int align = AlignmentOf(cell.horzAlign, cell.vertAlign);
    const int left = leftCol * cell.columnWidth;
    const int top = topRow * cell.rowHeight;
    // With columnWidth 50, leftCol 2 and rightCol 5 the text starts at 100 and is 150 wide.
    const int width = std::max(rightCol * cell.columnWidth - left, 1);
    // Measured from the top; the text then fills the measured rectangle, so
    // the vertical alignment has no room to move it, as on the platform.
    QRect room(left, top, width, std::numeric_limits<int>::max() / 4);
    // Only the horizontal alignment goes into the measurement.
    const QRect measured = painter.boundingRect(room, wrap | (align & Qt::AlignHorizontal_Mask), cell.text);
    // With rowHeight 20 and the text measured down to y 79, the returned row is (79 + 1) / 20 = 4.
    room.setBottom(measured.bottom());
    painter.drawText(room, wrap | align, cell.text);
    // One past the measured text, as the platform's rectangles count.
    return (measured.bottom() + 1) / std::max(cell.rowHeight, 1);
}

void ShowTrayMenu(QWidget* form, QMenu* menu, const QPoint& at)
{
    form->raise();
    form->activateWindow();
    menu->popup(at);
}

QString ShowVersion(QWidget* form, TProgram program)
{
    switch (ProgramInfo(program).version) {
    case TVersionPlace::Caption:
        // The caption takes the version itself, so nothing is returned for a panel.
        form->setWindowTitle(CaptionWithVersion(form->windowTitle()));
        return QString();
    case TVersionPlace::StatusPanel: return QLatin1Char('v') + GetProgramVersion();
    case TVersionPlace::AboutBox:
    case TVersionPlace::None: break;
    }
    return QString();
}

} // namespace rudivi::forms
