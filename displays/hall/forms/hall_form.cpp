/*
 * Builds the Hall window at a design size of 1280×1024 and shows what a THallView holds: the
 * title, the framed photo, the list of active speakers, the hall plan and the status bar.
 * MakeControls lays everything out at design size. ScaleToMonitor then scales it to the monitor,
 * recomputes the plan's room and the speakers' row height, and makes the message window anew.
 * ShowState fills everything from the view, while Apply redraws only the parts that an update
 * flags, down to single seat circles. The plan is painted into an offscreen image, and the speaker
 * rows read the form's row height by reference, so a rescale reaches them without a new delegate.
 */
#include "displays/hall/forms/hall_form.h"

#include "controls/forms/unit_msg.h"
#include "displays/hall/hall_painter.h"
#include "displays/kit/forms/screen_placement.h"
#include "registration/desk/desk_status_bar.h"
#include "runtime/forms/form_kit.h"
#include "runtime/numbers.h"

#include <QEvent>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPaintEvent>
#include <QScreen>
#include <QStyledItemDelegate>

#include <cmath>

namespace rudivi::hall {
namespace {

constexpr int kStatusHeight = 24; // the room the design keeps for the status bar
constexpr int kPlanRightGap = 24; // the plan stands this far from the right edge
constexpr int kPhotoSize = 420;

// Draws listActive's rows (the list's listActiveDrawItem).
class TSpeakerDelegate : public QStyledItemDelegate {
public:
    // itemHeight refers to THallForm::FItemHeight, so it must live as long as the delegate, which
    // the list owns as the form's child.
    TSpeakerDelegate(const int& itemHeight, QObject* parent) : QStyledItemDelegate(parent), FItemHeight(itemHeight) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const auto* list = qobject_cast<const QListWidget*>(option.widget);
        TSpeakerRowStyle style;
        style.background = ColorFromBGR(kWindowColor);
        style.selection = option.palette.color(QPalette::Highlight);
        style.text = ColorFromBGR(kSpeakerTextColor);
        // Uses the list's own font when the row belongs to a QListWidget, otherwise the option's
        // font.
        style.font = list ? list->font() : option.font;
        DrawSpeakerRow(*painter, option.rect, index.data().toString(), index.row(),
                       option.state.testFlag(QStyle::State_Selected), style);
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        // Every row is as wide as the option rectangle and FItemHeight tall, which matches the
        // list's uniform item sizes.
        return {option.rect.width(), FItemHeight};
    }

private:
    const int& FItemHeight;
};

} // namespace

THallPlanBox::THallPlanBox(const THallView& view, QWidget* parent) : QWidget(parent), FView(view) {}

void THallPlanBox::paintEvent(QPaintEvent* event)
{
    // The image is reallocated only when the box changes size. It is refilled on every paint, so
    // no earlier plan stays under the new one.
    if (FImage.size() != size())
        FImage = QImage(size(), QImage::Format_RGB32);
    FImage.fill(ColorFromBGR(kWindowColor));
    DrawHallPlan(FImage, FView.Plan());
    QPainter painter(this);
    // The whole plan is drawn into the image, but only the damaged region, such as one seat circle
    // from Apply, is copied to the screen.
    painter.setClipRegion(event->region());
    painter.drawImage(0, 0, FImage);
}

THallForm::THallForm(THallView& view, QWidget* parent) : QWidget(parent), FView(view)
{
    setWindowTitle(QStringLiteral("Зал"));
    setWindowFlag(Qt::FramelessWindowHint, true);
    setCursor(Qt::BlankCursor);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, ColorFromBGR(kWindowColor));
    setPalette(p);
    resize(kDesignWidth, kDesignHeight);
    MakeControls();
    FFormMsg = std::make_unique<controls::TformMsg>(FScale, this);
}

THallForm::~THallForm() = default;

void THallForm::MakeControls()
{
    // The plan first, so that everything else stands above it; its room is
    // what the photo, the speakers and the title leave on the right.
    FPaintBox1 = new THallPlanBox(FView, this);
    // At design size the room is x 480, y 110, 1280-480-24 = 776 wide and 1024-110-24-12 = 878
    // high.
    FPaintBox1->setGeometry(480, 110, kDesignWidth - 480 - kPlanRightGap, kDesignHeight - 110 - kStatusHeight - 12);
    // Kept as the room. FitPlanBox later narrows the box itself and right-aligns it within this
    // room.
    FPlanRoom = FPaintBox1->geometry();

    FLabel3 = new QLabel(this);
    FLabel3->setGeometry(20, 8, kDesignWidth - 40, 90);
    FLabel3->setAlignment(Qt::AlignCenter);
    FLabel3->setWordWrap(true);
    FLabel3->setTextFormat(Qt::PlainText);
    FLabel3->setFont(QFont(QStringLiteral("Verdana"), 20, QFont::Bold));

    FShape1 = new QWidget(this);
    // The frame is 428 pixels square. The 420 photo sits 4 pixels inside it, at 28,114.
    FShape1->setGeometry(24, 110, kPhotoSize + 8, kPhotoSize + 8);
    FShape1->setAutoFillBackground(true);
    QPalette frame = FShape1->palette();
    frame.setColor(QPalette::Window, ColorFromBGR(kFrameColor));
    FShape1->setPalette(frame);
    FImage1 = new QLabel(this);
    FImage1->setGeometry(28, 114, kPhotoSize, kPhotoSize);
    FImage1->setAlignment(Qt::AlignCenter);

    FListActive = new QListWidget(this);
    // 1024-550-24-12 = 438 pixels high at design size.
    FListActive->setGeometry(24, 550, kPhotoSize + 8, kDesignHeight - 550 - kStatusHeight - 12);
    FListActive->setFont(QFont(QStringLiteral("Verdana"), 18));
    FListActive->setFrameShape(QFrame::NoFrame);
    FListActive->setSelectionMode(QAbstractItemView::SingleSelection);
    FListActive->setUniformItemSizes(true);
    FListActive->setItemDelegate(new TSpeakerDelegate(FItemHeight, FListActive));
    QPalette lp = FListActive->palette();
    lp.setColor(QPalette::Base, ColorFromBGR(kWindowColor));
    FListActive->setPalette(lp);

    // Three panels, 160, 400 and 400 wide. Panel 0 shows the version, and SetLinkPanels fills
    // panels 1 and 2.
    FStatusBar1 = new registration::TDeskStatusBar({160, 400, 400}, this);
    // Along the bottom edge, as high as its font needs.
    FStatusBar1->setGeometry(0, kDesignHeight - FStatusBar1->height(), kDesignWidth, FStatusBar1->height());
    for (int i = 0; i < 3; ++i)
        FStatusBar1->SetPanelColor(i, ColorFromBGR(kStatusBarColor));
    FStatusBar1->SetPanel(0, forms::ShowVersion(this, TProgram::Hall));
    // Sends the bar's mouse events through eventFilter to the close-or-drag handler.
    FStatusBar1->installEventFilter(this);
    FillSpeakers();
}

void THallForm::ScaleToMonitor()
{
    // Read before scaling, because the scaled list height is compared with it below.
    const int designListHeight = FListActive->height();
    // Restores the box to the full room before scaling, because FitPlanBox may have narrowed it.
    FPaintBox1->setGeometry(FPlanRoom);
    FScale = displays::forms::ScaleToMonitor(this, 0);
    FPlanRoom = FPaintBox1->geometry();
    // The right edge is pinned 24 unscaled pixels from the scaled window's edge.
    FPlanRoom.setRight(width() - 1 - kPlanRightGap);
    if (designListHeight > 0)
        FItemHeight = std::max(1, int(std::lround(kItemHeight * double(FListActive->height()) / designListHeight)));
    // Makes the list ask the delegate's sizeHint again, with the new height.
    FListActive->doItemsLayout();
    // The message window's text takes the same scale (it is made anew: its
    // font is set when it is made).
    FFormMsg = std::make_unique<controls::TformMsg>(FScale, this);
    FitPlanBox();
}

void THallForm::FitPlanBox()
{
    // The hall scaled to fit its room, standing at the room's top right.
    const int width = FView.FitPlan(FPlanRoom.size());
    FPaintBox1->setGeometry(FPlanRoom.right() + 1 - width, FPlanRoom.top(), width, FPlanRoom.height());
    FPaintBox1->update();
}

QRect THallForm::MonitorRect() const
{
    const QScreen* monitor = screen();
    // Falls back to the design rectangle at the origin when the window has no screen.
    return monitor ? monitor->geometry() : QRect(0, 0, kDesignWidth, kDesignHeight);
}

void THallForm::ShowState()
{
    FLabel3->setText(FView.Title());
    FitPlanBox();
    FillSpeakers();
    ShowPhoto();
}

void THallForm::FillSpeakers()
{
    FListActive->clear();
    FListActive->addItems(FView.Speakers());
}

void THallForm::ShowPhoto()
{
    const QImage& photo = FView.Photo();
    // A null photo empties the label, so the previous speaker's photo does not stay.
    if (photo.isNull()) {
        FImage1->clear();
        return;
    }
    // Scaled to fit the 420-pixel label with its aspect kept, and centred by the label's
    // alignment.
    FImage1->setPixmap(QPixmap::fromImage(
        photo.scaled(FImage1->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void THallForm::Apply(const THallUpdate& update)
{
    // Each flag is handled on its own, so one update can redraw several parts.
    if (update.title)
        FLabel3->setText(FView.Title());
    if (update.speakers)
        FillSpeakers();
    if (update.photo)
        ShowPhoto();
    if (update.plan)
        FPaintBox1->update();
    // Only the listed seats' circles are repainted, through the clipped paint handler.
    for (int seat : update.seats)
        FPaintBox1->update(FView.CircleRect(seat));
    if (update.message)
        FFormMsg->ShowText(FView.Message(), MonitorRect());
}

void THallForm::SetLinkPanels(const QString& server, const QString& local)
{
    FStatusBar1->SetPanel(1, server);
    FStatusBar1->SetPanel(2, local);
}

bool THallForm::eventFilter(QObject* watched, QEvent* event)
{
    // An event that the close-or-drag handler takes goes no further.
    if (watched == FStatusBar1 && FStatusBar1Mouse.Event(event))
        return true;
    return QWidget::eventFilter(watched, event);
}

} // namespace rudivi::hall
