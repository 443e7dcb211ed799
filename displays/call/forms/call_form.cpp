/*
 * TCallForm builds the courier window around a TCallDesk it holds by reference. Each control event
 * calls a desk method and passes the returned TCallUpdate to Apply, which refills only the lists,
 * photo and plan that update names; ShowState does the first full fill. TCallPlanBox repaints the
 * plan picture and seats from the desk each time, and a resize of the panel refits the plan scale
 * and centres the box. Keys go through an event filter on the call list and the panel as well as
 * through keyPressEvent.
 */
#include "displays/call/forms/call_form.h"

#include "controls/forms/unit_preview.h"
#include "displays/call/forms/call_print.h"
#include "displays/kit/display_colors.h"
#include "registration/desk/desk_status_bar.h"
#include "runtime/numbers.h"
#include "runtime/program.h"

#include <QCoreApplication>
#include <QDialog>
#include <QEventLoop>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPaintEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

namespace rudivi::call {
namespace {

// The photo's inner size; FShape1 adds a 4 px border on each side.
constexpr int kPhotoSize = 420;
// Item data role that holds the line's seat.
constexpr int kSeatRole = Qt::UserRole;
constexpr int kMessageMs = 2000;

void SetColor(QWidget* widget, QPalette::ColorRole role, const QColor& color)
{
    QPalette p = widget->palette();
    p.setColor(role, color);
    widget->setPalette(p);
    // Without auto-fill, a plain widget does not paint its Window palette colour.
    widget->setAutoFillBackground(true);
}

QListWidget* MakeList(QWidget* parent, int itemHeight)
{
    auto* list = new QListWidget(parent);
    list->setUniformItemSizes(true);
    // Rows have a fixed height from the style sheet; uniform sizes let the list skip measuring
    // each item.
    list->setStyleSheet(QStringLiteral("QListWidget::item { height: %1px; padding-left: 2px; }").arg(itemHeight));
    return list;
}

QLabel* Caption(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

TCallPlanBox::TCallPlanBox(const TCallDesk& desk, QWidget* parent) : QWidget(parent), FDesk(desk) {}

void DrawCallPlan(QImage& image, const TCallDesk& desk)
{
    const THallPlan& plan = desk.Plan();
    {
        // This painter ends when the block closes, before the seats are drawn on the same image.
        QPainter painter(&image);
        if (!desk.Picture().isNull())
            painter.drawImage(QRectF(0, 0, desk.Picture().width() * plan.PlanScale, desk.Picture().height() * plan.PlanScale),
                              desk.Picture());
    }
    THallCanvas canvas;
    canvas.Image = &image;
    plan.DrawSeats(canvas, false, kCircleRadius);
    // The selected dot is drawn only for a seat in the table and below SeatCount, over the plain
    // seats.
    if (displays::SeatInTable(desk.SelectedSeat()) && desk.SelectedSeat() < plan.SeatCount)
        plan.DrawSeat(desk.SelectedSeat(), kSelectedColor, canvas, false, kSelectedRadius);
}

void TCallPlanBox::paintEvent(QPaintEvent* event)
{
    // The buffer is reallocated only when the size changes. It is refilled with the window colour
    // on every paint, so earlier dots vanish.
    if (FImage.size() != size())
        FImage = QImage(size(), QImage::Format_RGB32);
    FImage.fill(palette().color(QPalette::Window));
    DrawCallPlan(FImage, FDesk);
    QPainter painter(this);
    painter.setClipRegion(event->region());
    painter.drawImage(0, 0, FImage);
}

TCallForm::TCallForm(TCallDesk& desk, int fontSize, QWidget* parent) : QWidget(parent), FDesk(desk)
{
    setWindowTitle(CaptionWithVersion(QString::fromUtf8(kCaption)));
    resize(1280, 960);
    MakeControls(fontSize);
}

void TCallForm::MakeControls(int fontSize)
{
    QFont font = this->font();
    font.setPointSize(fontSize);
    setFont(font);
    // For example, font size 12 gives rows of 24 px.
    const int itemHeight = 2 * fontSize;

    FListCall = MakeList(this, itemHeight);
    FListHistory = MakeList(this, itemHeight);
    FListRequest = MakeList(this, itemHeight);
    FListRequest2 = MakeList(this, itemHeight);
    FListDeputate = MakeList(this, itemHeight);
    FShape1 = new QWidget(this);
    FShape1->setFixedSize(kPhotoSize + 8, kPhotoSize + 8);
    FImage1 = new QLabel(FShape1);
    FImage1->setGeometry(4, 4, kPhotoSize, kPhotoSize);
    FImage1->setAlignment(Qt::AlignCenter);
    FPanel1 = new QWidget(this);
    FPanel1->setMinimumSize(200, 200);
    // The filter on the panel catches its resize so the plan box can be refitted.
    FPanel1->installEventFilter(this);
    FPaintBox1 = new TCallPlanBox(FDesk, FPanel1);
    FPrintButton = new QPushButton(QStringLiteral("Печать списка записавшихся"), this);
    FStatusBar1 = new registration::TDeskStatusBar({220, 400}, this);
    FStatusBar1->setFixedHeight(24);
    FStatusBar1->SetPanelColor(0, ColorFromBGR(0xA0FFA0));
    FStatusBar1->SetPanel(1, QStringLiteral("Нет связи"));

    auto* grid = new QGridLayout(this);
    auto* calls = new QVBoxLayout;
    calls->addWidget(Caption(QStringLiteral("Вызов"), this));
    calls->addWidget(FListCall);
    calls->addWidget(Caption(QStringLiteral("История"), this));
    calls->addWidget(FListHistory);
    grid->addLayout(calls, 0, 0);
    grid->addWidget(FShape1, 0, 1, Qt::AlignTop);
    grid->addWidget(FPanel1, 0, 2);
    auto* requests = new QVBoxLayout;
    requests->addWidget(Caption(QStringLiteral("Списки депутатов и приглашенных, записавшихся для выступления "), this));
    auto* two = new QHBoxLayout;
    two->addWidget(FListRequest);
    two->addWidget(FListRequest2);
    requests->addLayout(two);
    requests->addWidget(FPrintButton);
    grid->addLayout(requests, 1, 0, 1, 2);
    auto* deputies = new QVBoxLayout;
    deputies->addWidget(Caption(QStringLiteral("Список депутатов"), this));
    deputies->addWidget(FListDeputate);
    grid->addLayout(deputies, 1, 2);
    grid->addWidget(FStatusBar1, 2, 0, 1, 3);
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(0, 3);
    grid->setRowStretch(1, 2);

    // The call selected is the call shown: a click or an arrow key that
    // moves the current row selects that call; a click on the current row
    // selects its seat again (after Esc or the history moved it).
    connect(FListCall, &QListWidget::currentRowChanged, this, [this](int row) { ListCallClick(row); });
    connect(FListCall, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        const int row = FListCall->row(item);
        // currentRowChanged already handles a click on a new row, so this reselects only when the
        // row is already current but its seat is no longer the one selected. Without this test, a
        // click on a new row would load the photo twice.
        if (row != FDesk.SelectedCall() || FDesk.SelectedSeat() != FDesk.Calls()[row].Seat)
            ListCallClick(row);
    });
    connect(FListCall, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { ListCallDblClick(FListCall->row(item)); });
    connect(FListHistory, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { ListHistoryDblClick(FListHistory->row(item)); });
    connect(FListDeputate, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { ListDeputateDblClick(FListDeputate->row(item)); });
    connect(FPrintButton, &QPushButton::clicked, this, [this] { PrintClick(); });
    // The filter sees Enter and Esc before the list handles them.
    FListCall->installEventFilter(this);
}

void TCallForm::ShowState()
{
    // Colours change only when the picture has a colour; otherwise the defaults stay.
    if (const std::optional<QColor> color = FDesk.WindowColor()) {
        SetColor(this, QPalette::Window, *color);
        SetColor(FPanel1, QPalette::Window, *color);
        const QColor light = displays::HighlightColor(*color, 14);
        SetColor(FShape1, QPalette::Window, light);
        SetColor(FListRequest, QPalette::Base, light);
        SetColor(FListRequest2, QPalette::Base, light);
        const QColor dark = displays::ShadowColor(*color, 6);
        SetColor(FListCall, QPalette::Base, dark);
        SetColor(FListHistory, QPalette::Base, dark);
    }
    FListDeputate->clear();
    for (const TDeputy& deputy : FDesk.Deputies())
        FListDeputate->addItem(deputy.Name);
    // Every part is filled on the first show.
    Apply({true, true, true, true, true});
}

void TCallForm::FillLines(QListWidget* list, const QVector<displays::TSeatLine>& lines, bool callText)
{
    list->clear();
    for (const displays::TSeatLine& line : lines) {
        // Call lines are shown without their card prefix; request lines are shown whole.
        auto* item = new QListWidgetItem(callText ? CallText(line.Text) : line.Text, list);
        item->setData(kSeatRole, line.Seat);
    }
}

void TCallForm::Apply(const TCallUpdate& update)
{
    if (update.calls) {
        // Refilled quietly: the desk has chosen the selected call already.
        const QSignalBlocker quiet(FListCall);
        FillLines(FListCall, FDesk.Calls(), true);
        // A SelectedCall of -1 leaves no current row.
        FListCall->setCurrentRow(FDesk.SelectedCall());
    }
    if (update.history)
        FillLines(FListHistory, FDesk.History(), true);
    if (update.requests) {
        FillLines(FListRequest, FDesk.Requests(), false);
        FillLines(FListRequest2, FDesk.Requests2(), false);
    }
    if (update.photo)
        ShowPhoto();
    if (update.plan)
        FPaintBox1->update();
}

void TCallForm::ShowPhoto()
{
    const QImage& photo = FDesk.Photo();
    if (photo.isNull())
        FImage1->clear();
    else
        FImage1->setPixmap(QPixmap::fromImage(photo.scaled(FImage1->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void TCallForm::ListCallClick(int row)
{
    // currentRowChanged gives -1 when the list is cleared or has no current row.
    if (row < 0)
        return;
    Apply(FDesk.SelectCall(row));
    // SelectCall keeps SelectedCall for a row it rejects, so the current row is set back to it
    // quietly.
    if (FListCall->currentRow() != FDesk.SelectedCall()) {
        const QSignalBlocker quiet(FListCall);
        FListCall->setCurrentRow(FDesk.SelectedCall());
    }
}

void TCallForm::ListCallDblClick(int row)
{
    // The result is not used; a repeat of the last answered seat does nothing.
    FDesk.AnswerCall(row);
}

void TCallForm::ListHistoryDblClick(int row)
{
    Apply(FDesk.SelectHistory(row));
}

void TCallForm::ListDeputateDblClick(int row)
{
    TCallUpdate update;
    // When no seat is found, nothing is applied and the message shows instead.
    if (FDesk.FindDeputy(row, &update))
        Apply(update);
    else
        ShowNotFound();
}

void TCallForm::ShowNotFound()
{
    // TformMessage: modal, closes itself after 2 seconds.
    auto* message = new QDialog(this);
    message->setWindowTitle(QString());
    message->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(message);
    layout->addWidget(Caption(QString::fromUtf8(kNotFoundText), message));
    auto* back = new QPushButton(QStringLiteral("Назад"), message);
    layout->addWidget(back);
    connect(back, &QPushButton::clicked, message, &QDialog::close);
    // The dialog deletes itself on close, so FMessage is cleared when it is destroyed.
    connect(message, &QObject::destroyed, this, [this] { FMessage = nullptr; });
    // A precise timer: Qt's default for two seconds and more may fire up to
    // a twentieth early.
    QTimer::singleShot(kMessageMs, Qt::PreciseTimer, message, &QDialog::close);
    FMessage = message;
    // open() shows the dialog window-modal and returns at once.
    message->open();
}

void TCallForm::PrintClick()
{
    // Each page of the printed lists is sized from kPageWidth and kPageHeight.
    controls::TPreviewPages pages(QSizeF(kPageWidth, kPageHeight));
    DrawDoc(pages, FDesk, QDateTime::currentDateTime());
    // When onPreview is set, the pages go to it and no window opens.
    if (onPreview) {
        onPreview(pages);
        return;
    }
    controls::TformPreview preview(pages, this, controls::TformPreview::kCallClientWidth);
    preview.setWindowModality(Qt::ApplicationModal);
    preview.show();
    // The local loop keeps the preview on the stack alive until it is hidden; WaitForMoreEvents
    // sleeps while idle.
    while (preview.isVisible())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void TCallForm::FormResize()
{
    const QSize box = FDesk.FitPlan(FPanel1->size());
    // Centred in the panel; FitPlan keeps the box within the panel, and an empty picture puts a
    // zero box at the centre.
    FPaintBox1->setGeometry((FPanel1->width() - box.width()) / 2, (FPanel1->height() - box.height()) / 2, box.width(),
                            box.height());
    FPaintBox1->update();
}

void TCallForm::resizeEvent(QResizeEvent* event)
{
    // The base handler runs first.
    QWidget::resizeEvent(event);
    FormResize();
}

void TCallForm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        // Esc reaches here when the form itself has the focus; the filter handles Esc from the
        // call list and the panel.
        Apply(FDesk.ClearSelection());
        return;
    }
    QWidget::keyPressEvent(event);
}

bool TCallForm::eventFilter(QObject* watched, QEvent* event)
{
    // A panel resize is not consumed, so it still reaches the base filter.
    if (watched == FPanel1 && event->type() == QEvent::Resize)
        FormResize();
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (watched == FListCall && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            // Enter answers the selected call; with none selected, -1 makes AnswerCall return
            // false.
            ListCallDblClick(FDesk.SelectedCall());
            return true;
        }
        // Esc is consumed in every watched object.
        if (key == Qt::Key_Escape) {
            Apply(FDesk.ClearSelection());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace rudivi::call
