/*
 * Builds and runs the sound operator's main window. The widgets are made in code. The program
 * object gets a TMixerView of callbacks, through which it writes the log and memo, sets icons and
 * status panels and asks for repaints. Every button or list action is passed on to the program,
 * its model or its unit link. RefreshAll copies the model's TItemList lists into the list widgets
 * through ShowList, and FollowSelection carries the operator's selection back; signals are blocked
 * while lists are copied, so the two directions do not feed each other. TPlanBox draws the hall
 * and accepts deputies dragged from the absent list, and TformParam edits one seat in a modal
 * dialog.
 */
#include "mixer/app/form_main.h"

#include "controls/forms/unit_preview.h"
#include "controls/forms/unit_zzz.h"
#include "mixer/form_look.h"
#include "mixer/pages.h"
#include "registration/desk/desk_status_bar.h"
#include "runtime/forms/form_kit.h"
#include "runtime/forms/screen_fit.h"
#include "runtime/numbers.h"
#include "runtime/os/keyboard_layout.h"
#include "runtime/questions.h"
#include "runtime/vocabulary.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDrag>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrinterInfo>
#include <QPaintEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSpinBox>
#include <QToolTip>

#include <algorithm>
#include <thread>

namespace rudivi::mixer {

namespace {

// Drag format that TDragList::mimeData writes and TPlanBox reads: the deputy's name, a newline,
// then the number stored under Qt::UserRole, read back as the card.
const char kDeputyMime[] = "application/x-rudivi-deputy";
// The memo keeps its last 20 non-empty lines; the log combo keeps at most 100 entries, the oldest
// dropped first.
constexpr int kMemoLines = 20;
constexpr int kLogEntries = 100;

// Plain push button with the caption; checkable ones toggle their own checked state on each click,
// which the handlers below override where a group must stay exclusive.
QPushButton* Button(const QString& caption, QWidget* parent, bool checkable = false)
{
    auto* b = new QPushButton(caption, parent);
    b->setCheckable(checkable);
    return b;
}

// WaitWithMessages: returns after ms, processing events meanwhile.
void WaitWithMessages(int ms)
{
    // Each loop handles pending events for up to 10 ms, then sleeps 1 ms, so the wait can overrun
    // ms by about that much. Any handler can run meanwhile, including RefreshAll, which may
    // rebuild the lists, so callers must not hold list items across this call.
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace

// ---- owner drawing ----

TSeatItemDelegate::TSeatItemDelegate(const THallPlan& plan, std::function<void(const QString&)> log, QObject* parent)
    : QStyledItemDelegate(parent), FPlan(plan), FLog(std::move(log))
{
}

// The base paint is never called: DrawSeatListItem draws the whole row from its text and the seat
// number under Qt::UserRole, using the plan's colours. When it fails, the log gets the widget's
// objectName and the row, which is why the seat lists are given object names in BuildRight and
// BuildBottom.
void TSeatItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const TListColours colours{option.palette.color(QPalette::Base), option.palette.color(QPalette::HighlightedText)};
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    if (!DrawSeatListItem(*painter, option.rect, index.data().toString(), FPlan, index.data(Qt::UserRole).toInt(),
                          selected, colours) &&
        FLog)
        FLog(DrawItemErrorText(option.widget ? option.widget->objectName() : QString(), index.row()));
}

TOwnerTabBar::TOwnerTabBar(bool turned, TFill fill, QWidget* parent)
    : QTabBar(parent), FTurned(turned), FFill(std::move(fill))
{
}

// Only tabs inside the dirty rectangle are painted. The fill callback gets the tab index and
// whether it is current; with no callback, or when it returns nullopt, the palette's button colour
// is used. The frame is drawn one pixel in from the right and bottom so it stays inside the tab.
void TOwnerTabBar::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    p.setFont(font());
    for (int i = 0; i < count(); ++i) {
        const QRect tab = tabRect(i);
        if (!tab.isValid() || !event->rect().intersects(tab))
            continue;
        const std::optional<QColor> fill = FFill ? FFill(i, i == currentIndex()) : std::nullopt;
        p.fillRect(tab, fill.value_or(palette().color(QPalette::Button)));
        p.setPen(palette().color(QPalette::Mid));
        p.drawRect(tab.adjusted(0, 0, -1, -1));
        p.setPen(palette().color(QPalette::ButtonText));
        if (FTurned)
            DrawTurnedTabCaption(p, tab, tabText(i));
        else
            DrawTabCaption(p, tab, tabText(i));
    }
}

// Records the height the turned tabs may share; flat bars ignore it. An unchanged length returns
// at once, so repeated resizes of the same height do not make the bar measure its tabs again.
void TOwnerTabBar::SetRoom(int length)
{
    if (!FTurned || length == FRoom)
        return;
    FRoom = length;
    setIconSize(iconSize()); // the tabs are measured again
}

// Turned tabs stack vertically, so only height is fitted. Two tabs asking 100 and 80 (180) but
// needing 60 and 50 (110): with room 145 each keeps its caption plus its share of margins,
// 60+40*35/70=80 and 50+30*35/70=65. With room 88 the captions shrink, 60*88/110=48 and
// 50*88/110=40. Integer division may leave the sum a few pixels short.
QSize TOwnerTabBar::tabSizeHint(int index) const
{
    QSize size = QTabBar::tabSizeHint(index);
    if (!FTurned || FRoom <= 0)
        return size;
    // What a tab needs for its caption whole, and what it asks for with the
    // style's margins.
    const auto needed = [this](int i) {
        // A caption needs its text width plus both end gaps, but never more than the style's own
        // height for that tab.
        return std::min(fontMetrics().horizontalAdvance(tabText(i)) + 2 * kTurnedCaptionEnds,
                        QTabBar::tabSizeHint(i).height());
    };
    // 64-bit sums keep the products in the shrinking formulas from overflowing.
    qint64 asked = 0, need = 0;
    for (int i = 0; i < count(); ++i) {
        asked += QTabBar::tabSizeHint(i).height();
        need += needed(i);
    }
    // Everything fits at the style's sizes, so nothing is taken away.
    if (asked <= FRoom)
        return size;
    // Too long together: the margins go first, each tab losing its share;
    // only when the captions alone do not fit are they shortened in
    // proportion (and drawn smaller).
    const qint64 own = needed(index);
    if (need <= FRoom && asked > need)
        size.setHeight(int(own + (size.height() - own) * (FRoom - need) / (asked - need)));
    else
        size.setHeight(int(own * FRoom / std::max<qint64>(need, 1)));
    return size;
}

// For turned bars the minimum is the fitted size, so the bar does not demand the full-caption
// length that QTabBar's own minimum would give.
QSize TOwnerTabBar::minimumTabSizeHint(int index) const
{
    return FTurned ? tabSizeHint(index) : QTabBar::minimumTabSizeHint(index);
}

// A small minimum lets the page control grow shorter than the captions; the height it then gets
// reaches tabSizeHint through SetRoom. With no tabs it still reserves one line.
QSize TOwnerTabBar::minimumSizeHint() const
{
    if (!FTurned)
        return QTabBar::minimumSizeHint();
    // Turned tabs take what their side gives them: a line's height each.
    return {sizeHint().width(), fontMetrics().height() * std::max(count(), 1)};
}

// The owner-drawn bar is made a child of this control and replaces the default bar before any page
// is added.
TPageControl::TPageControl(bool turned, TOwnerTabBar::TFill fill, QWidget* parent)
    : QTabWidget(parent), FTabs(new TOwnerTabBar(turned, std::move(fill), this)), FTurned(turned)
{
    setTabBar(FTabs);
}

// The room is set before the base resize, so the base lays out tabs already measured against the
// new height.
void TPageControl::resizeEvent(QResizeEvent* event)
{
    if (FTurned)
        FTabs->SetRoom(contentsRect().height());
    QTabWidget::resizeEvent(event);
}

// RefreshAll calls this every refresh; setting only changed texts avoids a geometry update and
// relayout each time.
void TPageControl::SetTabText(int index, const QString& text)
{
    if (tabText(index) == text)
        return;
    setTabText(index, text);
    updateGeometry();
}

// ---- the list boxes ----

QListWidgetItem* TListBox::SelectedItem() const
{
    // A current item can remain after the selection is cleared; such an item does not count as
    // selected here, and null is returned.
    QListWidgetItem* item = currentItem();
    return item && item->isSelected() ? item : nullptr;
}

// The base handler runs first so the selection follows the click. OnDblClick is emitted only for
// the selected item under the cursor, so a double-click on empty space or with the right button
// emits nothing.
void TListBox::mouseDoubleClickEvent(QMouseEvent* event)
{
    QListWidget::mouseDoubleClickEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    QListWidgetItem* item = itemAt(event->position().toPoint());
    if (item && item == SelectedItem())
        emit OnDblClick(item);
}

// Return and Enter are consumed even with nothing selected, so they never reach QListWidget or the
// parent widgets.
void TListBox::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (QListWidgetItem* item = SelectedItem())
            emit OnEnter(item);
        event->accept();
        return;
    }
    QListWidget::keyPressEvent(event);
}

namespace {

// The right button's event as the left button's.
QMouseEvent AsLeftButton(const QMouseEvent& event, QEvent::Type type, Qt::MouseButtons buttons)
{
    // Keeps the positions and modifiers; only the button that changed becomes the left one, with
    // the held buttons as given.
    return QMouseEvent(type, event.position(), event.globalPosition(), Qt::LeftButton, buttons, event.modifiers());
}

} // namespace

// A right press is handed to the list as a left press, so the right button selects and sets the
// current item just as the left one does.
void TListBoxR::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        QMouseEvent left = AsLeftButton(*event, event->type(), Qt::LeftButton);
        QListWidget::mousePressEvent(&left);
        return;
    }
    QListWidget::mousePressEvent(event);
}

// Released as a left button with no buttons held, ending the selection gesture the converted press
// began.
void TListBoxR::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        QMouseEvent left = AsLeftButton(*event, event->type(), Qt::NoButton);
        QListWidget::mouseReleaseEvent(&left);
        return;
    }
    QListWidget::mouseReleaseEvent(event);
}

// The right double-click has its own event, and is then taken as the press
// it stands for: it is no double-click of the list as well.
void TListBoxR::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        // The signal comes before the synthetic press; the first right press has already selected
        // the row, so handlers of OnRDblClick find it through SelectedItem.
        emit OnRDblClick();
        QMouseEvent press = AsLeftButton(*event, QEvent::MouseButtonPress, Qt::LeftButton);
        QListWidget::mousePressEvent(&press);
        return;
    }
    TListBox::mouseDoubleClickEvent(event);
}

// Only the first dragged item is encoded. With no items, the data lacks the format, and TPlanBox
// refuses it in dragEnterEvent. A name that contains a newline splits into more than two parts and
// is refused at the drop.
QMimeData* TDragList::mimeData(const QList<QListWidgetItem*>& items) const
{
    auto* data = new QMimeData;
    if (!items.isEmpty())
        data->setData(kDeputyMime, (items.front()->text() + QLatin1Char('\n') +
                                    QString::number(items.front()->data(Qt::UserRole).toInt()))
                                       .toUtf8());
    return data;
}

// ---- the plan ----

TPlanBox::TPlanBox(TMixerProgram& program, QWidget* parent)
    : QWidget(parent), FProgram(program)
{
    // Tracking makes mouseMoveEvent run without a button held, which the seat hints and hover
    // selection need.
    setMouseTracking(true);
    setAcceptDrops(true);
    setMinimumSize(640, 420);
}

// Redraws everything on each call: white ground, the hall picture at the origin scaled by
// PlanToScreen, every seat, then the located seat again in the notebook colour as a highlight. An
// out-of-range Located draws no highlight.
QImage TPlanBox::Render() const
{
    QImage image(size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    const THallPlan& plan = FProgram.Plan();
    if (!FProgram.PlanPicture.isNull()) {
        QPainter p(&image);
        p.drawImage(QRect(0, 0, plan.PlanToScreen(FProgram.PlanPicture.width()),
                          plan.PlanToScreen(FProgram.PlanPicture.height())),
                    FProgram.PlanPicture);
    }
    THallCanvas canvas;
    canvas.Image = &image;
    plan.DrawSeats(canvas, false, 7);
    if (Located >= 0 && Located < plan.SeatCount)
        plan.DrawSeat(Located, kColorNotebook, canvas, false, 7);
    return image;
}

void TPlanBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawImage(0, 0, Render());
}

// The plan's scale follows the box, so SeatAtPoint and Render agree with the new size.
void TPlanBox::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    FProgram.FitPlan(size());
}

// Expects a valid seat index; callers pass only what SeatAtPoint returned when it was not
// negative.
QString TPlanBox::SeatHint(int seat) const
{
    const TZone& z = FProgram.Plan().Seats[seat];
    const QString line = QStringLiteral("\n---------------------------------------\n");
    return QStringLiteral("IP: ") + z.IP + line + QStringLiteral("N микрофона: ") + QString::number(z.Mic) +
           (z.Notebook ? QStringLiteral(" (блокнот)") : QString()) + line + QStringLiteral("N карты: ") +
           QString::number(z.Card) + line + FProgram.Model().SeatName(seat);
}

// Hovering does more than show hints: each seat under the cursor becomes the model's SelectedSeat.
// Leaving the located seat drops its highlight. The tooltip is hidden and replaced only when its
// text changes, so an unchanged hint does not flicker.
void TPlanBox::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    HintSeat = FProgram.Plan().SeatAtPoint(at.x(), at.y());
    if (Located >= 0 && HintSeat != Located) {
        Located = -1;
        update();
    }
    if (HintSeat < 0) {
        setToolTip(QString());
        QToolTip::hideText();
        return;
    }
    FProgram.Model().SelectedSeat = HintSeat;
    const QString hint = SeatHint(HintSeat);
    if (hint != toolTip()) {
        QToolTip::hideText();
        setToolTip(hint);
    }
}

// Uses the seat found by the last mouse move rather than looking it up again.
void TPlanBox::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && HintSeat >= 0)
        emit SeatDoubleClicked(HintSeat);
}

// The seat is taken at the release point, not from the hover state, so a release over empty floor
// opens nothing.
void TPlanBox::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::RightButton)
        return;
    const QPoint at = event->position().toPoint();
    const int seat = FProgram.Plan().SeatAtPoint(at.x(), at.y());
    if (seat >= 0)
        emit SeatRightReleased(seat);
}

// A deputy is copied onto a seat: the list they came from keeps them (a
// move would take the item out of the absent list).
void TPlanBox::dragEnterEvent(QDragEnterEvent* event)
{
    // Any drag carrying the deputy format is accepted here; whether the cursor is over a seat is
    // checked on each move.
    if (event->mimeData()->hasFormat(kDeputyMime)) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    }
}

// Over empty floor the drag is ignored, so the cursor shows that no drop is possible there.
void TPlanBox::dragMoveEvent(QDragMoveEvent* event)
{
    const QPoint at = event->position().toPoint();
    if (event->mimeData()->hasFormat(kDeputyMime) && FProgram.Plan().SeatAtPoint(at.x(), at.y()) >= 0) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

// "Name\n42" splits into two parts and gives card 42. Missing or malformed data gives fewer parts
// or a non-number, and the drop is refused, as is a drop off any seat.
void TPlanBox::dropEvent(QDropEvent* event)
{
    const QPoint at = event->position().toPoint();
    const int seat = FProgram.Plan().SeatAtPoint(at.x(), at.y());
    const QStringList parts = QString::fromUtf8(event->mimeData()->data(kDeputyMime)).split(QLatin1Char('\n'));
    bool number = false;
    const int card = parts.size() == 2 ? parts[1].toInt(&number) : 0;
    if (seat < 0 || !number) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    emit DeputyDropped(seat, parts[0], card);
}

// ---- the main window ----

TformMain::TformMain(TMixerOptions options)
{
    // The program is made, with its view, before any widget exists, so the view callbacks and
    // RefreshAll check their widgets for null.
    FProgram = std::make_unique<TMixerProgram>(std::move(options), MakeView());
    setWindowTitle(QStringLiteral("Звукооператор"));
    BuildWindow();
    // The key preview sees every key of this window first.
    QApplication::instance()->installEventFilter(this);
}

TformMain::~TformMain()
{
    // No key or focus event reaches the window while its parts go.
    QApplication::instance()->removeEventFilter(this);
}

// Builds the callbacks through which the program reaches the window; each captures this and
// touches widgets only when they exist.
TMixerView TformMain::MakeView()
{
    TMixerView v;
    v.systemLog = [this](const QString& text) {
        if (!ComboBox1)
            return;
        // Trimmed to 99 entries before adding, so the combo never holds more than 100 and shows
        // the newest.
        while (ComboBox1->count() > kLogEntries - 1)
            ComboBox1->removeItem(0);
        ComboBox1->addItem(text);
        ComboBox1->setCurrentIndex(ComboBox1->count() - 1);
    };
    v.memo = [this](const QString& text) {
        if (!Memo1)
            return;
        // The memo is rebuilt from its own text; empty lines are skipped on split, so an empty
        // text adds nothing that survives the next call.
        QStringList lines = Memo1->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        lines << text;
        while (lines.size() > kMemoLines)
            lines.removeFirst();
        Memo1->setPlainText(lines.join(QLatin1Char('\n')));
    };
    v.repaintPlan = [this] { if (PaintBox1) PaintBox1->update(); };
    // The seat number is not used: Render redraws the whole plan anyway.
    v.repaintSeat = [this](int) { if (PaintBox1) PaintBox1->update(); };
    // Both list changes and general changes end in one full RefreshAll.
    v.repaintLists = [this] { RefreshAll(); };
    v.changed = [this] { RefreshAll(); };
    v.wait = [](int ms) { WaitWithMessages(ms); };
    // The icon shows the image list's picture at its tag.
    auto icon = [](QLabel* label, int tag) {
        if (label)
            label->setPixmap(QPixmap::fromImage(MixerImage(tag)));
    };
    v.unitIcon = [this, icon](int tag) { icon(imgDCN, tag); };
    v.serverIcon = [this, icon](int tag) { icon(imgServer, tag); };
    v.statusPanel = [this](int panel, const QString& text) {
        if (StatusBar1)
            StatusBar1->SetPanel(panel, text);
    };
    // The dialog is made once, on first loss, with the reconnect host known then; later losses
    // show the same dialog again.
    v.showLostDialog = [this] {
        if (!FLostDialog)
            FLostDialog = std::make_unique<controls::TformZZZ>(FProgram->Link().ReconnectHost(), this);
        FLostDialog->show();
    };
    return v;
}

// Top row: server icon, unit icon, the log combo and the large counter. Middle: the deputy column,
// the plan with legend and bottom pages, and the unit's controls. The status bar goes at the
// bottom.
void TformMain::BuildWindow()
{
    auto* central = new QWidget(this);
    auto* top = new QVBoxLayout(central);
    auto* head = new QHBoxLayout;
    ComboBox1 = new QComboBox(central);
    ComboBox1->setMinimumWidth(600);
    Label16 = new QLabel(QStringLiteral("0"), central);
    QFont big = Label16->font();
    big.setPointSize(24);
    big.setBold(true);
    Label16->setFont(big);
    imgDCN = new QLabel(central);
    imgServer = new QLabel(central);
    for (QLabel* icon : {imgDCN, imgServer})
        icon->setFixedSize(kImageSize, kImageSize);
    imgDCN->setToolTip(QStringLiteral("DCN"));
    imgDCN->setPixmap(QPixmap::fromImage(MixerImage(kIconNoLink)));
    imgServer->setPixmap(QPixmap::fromImage(MixerImage(0)));
    head->addWidget(imgServer);
    head->addWidget(imgDCN);
    head->addWidget(ComboBox1, 1);
    head->addWidget(Label16);
    top->addLayout(head);

    auto* middle = new QHBoxLayout;
    middle->addWidget(BuildLeft());
    auto* planColumn = new QVBoxLayout;
    PaintBox1 = new TPlanBox(*FProgram, central);
    planColumn->addWidget(PaintBox1, 1);
    Legend = BuildLegend();
    planColumn->addWidget(Legend);
    planColumn->addWidget(BuildBottom());
    middle->addLayout(planColumn, 1);
    middle->addWidget(BuildRight());
    top->addLayout(middle, 1);
    BuildStatusBar();
    top->addWidget(StatusBar1);
    setCentralWidget(central);
    // The request, active and history lists hold seat numbers, so they are drawn as seats; draw
    // failures go to the system log.
    for (QListWidget* list : {listRequest, listRequest2, listActive, listHist})
        list->setItemDelegate(new TSeatItemDelegate(
            FProgram->Plan(), [this](const QString& text) { FProgram->AddSystemLog(text); }, list));
    // Every mirrored list sends the operator's selection back to its model list.
    for (auto [widget, list] : ShownLists())
        FollowSelection(widget, *list);

    connect(PaintBox1, &TPlanBox::SeatDoubleClicked, this, [this](int seat) { FProgram->Model().PlanDoubleClick(seat); });
    // Right-release on a seat opens its editor modally; FormShow fills and centres it before exec,
    // and RefreshAll afterwards shows whatever the dialog changed.
    connect(PaintBox1, &TPlanBox::SeatRightReleased, this, [this](int seat) {
        TformParam param(*this, seat);
        param.FormShow();
        param.exec();
        RefreshAll();
    });
    connect(PaintBox1, &TPlanBox::DeputyDropped, this, [this](int seat, const QString& name, int card) {
        FProgram->Model().DropDeputy(seat, name, card);
    });
}

// Four panels in bold Verdana 10, 6 pixels from the left: the clock on
// light green, the Server's address, the unit's address on light yellow.
void TformMain::BuildStatusBar()
{
    // Panel widths come from kStatusPanelWidths; the fill constants are BGR values, converted
    // before use.
    StatusBar1 = new registration::TDeskStatusBar(QList<int>(kStatusPanelWidths.begin(), kStatusPanelWidths.end()), this);
    StatusBar1->SetPanelColor(kClockPanel, ColorFromBGR(kClockPanelFill));
    StatusBar1->SetPanelColor(kUnitPanel, ColorFromBGR(kUnitPanelFill));
    // The unit panel shows the waiting text until the program writes to it.
    StatusBar1->SetPanel(kUnitPanel, QString::fromUtf16(kUnitPanelWaiting));
}

// The four deputy pages must stay in this order: ActiveDeputyList, ActiveDeputyItems, PrintList
// and RefreshAll's tab texts all map index 0 to 3 to these lists.
QWidget* TformMain::BuildLeft()
{
    auto* box = new QWidget(this);
    auto* l = new QVBoxLayout(box);
    // The fill callback is told whether the lost list is empty; RefreshAll repaints the bar so
    // that colour follows the list.
    PageControl2 = new TPageControl(
        true, [this](int index, bool active) { return PageControl2TabFill(index, active, !FProgram->Model().ListLost.Empty()); },
        box);
    PageControl2->setTabPosition(QTabWidget::West);
    listDeputate = new TListBox(box);
    listPresent = new TListBoxR(box);
    listAbsent = new TDragList(box);
    ListLost = new TListBox(box);
    PageControl2->addTab(listDeputate, QString());
    PageControl2->addTab(listPresent, QString());
    PageControl2->addTab(listAbsent, QString());
    PageControl2->addTab(ListLost, QString());
    // The deputy pages take the column's height, the letter index beside
    // them; the search, the photo and the buttons below.
    auto* lists = new QHBoxLayout;
    lists->addWidget(PageControl2, 1);
    l->addLayout(lists, 1);

    auto* search = new QGroupBox(QStringLiteral(" Поиск фамилии "), box);
    auto* sl = new QHBoxLayout(search);
    MyFilter = new QLineEdit(search);
    sl->addWidget(MyFilter);
    l->addWidget(search);
    listChars = new QListWidget(box);
    listChars->setFixedWidth(34);
    // Cyrillic capitals from U+0410 to U+042F, skipping the three code points compared below; a
    // click on a letter jumps the shown page to it.
    for (QChar c = QChar(0x0410); c <= QChar(0x042F); c = QChar(c.unicode() + 1))
        if (c != QChar(0x042A) && c != QChar(0x042B) && c != QChar(0x042C))
            listChars->addItem(QString(c));
    lists->addWidget(listChars);
    auto* photoRow = new QHBoxLayout;
    Image1 = new QLabel(box);
    Image1->setFixedSize(120, 150);
    Image1->setScaledContents(true);
    photoRow->addWidget(Image1);
    auto* buttons = new QVBoxLayout;
    SpeedButton18 = Button(QStringLiteral("Карты в зале?"), box);
    BitBtn1 = Button(QStringLiteral("Список"), box);
    BitBtn1->setToolTip(QStringLiteral("Текущий список на печать"));
    BitBtn4 = Button(QStringLiteral("Зал"), box);
    BitBtn4->setToolTip(QStringLiteral("Состояние зала на печать"));
    buttons->addWidget(SpeedButton18);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn4);
    buttons->addStretch();
    photoRow->addLayout(buttons);
    l->addLayout(photoRow);

    connect(SpeedButton18, &QPushButton::clicked, this, [this] { SpeedButton18Click(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn4, &QPushButton::clicked, this, [this] { BitBtn4Click(); });
    // A single click on any deputy page shows that deputy's photo.
    for (QListWidget* list : {static_cast<QListWidget*>(listDeputate), static_cast<QListWidget*>(listPresent),
                              static_cast<QListWidget*>(listAbsent), static_cast<QListWidget*>(ListLost)})
        connect(list, &QListWidget::itemClicked, this, [this](const QListWidgetItem* item) { ImageUpdate(item); });
    // On the full and present lists a double-click locates the deputy on the plan. On the absent
    // list it copies the name to the clipboard, and that list alone can be dragged onto seats. The
    // lost list has no double-click action.
    for (TListBox* list : {listDeputate, static_cast<TListBox*>(listPresent)})
        connect(list, &TListBox::OnDblClick, this, [this](const QListWidgetItem* item) { LocateDeputy(item); });
    connect(listAbsent, &TListBox::OnDblClick, this,
            [](const QListWidgetItem* item) { QApplication::clipboard()->setText(item->text()); });
    listAbsent->setDragEnabled(true);
    // A right double-click on a present deputy switches their microphone,
    // as a double-click on the plan over their seat does; nothing else.
    connect(listPresent, &TListBoxR::OnRDblClick, this, [this] {
        if (const QListWidgetItem* item = listPresent->SelectedItem())
            if (const int seat = SeatOfDeputy(item->text()); seat >= 0)
                FProgram->Model().PlanDoubleClick(seat);
    });
    // The row, not the item, is passed; the letter is read back from the row.
    connect(listChars, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { ListCharsClick(listChars->row(item)); });
    return box;
}

// The lambdas keep a reference to the unit link owned through FProgram, which lives as long as the
// window. Each state-changing click ends in RefreshAll, whose ShowUnitButtons resets the checkable
// buttons from the unit's state, overriding Qt's own toggling.
QWidget* TformMain::BuildRight()
{
    auto* box = new QWidget(this);
    auto* l = new QVBoxLayout(box);
    TDCNLink& unit = FProgram->Unit();

    auto* selector = new QHBoxLayout;
    // Three checkable selector buttons; each passes its tag to the same handler, and only the one
    // matching SelectorDown stays checked after the refresh.
    SpeedButton7 = Button(QStringLiteral("DCN1"), box, true);
    SpeedButton9 = Button(QStringLiteral("DCN2"), box, true);
    SpeedButton10 = Button(QStringLiteral("Нет"), box, true);
    selector->addWidget(SpeedButton7);
    selector->addWidget(SpeedButton9);
    selector->addWidget(SpeedButton10);
    l->addLayout(selector);
    connect(SpeedButton7, &QPushButton::clicked, this, [this, &unit] { unit.SpeedButton7Click(kTagDCN1); RefreshAll(); });
    connect(SpeedButton9, &QPushButton::clicked, this, [this, &unit] { unit.SpeedButton7Click(kTagDCN2); RefreshAll(); });
    connect(SpeedButton10, &QPushButton::clicked, this, [this, &unit] { unit.SpeedButton7Click(kTagNone); RefreshAll(); });

    auto* mode = new QGroupBox(QStringLiteral(" Режим работы "), box);
    auto* ml = new QGridLayout(mode);
    // The mode buttons pass their new checked state as down, so the unit can tell pressing from
    // releasing.
    SpeedButton6 = Button(QStringLiteral("0: С записью -30"), mode, true);
    SpeedButton8 = Button(QStringLiteral("1: С включен.-30"), mode, true);
    SpeedButton22 = Button(QStringLiteral("1: С включен.-0"), mode, true);
    auto* m0 = SpeedButton6;
    auto* m1 = SpeedButton8;
    auto* m2 = SpeedButton22;
    ml->addWidget(m0, 0, 0, 1, 3);
    ml->addWidget(m1, 1, 0, 1, 3);
    ml->addWidget(m2, 2, 0, 1, 3);
    SpeedButton1 = Button(QStringLiteral("1"), mode, true);
    SpeedButton2 = Button(QStringLiteral("2"), mode, true);
    SpeedButton5 = Button(QStringLiteral("4"), mode, true);
    // The three count buttons pass 1, 2 and 4, the same values ShowUnitButtons compares with
    // ActiveDown.
    const std::pair<QPushButton*, int> counts[3] = {{SpeedButton1, 1}, {SpeedButton2, 2}, {SpeedButton5, 4}};
    for (int i = 0; i < 3; ++i) {
        ml->addWidget(counts[i].first, 3, i);
        connect(counts[i].first, &QPushButton::clicked, this,
                [this, &unit, c = counts[i].second] { unit.SpeedButton1Click(c); RefreshAll(); });
    }
    SpeedButton14 = Button(QStringLiteral("Режим?"), mode);
    ml->addWidget(SpeedButton14, 4, 0, 1, 3);
    l->addWidget(mode);
    connect(m0, &QPushButton::clicked, this, [this, &unit](bool down) { unit.SpeedButton6Click(TModeButton::Record30, down); RefreshAll(); });
    connect(m1, &QPushButton::clicked, this, [this, &unit](bool down) { unit.SpeedButton6Click(TModeButton::On30, down); RefreshAll(); });
    connect(m2, &QPushButton::clicked, this, [this, &unit](bool down) { unit.SpeedButton6Click(TModeButton::On0, down); RefreshAll(); });
    connect(SpeedButton14, &QPushButton::clicked, this, [&unit] { unit.SpeedButton14Click(); });

    auto* mics = new QGroupBox(QStringLiteral(" Микрофоны "), box);
    auto* mcl = new QHBoxLayout(mics);
    SpeedButton3 = Button(QStringLiteral("Выключить все"), mics);
    SpeedButton4 = Button(QStringLiteral("Список включ.?"), mics);
    mcl->addWidget(SpeedButton3);
    mcl->addWidget(SpeedButton4);
    l->addWidget(mics);
    connect(SpeedButton3, &QPushButton::clicked, this, [&unit] { unit.SpeedButton3Click(); });
    connect(SpeedButton4, &QPushButton::clicked, this, [&unit] { unit.SpeedButton4Click(); });

    auto* requests = new QGroupBox(QStringLiteral(" Список запросов "), box);
    auto* rl = new QVBoxLayout(requests);
    auto* rb = new QHBoxLayout;
    SpeedButton13 = Button(QStringLiteral("Очистить список"), requests);
    SpeedButton17 = Button(QStringLiteral("Список запросов?"), requests);
    rb->addWidget(SpeedButton13);
    rb->addWidget(SpeedButton17);
    rl->addLayout(rb);
    listRequest = new TListBox(requests);
    listRequest2 = new TListBox(requests);
    listRequest->setObjectName(QStringLiteral("listRequest"));
    listRequest2->setObjectName(QStringLiteral("listRequest2"));
    Label14 = new QLabel(QStringLiteral("0"), requests);
    Label15 = new QLabel(QStringLiteral("0"), requests);
    rl->addWidget(listRequest);
    rl->addWidget(Label14);
    rl->addWidget(listRequest2);
    rl->addWidget(Label15);
    l->addWidget(requests, 1);
    connect(SpeedButton13, &QPushButton::clicked, this, [&unit] { unit.SpeedButton13Click(); });
    connect(SpeedButton17, &QPushButton::clicked, this, [&unit] { unit.SpeedButton17Click(); });
    // Double-click and Enter on either request list do the same thing for the item's seat.
    for (TListBox* list : {listRequest, listRequest2}) {
        connect(list, &TListBox::OnDblClick, this, [this](const QListWidgetItem* item) { ListRequestAction(item); });
        connect(list, &TListBox::OnEnter, this, [this](const QListWidgetItem* item) { ListRequestAction(item); });
    }

    auto* cameras = new QGroupBox(QStringLiteral(" Управ. камерами "), box);
    auto* cl = new QHBoxLayout(cameras);
    // Start and stop form an exclusive pair, kept so by their handlers; FormCreate enables them
    // only when cameras are configured.
    btnVideoStart = Button(QStringLiteral("Старт"), cameras, true);
    btnVideoStop = Button(QStringLiteral("Стоп"), cameras, true);
    btnVideoStart->setChecked(true);
    SpeedButton16 = Button(QStringLiteral("Трб"), cameras);
    SpeedButton16->setToolTip(QStringLiteral("Показать трибуну"));
    cl->addWidget(btnVideoStart);
    cl->addWidget(btnVideoStop);
    cl->addWidget(SpeedButton16);
    l->addWidget(cameras);
    connect(btnVideoStart, &QPushButton::clicked, this, [this] { btnVideoStartClick(); });
    connect(btnVideoStop, &QPushButton::clicked, this, [this] { btnVideoStopClick(); });
    connect(SpeedButton16, &QPushButton::clicked, this, [this] { SpeedButton16Click(); });

    auto* chairman = new QGroupBox(QStringLiteral("Председатель"), box);
    auto* chl = new QGridLayout(chairman);
    ComboBox2 = new QComboBox(chairman);
    // The message button sends the combo's text, which FormCreate fills from the settings; the
    // remove button sends an empty text.
    BitBtn2 = Button(QStringLiteral("Сообщение"), chairman);
    BitBtn3 = Button(QStringLiteral("Убрать"), chairman);
    chl->addWidget(ComboBox2, 0, 0, 1, 2);
    chl->addWidget(BitBtn2, 1, 0);
    chl->addWidget(BitBtn3, 1, 1);
    l->addWidget(chairman);
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    connect(BitBtn3, &QPushButton::clicked, this, [this] { BitBtn3Click(); });

    SpeedButton11 = Button(QStringLiteral("Стоп"), box, true);
    l->addWidget(SpeedButton11);
    connect(SpeedButton11, &QPushButton::clicked, this, [this](bool down) { SpeedButton11Click(down); });
    CheckBox1 = new QCheckBox(QStringLiteral("Выкл. микрофон если время истекло"), box);
    CheckBox2 = new QCheckBox(QStringLiteral("реагировать на блокнот"), box);
    l->addWidget(CheckBox1);
    l->addWidget(CheckBox2);
    // The check boxes write straight into model flags; nothing else needs refreshing.
    connect(CheckBox1, &QCheckBox::toggled, this, [this](bool on) { FProgram->Model().CheckBox1 = on; });
    connect(CheckBox2, &QCheckBox::toggled, this, [this](bool on) { FProgram->Model().CheckBox2 = on; });
    auto* state = new QHBoxLayout;
    Button1 = Button(QStringLiteral("Сохран."), box);
    Button2 = Button(QStringLiteral("Загруз."), box);
    state->addWidget(Button1);
    state->addWidget(Button2);
    l->addLayout(state);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    return box;
}

QWidget* TformMain::BuildBottom()
{
    auto* box = new QWidget(this);
    auto* l = new QHBoxLayout(box);
    // A flat tab bar at the bottom, whose fill depends only on whether each tab is current.
    PageControl1 = new TPageControl(false, [](int, bool active) { return PageControl1TabFill(active); }, box);
    PageControl1->setTabPosition(QTabWidget::South);
    listActive = new TListBox(box);
    listHist = new TListBox(box);
    listActive->setObjectName(QStringLiteral("listActive"));
    listHist->setObjectName(QStringLiteral("listHist"));
    PageControl1->addTab(listActive, QStringLiteral("Включ. микрофоны"));
    PageControl1->addTab(listHist, QStringLiteral("История"));

    auto* schemas = new QWidget(box);
    auto* sl = new QVBoxLayout(schemas);
    listHall = new TListBox(schemas);
    sl->addWidget(listHall);
    auto* sb = new QHBoxLayout;
    SpeedButton20 = Button(QStringLiteral("Сохранить"), schemas);
    SpeedButton19 = Button(QStringLiteral("TMP"), schemas);
    SpeedButton21 = Button(QStringLiteral("Удалить"), schemas);
    SpeedButton12 = Button(QStringLiteral("Список"), schemas);
    SpeedButton15 = Button(QStringLiteral("Сбросить"), schemas);
    for (QPushButton* b : {SpeedButton20, SpeedButton19, SpeedButton21, SpeedButton12, SpeedButton15})
        sb->addWidget(b);
    sl->addLayout(sb);
    PageControl1->addTab(schemas, QStringLiteral("Схемы зала"));
    connect(SpeedButton20, &QPushButton::clicked, this, [this] { SpeedButton20Click(); });
    connect(SpeedButton19, &QPushButton::clicked, this, [this] { SpeedButton19Click(); });
    connect(SpeedButton21, &QPushButton::clicked, this, [this] { SpeedButton21Click(); });
    connect(SpeedButton12, &QPushButton::clicked, this, [this] { SpeedButton12Click(); });
    connect(SpeedButton15, &QPushButton::clicked, this, [this] { SpeedButton15Click(); });
    // A double-click on a schema applies it at once, with no confirmation.
    connect(listHall, &TListBox::OnDblClick, this, [this](QListWidgetItem* item) { listHallDblClick(item); });

    auto* info = new QWidget(box);
    auto* il = new QVBoxLayout(info);
    Label1 = new QLabel(info);
    Label2 = new QLabel(info);
    listLostMic = new TListBox(info);
    il->addWidget(Label1);
    il->addWidget(Label2);
    il->addWidget(listLostMic);
    PageControl1->addTab(info, QStringLiteral("Инфо"));
    // The lost-microphone list holds microphone numbers as text, passed to MicOn with false;
    // without a unit nothing happens, and non-numeric text gives 0.
    connect(listLostMic, &TListBox::OnDblClick, this, [this](const QListWidgetItem* item) {
        if (TDCN* unit = FProgram->Model().Unit())
            unit->MicOn(static_cast<std::uint16_t>(item->text().toInt()), false);
    });
    // Double-click and Enter act on the item's seat. The context menu first makes the selected
    // row's seat the model's SelectedSeat, or -1, so PopupAction knows which seat its tag applies
    // to.
    for (TListBox* w : {listActive, listHist}) {
        connect(w, &TListBox::OnDblClick, this, [this](const QListWidgetItem* item) { ListActiveAction(item); });
        connect(w, &TListBox::OnEnter, this, [this](const QListWidgetItem* item) { ListActiveAction(item); });
        w->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(w, &QWidget::customContextMenuRequested, this, [this, w](const QPoint& at) {
            QMenu menu;
            menu.addAction(QStringLiteral("Включить"), [this] { PopupAction(1); });
            menu.addAction(QStringLiteral("Выключить"), [this] { PopupAction(2); });
            menu.addAction(QStringLiteral("Запрос на включение"), [this] { PopupAction(3); });
            const QListWidgetItem* item = w->SelectedItem();
            FProgram->Model().SelectedSeat = item ? item->data(Qt::UserRole).toInt() : -1;
            menu.exec(w->mapToGlobal(at));
        });
    }
    l->addWidget(PageControl1, 2);
    Memo1 = new QPlainTextEdit(box);
    Memo1->setReadOnly(true);
    l->addWidget(Memo1, 1);
    return box;
}

// Colour constants are BGR and converted for the style sheets. Seats are shown as framed captions,
// and microphones as 14-pixel dots made round by a 7-pixel radius.
QWidget* TformMain::BuildLegend()
{
    // Two rows, the seats' colours over the microphones', so that the legend
    // leaves the deputy pages beside the plan the room for whole names.
    auto* box = new QWidget(this);
    auto* rows = new QVBoxLayout(box);
    rows->setContentsMargins(0, 0, 0, 0);
    auto* l = new QHBoxLayout;
    rows->addLayout(l);
    const std::pair<std::uint32_t, const char*> seats[] = {
        {kColorNotebook, "VIP микрофон"}, {kColorSchema, "Место из схемы"}, {kColorCard, "Поднесена карта"},
        {kColorGuest, "Приглашенный"}, {kColorFree, "Место не занято"}};
    for (auto [colour, caption] : seats) {
        auto* label = new QLabel(QString::fromUtf8(caption), box);
        label->setObjectName(QStringLiteral("seatColour"));
        label->setStyleSheet(QStringLiteral("border: 3px solid %1; padding: 2px").arg(ColorFromBGR(colour).name()));
        l->addWidget(label);
    }
    l->addStretch();
    l = new QHBoxLayout;
    rows->addLayout(l);
    const std::pair<std::uint32_t, const char*> mics[] = {
        {kMicColorAbsent, "Нет микрофона"}, {kMicColorOff, "Выключен"}, {kMicColorOn, "Включен"},
        {kMicColorRequest, "Запрос на вкл."}};
    for (auto [colour, caption] : mics) {
        auto* dot = new QLabel(box);
        dot->setFixedSize(14, 14);
        dot->setObjectName(QStringLiteral("micDot"));
        dot->setStyleSheet(QStringLiteral("background: %1; border: 1px solid black; border-radius: 7px")
                               .arg(ColorFromBGR(colour).name()));
        l->addWidget(dot);
        l->addWidget(new QLabel(QString::fromUtf8(caption), box));
    }
    l->addStretch();
    return box;
}

// The inner block closes the ini file before the program's own start-up opens the configuration
// again. PaintBoxSize is given first so the program can fit the plan. If the program fails, the
// version title, messages and camera buttons are left unset and false is returned.
bool TformMain::FormCreate()
{
    {
        TMyIniFile cfg(FProgram->CfgFileName());
        forms::ReadBounds(this, cfg);
    }
    FProgram->PaintBoxSize = PaintBox1->size();
    if (!FProgram->FormCreate())
        return false;
    setWindowTitle(CaptionWithVersion(windowTitle()));
    ComboBox2->addItems(FProgram->Settings().messages);
    btnVideoStart->setEnabled(FProgram->CameraEnabled);
    btnVideoStop->setEnabled(FProgram->CameraEnabled);
    RefreshAll();
    return true;
}

// The program is shut down first; the window bounds are then written and flushed to the same
// configuration file.
void TformMain::FormDestroy()
{
    FProgram->FormDestroy();
    TMyIniFile cfg(FProgram->CfgFileName());
    forms::WriteBounds(this, cfg);
    cfg.FlushIni();
}

// Pairs each mirrored widget with its model list, for BuildWindow's FollowSelection and
// RefreshAll's ShowList. A new mirrored list must be added here to be shown and followed. The
// schema list is handled apart, by ShowSchemas.
std::vector<std::pair<QListWidget*, TItemList*>> TformMain::ShownLists()
{
    TMixerModel& m = FProgram->Model();
    return {{listRequest, &m.listRequest}, {listRequest2, &m.listRequest2}, {listActive, &m.listActive},
            {listHist, &m.listHist},       {listLostMic, &m.listLostMic},   {listDeputate, &m.listDeputate},
            {listPresent, &m.listPresent}, {listAbsent, &m.listAbsent},     {ListLost, &m.ListLost}};
}

void TformMain::ShowList(QListWidget* widget, const TItemList& list)
{
    // What the program changes is no selection of the operator's.
    const QSignalBlocker quiet(widget);
    // Rows are compared by text and by the number under Qt::UserRole; only a difference rebuilds
    // the widget, so an unchanged list keeps its scroll position.
    bool same = widget->count() == list.Count();
    for (int i = 0; same && i < list.Count(); ++i)
        same = widget->item(i)->text() == list.TextAt(i) && widget->item(i)->data(Qt::UserRole).toInt() == list.ObjectAt(i);
    if (!same) {
        widget->clear();
        for (int i = 0; i < list.Count(); ++i) {
            auto* item = new QListWidgetItem(list.TextAt(i), widget);
            item->setData(Qt::UserRole, list.ObjectAt(i));
        }
    }
    // The model's index rules: -1 clears both selection and current item; otherwise the row is set
    // only when it differs or is not selected, so no needless scrolling happens.
    const int selected = list.ItemIndex();
    if (selected < 0) {
        widget->clearSelection();
        widget->setCurrentItem(nullptr);
    } else if (widget->currentRow() != selected || !widget->item(selected)->isSelected()) {
        widget->setCurrentRow(selected);
    }
    // The items' colours follow their seats' states.
    widget->viewport()->update();
}

// Every deputy's name is shown whole on the four deputy pages: their width
// is the longest name's in the list's font, with the list's frame, its
// items' margins and its vertical scroll bar. The plan beside them gives way,
// so the window keeps the size it was given.
void TformMain::FitDeputyColumn()
{
    // Only the full deputy list is measured; the other three pages get the same width. An empty
    // list leaves the widths as they were.
    const QFontMetrics metrics(listDeputate->font());
    int longest = 0;
    for (int i = 0; i < listDeputate->count(); ++i)
        longest = std::max(longest, metrics.horizontalAdvance(listDeputate->item(i)->text()));
    if (longest == 0)
        return;
    constexpr int kItemMargins = 12;
    const int width = longest + kItemMargins + 2 * listDeputate->frameWidth() +
                      listDeputate->verticalScrollBar()->sizeHint().width();
    for (QListWidget* list : {static_cast<QListWidget*>(listDeputate), static_cast<QListWidget*>(listPresent),
                              static_cast<QListWidget*>(listAbsent), static_cast<QListWidget*>(ListLost)})
        if (list->minimumWidth() != width)
            list->setMinimumWidth(width);
}

void TformMain::FollowSelection(QListWidget* widget, TItemList& list)
{
    // The captured list lives in the model, which outlives the widget connections.
    // currentRowChanged passes -1 when no row is current.
    connect(widget, &QListWidget::currentRowChanged, this, [&list](int row) { list.Choose(row); });
    // An emptied selection also clears the model's choice, even while a current row remains.
    connect(widget, &QListWidget::itemSelectionChanged, this, [widget, &list] {
        if (widget->selectedItems().isEmpty())
            list.Choose(-1);
    });
}

void TformMain::ShowSchemas()
{
    // Nothing changes while the shown names equal the program's schema list, so the operator's
    // selection stays.
    QStringList shown;
    for (int i = 0; i < listHall->count(); ++i)
        shown << listHall->item(i)->text();
    if (shown == FProgram->listHall)
        return;
    const QListWidgetItem* item = listHall->SelectedItem();
    const QString selected = item ? item->text() : QString();
    const QSignalBlocker quiet(listHall);
    listHall->clear();
    listHall->addItems(FProgram->listHall);
    // The selection is restored by name, not by row; a schema that is gone leaves nothing
    // selected.
    if (const int row = static_cast<int>(FProgram->listHall.indexOf(selected)); !selected.isEmpty() && row >= 0)
        listHall->setCurrentRow(row);
}

void TformMain::RefreshAll()
{
    // The flag stops nested refreshes, for example from a program callback run during one. A null
    // PageControl2 means BuildLeft has not run yet.
    if (FRefreshing || !PageControl2)
        return;
    FRefreshing = true;
    TMixerModel& m = FProgram->Model();
    // Lists are copied first, because FitDeputyColumn measures the names just placed in the full
    // list.
    for (auto [widget, list] : ShownLists())
        ShowList(widget, *list);
    FitDeputyColumn();
    ShowSchemas();
    PageControl2->SetTabText(0, QStringLiteral("Список депутатов - %1").arg(m.listDeputate.Count()));
    PageControl2->SetTabText(1, QStringLiteral("Присутствующие - %1").arg(m.listPresent.Count()));
    PageControl2->SetTabText(2, QStringLiteral("Отсутствующие - %1").arg(m.listAbsent.Count()));
    // The lost tab reads "lost count of entrance count", for example 3 of 120.
    PageControl2->SetTabText(3, QStringLiteral("Потерявшиеся - %1 из %2").arg(m.ListLost.Count()).arg(m.Entrance.size()));
    // The lost tab's fill follows its list.
    PageControl2->Tabs()->update();
    ShowUnitButtons();
    Label1->setText(m.Label1);
    Label2->setText(m.Label2);
    Label14->setText(m.Label14);
    Label15->setText(m.Label15);
    Label16->setText(FProgram->Label16);
    SpeedButton11->setChecked(FProgram->StopDown);
    PaintBox1->update();
    FRefreshing = false;
}

void TformMain::ShowUnitButtons()
{
    // A state that matches no button leaves its whole group unchecked.
    const TDCNLink& unit = FProgram->Unit();
    SpeedButton7->setChecked(unit.SelectorDown == kTagDCN1);
    SpeedButton9->setChecked(unit.SelectorDown == kTagDCN2);
    SpeedButton10->setChecked(unit.SelectorDown == kTagNone);
    SpeedButton6->setChecked(unit.ModeDown == TModeButton::Record30);
    SpeedButton8->setChecked(unit.ModeDown == TModeButton::On30);
    SpeedButton22->setChecked(unit.ModeDown == TModeButton::On0);
    SpeedButton1->setChecked(unit.ActiveDown == 1);
    SpeedButton2->setChecked(unit.ActiveDown == 2);
    SpeedButton5->setChecked(unit.ActiveDown == 4);
}

void TformMain::FormShow()
{
    // Selects the Russian keyboard layout before the operator types a name or search.
    os::SelectRussianKeyboardLayout();
    // The frame at the top, its title bar on the screen: the window is
    // already shown, and the window manager may not have told its frame yet.
    if (const QScreen* screen = this->screen())
        forms::PlaceFrame(this, QPoint(forms::FramePosition(this).x(), screen->availableGeometry().top()));
    raise();
    // The program's own show step runs last, once the window is placed and raised.
    FProgram->FormShow();
}

void TformMain::ShowPhoto(int card)
{
    // A missing photo clears the label rather than keeping the previous deputy's.
    const QImage photo = FProgram->LoadPhoto(card);
    if (photo.isNull())
        Image1->clear();
    else
        Image1->setPixmap(QPixmap::fromImage(photo));
}

void TformMain::ImageUpdate(const QListWidgetItem* item)
{
    // On the deputy pages the number under Qt::UserRole is the card, used to load the photo.
    ShowPhoto(item->data(Qt::UserRole).toInt());
}

void TformMain::LocateSeat(int seat)
{
    // repaint draws the highlight at once and processEvents lets it appear before focus moves. The
    // highlight stays until the mouse leaves that seat on the plan.
    FProgram->Model().SelectedSeat = seat;
    PaintBox1->Located = seat;
    PaintBox1->repaint();
    QCoreApplication::processEvents();
    listRequest->setFocus();
}

int TformMain::SeatOfDeputy(const QString& name) const
{
    // Exact match on the name, first seat wins; -1 when no seat carries it.
    const TMixerModel& m = FProgram->Model();
    for (int i = 0; i < m.SeatCount(); ++i)
        if (m.SeatName(i) == name)
            return i;
    return -1;
}

void TformMain::LocateDeputy(const QListWidgetItem* item)
{
    // An unknown name does nothing: neither camera message nor highlight.
    const int seat = SeatOfDeputy(item->text());
    if (seat < 0)
        return;
    FProgram->VideoPort().VideoMessage(seat);
    LocateSeat(seat);
}

// The seat is taken before the wait: the list may change meanwhile.
void TformMain::ListRequestAction(const QListWidgetItem* item)
{
    // The item holds a seat number, which is all the model is given.
    FProgram->Model().RequestListAction(item->data(Qt::UserRole).toInt());
}

void TformMain::ListActiveAction(const QListWidgetItem* item)
{
    // The seat is read before waiting: during the 30 ms wait a refresh may rebuild the list and
    // delete this item.
    const int seat = item->data(Qt::UserRole).toInt();
    WaitWithMessages(30);
    FProgram->Model().PlanDoubleClick(seat);
}

void TformMain::PopupAction(int tag)
{
    TMixerModel& m = FProgram->Model();
    // Acts on the seat set when the context menu opened. Without a unit or a microphone on that
    // seat it returns. Tag 1 switches on, 2 off, and 3 calls MicShift; notebook seats pass false
    // as the second argument.
    const int seat = m.SelectedSeat;
    TDCN* unit = m.Unit();
    if (!unit || !m.HasMic(seat))
        return;
    const TZone& z = FProgram->Plan().Seats[seat];
    const auto mic = static_cast<std::uint16_t>(z.Mic);
    if (tag == 1)
        unit->MicOn(mic, !z.Notebook);
    else if (tag == 2)
        unit->MicOff(mic, !z.Notebook);
    else
        unit->MicShift(mic);
}

// Index to list mapping; it must match the page order in BuildLeft and ActiveDeputyItems.
TListBox* TformMain::ActiveDeputyList() const
{
    switch (PageControl2->currentIndex()) {
    case 1: return listPresent;
    case 2: return listAbsent;
    case 3: return ListLost;
    default: return listDeputate;
    }
}

const TItemList& TformMain::ActiveDeputyItems()
{
    TMixerModel& m = FProgram->Model();
    switch (PageControl2->currentIndex()) {
    case 1: return m.listPresent;
    case 2: return m.listAbsent;
    case 3: return m.ListLost;
    default: return m.listDeputate;
    }
}

void TformMain::ListCharsClick(int row)
{
    // Selects the first name that compares at or after the letter, by UTF-16 code units, on the
    // shown page. The jump is right only while the list is sorted. If no name reaches the letter,
    // nothing happens.
    const QString letter = listChars->item(row)->text();
    const TItemList& items = ActiveDeputyItems();
    for (int i = 0; i < items.Count(); ++i)
        if (items.TextAt(i) >= letter) {
            TListBox* list = ActiveDeputyList();
            list->setCurrentRow(i);
            list->scrollToItem(list->item(i), QAbstractItemView::PositionAtTop);
            ShowPhoto(items.ObjectAt(i));
            return;
        }
}

// ---- schemas ----

void TformMain::SpeedButton20Click()
{
    TInputQuestion question;
    question.caption = QStringLiteral("Новая схема");
    question.prompt = QStringLiteral("Название");
    // Cancelling the input leaves everything as it was.
    const std::optional<QString> typed = Questions().Input(question);
    if (!typed)
        return;
    // The typed name and today's date give the schema's name, which is checked against the known
    // schemas before saving.
    const QString name = TMixerProgram::SchemaNameFrom(*typed, QDate::currentDate());
    if (FProgram->listHall.contains(name)) {
        TMessageQuestion ask;
        ask.kind = TMsgKind::Warning;
        ask.text = QStringLiteral("Такая схема уже существует. Переписать?");
        ask.buttons = {TMsgButton::Yes, TMsgButton::No};
        // Anything but Yes keeps the existing schema.
        if (Questions().Ask(ask) != TMsgButton::Yes)
            return;
    }
    FProgram->SaveSchema(name);
    RefreshAll();
}

void TformMain::SpeedButton19Click()
{
    FProgram->SaveTmpSchema();
    RefreshAll();
}

// Each action names the schema shown on screen, never a row of a list that
// may have changed since.
void TformMain::SpeedButton21Click()
{
    // Without a selected schema nothing is deleted.
    if (const QListWidgetItem* item = listHall->SelectedItem()) {
        FProgram->DeleteSchema(item->text());
        RefreshAll();
    }
}

void TformMain::SpeedButton12Click()
{
    FProgram->ListSchemas();
    RefreshAll();
}

void TformMain::SpeedButton15Click()
{
    // Nothing in the window is refreshed after clearing.
    FProgram->ClearSchema();
}

void TformMain::listHallDblClick(QListWidgetItem* item)
{
    FProgram->ApplySchema(item->text());
}

// ---- cameras, the chairman's messages, the saved state ----

void TformMain::btnVideoStartClick()
{
    // Clicking a checked checkable button unchecks it, so both buttons are set by hand each time
    // to keep exactly one checked.
    FProgram->Camera().Active = true;
    btnVideoStop->setChecked(false);
    btnVideoStart->setChecked(true);
}

void TformMain::btnVideoStopClick()
{
    FProgram->Camera().Active = false;
    btnVideoStart->setChecked(false);
    btnVideoStop->setChecked(true);
}

void TformMain::SpeedButton16Click()
{
    // Points the camera at the rostrum seat from the plan.
    FProgram->Camera().VideoUp(FProgram->Plan().RostrumSeat());
}

void TformMain::SpeedButton18Click()
{
    FProgram->Model().GetAndUpdateCards(true);
}

void TformMain::SpeedButton11Click(bool down)
{
    // The flag is set first; if sending fails, the flag and the button go back to the former
    // state.
    FProgram->StopDown = down;
    if (!FProgram->StopSendClick(down)) {
        FProgram->StopDown = !down;
        SpeedButton11->setChecked(!down);
    }
}

void TformMain::BitBtn2Click()
{
    FProgram->SendMsg(ComboBox2->currentText());
}

void TformMain::BitBtn3Click()
{
    // An empty message is what the remove button sends.
    FProgram->SendMsg(QString());
}

void TformMain::Button1Click()
{
    // The model state is written and flushed to the configuration file at once.
    TMyIniFile cfg(FProgram->CfgFileName());
    FProgram->Model().SaveState(cfg);
    cfg.FlushIni();
}

void TformMain::Button2Click()
{
    TMyIniFile cfg(FProgram->CfgFileName());
    // Loading writes nothing back, so no flush follows.
    FProgram->Model().LoadState(cfg);
}

// ---- printouts ----

void TformMain::PrintList(controls::TPreviewPages& pages)
{
    TMixerModel& m = FProgram->Model();
    // Index 1 prints the present list, 2 the absent, 3 the lost, anything else the full list, each
    // with its own title and one shared time.
    const QDateTime now = QDateTime::currentDateTime();
    switch (PageControl2->currentIndex()) {
    case 1: DrawDoc(pages, FProgram->MeetingTitle, QStringLiteral("Список депутатов присутствующих в зале"), m.listPresent, now); break;
    case 2: DrawDoc(pages, FProgram->MeetingTitle, QStringLiteral("Список депутатов отсутствующих на заседании ВП ОВ"), m.listAbsent, now); break;
    case 3: DrawDoc(pages, FProgram->MeetingTitle, QStringLiteral("Список депутатов отсутствующих в зале"), m.ListLost, now); break;
    default: DrawDoc(pages, FProgram->MeetingTitle, QStringLiteral("Список депутатов ВП ОВ"), m.listDeputate, now); break;
    }
}

void TformMain::PrintHall(controls::TPreviewPages& pages)
{
    TMixerModel& m = FProgram->Model();
    // The hall printout shows the present deputies on the plan and its picture; seat names come
    // from the model.
    DrawHall(pages, FProgram->MeetingTitle, QStringLiteral("Список депутатов присутствующих на заседании ВП ОВ"),
             m.listPresent, FProgram->Plan(), FProgram->PlanPicture, [&m](int seat) { return m.SeatName(seat); },
             QDateTime::currentDateTime());
}

void TformMain::BitBtn1Click()
{
    // The preview is a local object, so the loop keeps this frame alive, waiting for events, until
    // the preview is hidden.
    controls::TPreviewPages pages = MakeMixerPages();
    pages.BeginBuild();
    PrintList(pages);
    pages.EndBuild();
    controls::TformPreview preview(pages, this);
    preview.setWindowModality(Qt::ApplicationModal);
    preview.show();
    while (preview.isVisible())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void TformMain::BitBtn4Click()
{
    controls::TPreviewPages pages = MakeMixerPages();
    // Hall pages are built only when a printer exists; otherwise the preview opens empty.
    if (!QPrinterInfo::availablePrinters().isEmpty()) {
        pages.BeginBuild();
        PrintHall(pages);
        pages.EndBuild();
    }
    controls::TformPreview preview(pages, this);
    preview.setWindowModality(Qt::ApplicationModal);
    preview.show();
    while (preview.isVisible())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// ---- the seat window ----

TformParam::TformParam(TformMain& main, int seat)
    : QDialog(&main, Qt::WindowStaysOnTopHint), FMain(main), FSeat(seat)
{
    // Staying on top keeps the seat editor above the main window while it is modal.
    setWindowTitle(QStringLiteral("formPopup"));
    auto* l = new QGridLayout(this);
    auto* nameBox = new QGroupBox(QStringLiteral("Фамилия И.О./  организация"), this);
    auto* nl = new QHBoxLayout(nameBox);
    Edit1 = new QLineEdit(nameBox);
    nl->addWidget(Edit1);
    SpeedButton1 = Button(QStringLiteral("Депутат"), nameBox);
    SpeedButton2 = Button(QStringLiteral("Приглашенный"), nameBox);
    SpeedButton3 = Button(QStringLiteral("Из буфера"), nameBox);
    nl->addWidget(SpeedButton1);
    nl->addWidget(SpeedButton2);
    nl->addWidget(SpeedButton3);
    l->addWidget(nameBox, 0, 0, 1, 4);
    Label7 = new QLabel(this);
    // A flat red cross beside the card label clears the seat's card at once.
    Label8 = new QPushButton(QStringLiteral("✕"), this);
    Label8->setFlat(true);
    Label8->setStyleSheet(QStringLiteral("color: red"));
    l->addWidget(Label7, 1, 0);
    l->addWidget(Label8, 1, 1);
    Edit2 = new QLineEdit(this);
    l->addWidget(new QLabel(QStringLiteral("IP адрес пульта"), this), 2, 0);
    l->addWidget(Edit2, 2, 1);
    SpinEdit3 = new QSpinBox(this);
    // The microphone field starts at 1, so a seat without a microphone shows 1; BitBtn1Click tells
    // that apart through FShownMic.
    SpinEdit3->setRange(1, 1024);
    SpinEdit1 = new QSpinBox(this);
    SpinEdit1->setRange(0, 1024);
    SpinEdit2 = new QSpinBox(this);
    SpinEdit2->setRange(0, 1024);
    l->addWidget(new QLabel(QStringLiteral("№ микрофона"), this), 3, 0);
    l->addWidget(SpinEdit3, 3, 1);
    l->addWidget(new QLabel(QStringLiteral("Камера"), this), 4, 0);
    l->addWidget(SpinEdit1, 4, 1);
    l->addWidget(new QLabel(QStringLiteral("Пресет"), this), 5, 0);
    l->addWidget(SpinEdit2, 5, 1);
    BitBtn4 = Button(QStringLiteral("Показать"), this);
    SpeedButton5 = Button(QStringLiteral("Включить"), this);
    SpeedButton6 = Button(QStringLiteral("Выключить"), this);
    BitBtn6 = Button(QStringLiteral("Запрос на вкл."), this);
    SpeedButton7 = Button(QStringLiteral("В блокнот"), this);
    SpeedButton8 = Button(QStringLiteral("Из блокнота"), this);
    SpeedButton4 = Button(QStringLiteral("Черный список"), this, true);
    BitBtn1 = Button(QStringLiteral("Сохранить"), this);
    BitBtn3 = Button(QStringLiteral("На один раз"), this);
    BitBtn2 = Button(QStringLiteral("Не сохранять"), this);
    // The action buttons take one row each under the fields, and the three closing buttons share
    // the last row.
    int row = 6;
    for (QPushButton* b : {BitBtn4, SpeedButton5, SpeedButton6, BitBtn6, SpeedButton7, SpeedButton8, SpeedButton4})
        l->addWidget(b, row++, 0, 1, 2);
    l->addWidget(BitBtn1, row, 0);
    l->addWidget(BitBtn3, row, 1);
    l->addWidget(BitBtn2, row, 2);

    for (QPushButton* b : {SpeedButton1, SpeedButton2})
        connect(b, &QPushButton::clicked, this, [this, b] { SpeedButton1Click(b); });
    connect(SpeedButton3, &QPushButton::clicked, this, [this] { SpeedButton3Click(); });
    connect(Label8, &QPushButton::clicked, this, [this] { Label8Click(); });
    connect(SpeedButton4, &QPushButton::clicked, this, [this] { SpeedButton4Click(); });
    connect(BitBtn4, &QPushButton::clicked, this, [this] { BitBtn4Click(); });
    connect(SpeedButton5, &QPushButton::clicked, this, [this] { SpeedButton5Click(); });
    connect(SpeedButton6, &QPushButton::clicked, this, [this] { SpeedButton6Click(); });
    connect(BitBtn6, &QPushButton::clicked, this, [this] { BitBtn6Click(); });
    connect(SpeedButton7, &QPushButton::clicked, this, [this] { SpeedButton7Click(); });
    connect(SpeedButton8, &QPushButton::clicked, this, [this] { SpeedButton8Click(); });
    connect(BitBtn3, &QPushButton::clicked, this, [this] { BitBtn3Click(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    // The do-not-save button closes without writing the fields, though card and black-list changes
    // were already applied.
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

void TformParam::SpeedButton1Click(const QPushButton* sender)
{
    // The clicked button's caption becomes the name text.
    Edit1->setText(sender->text());
}

void TformParam::SpeedButton3Click()
{
    // Clipboard text goes through CleanSeatName before it becomes the name.
    Edit1->setText(CleanSeatName(QApplication::clipboard()->text()));
}

void TformParam::Label8Click()
{
    // Written straight into the plan's seat, so closing without saving does not undo it.
    Seat().Card = -1;
    Label7->setText(QStringLiteral("-1"));
}

void TformParam::SpeedButton4Click()
{
    // Like the card, the black-list flag is applied at once, not on save.
    Seat().BlackList = SpeedButton4->isChecked();
}

void TformParam::BitBtn4Click()
{
    // Shows the seat on camera, then waits a second while events keep running.
    FMain.Program().VideoPort().VideoMessage(FSeat);
    WaitWithMessages(1000);
}

TZone& TformParam::Seat()
{
    // Reference into the plan's seats; FSeat must be a valid index for the dialog's lifetime.
    return FMain.Program().Plan().Seats[FSeat];
}

bool TformParam::NotebookSeat()
{
    // Judged by the seat's colour, while FormShow enables the notebook buttons from the seat's
    // Notebook flag.
    return Seat().Color == kColorNotebook;
}

TDCN* TformParam::Unit()
{
    // Null when the seat has no microphone or there is no unit; every microphone action then does
    // nothing but close.
    return FMain.Program().Model().HasMic(FSeat) ? FMain.Program().Model().Unit() : nullptr;
}

void TformParam::FormShow()
{
    setWindowTitle(QStringLiteral("№ ") + QString::number(FSeat));
    const TZone& z = Seat();
    Edit1->setText(z.Rem);
    Edit2->setText(z.IP);
    SpinEdit3->setValue(z.Mic);
    // Recorded after the spin box clamps the value: a seat with microphone 0 shows 1, and
    // FShownMic becomes 1.
    FShownMic = SpinEdit3->value();
    SpinEdit1->setValue(z.Camera);
    SpinEdit2->setValue(z.Preset);
    SpeedButton4->setChecked(z.BlackList);
    Label7->setText(CardToStr(z.Card));
    BitBtn6->setEnabled(!z.Notebook);
    SpeedButton7->setEnabled(!z.Notebook);
    SpeedButton8->setEnabled(z.Notebook);
    // The size is fitted first so the centre used for placing it on the main window is the final
    // one.
    adjustSize();
    const QRect main = FMain.geometry();
    move(main.center() - rect().center());
}

void TformParam::SpeedButton5Click()
{
    if (TDCN* unit = Unit()) {
        const auto mic = static_cast<std::uint16_t>(Seat().Mic);
        // A seat that is requesting is moved on with MicShift instead of being switched on.
        if (Seat().MicState == msRequest)
            unit->MicShift(mic);
        else
            unit->MicOn(mic, !NotebookSeat());
    }
    accept();
}

void TformParam::SpeedButton6Click()
{
    if (TDCN* unit = Unit()) {
        const auto mic = static_cast<std::uint16_t>(Seat().Mic);
        // A requesting seat is taken off the request list instead of being switched off.
        if (Seat().MicState == msRequest)
            unit->RemoveFromRequests(mic);
        else
            unit->MicOff(mic, !NotebookSeat());
    }
    accept();
}

void TformParam::BitBtn6Click()
{
    // A requesting seat is left alone; a seat that is on is switched off before it joins the
    // request list.
    if (TDCN* unit = Unit(); unit && Seat().MicState != msRequest) {
        const auto mic = static_cast<std::uint16_t>(Seat().Mic);
        if (Seat().MicState == msOn)
            unit->MicOff(mic, !NotebookSeat());
        unit->AppendToRequests(mic);
    }
    accept();
}

void TformParam::SpeedButton7Click()
{
    // Goes through the program, with no check for a unit or microphone.
    FMain.Program().AddToNotebook(FSeat);
    accept();
}

void TformParam::SpeedButton8Click()
{
    // Without a unit or microphone nothing is removed, but the dialog still closes.
    if (TDCN* unit = Unit())
        unit->RemoveFromNotebook(static_cast<std::uint16_t>(Seat().Mic));
    accept();
}

void TformParam::BitBtn3Click()
{
    // Only the cleaned name is written to the seat; IP, microphone, camera and preset fields are
    // discarded.
    Seat().Rem = CleanSeatName(Edit1->text());
    accept();
}

void TformParam::BitBtn1Click()
{
    // The field starts at 1: a seat without a microphone that the operator
    // left so keeps none, rather than taking microphone 1 of another seat.
    const int mic = Seat().Mic < 1 && SpinEdit3->value() == FShownMic ? Seat().Mic : SpinEdit3->value();
    // Name, IP, microphone, camera and preset are saved together through the program.
    FMain.Program().SavePlace(FSeat, Edit1->text(), Edit2->text(), mic, SpinEdit1->value(), SpinEdit2->value());
    accept();
}

} // namespace rudivi::mixer
