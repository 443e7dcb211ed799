/*
 * Widget tests for the form helpers, run where a QApplication instance exists. Several helpers
 * consult a table keyed by TProgram: the title and version placement, hint timing, and whether
 * main window bounds are read or written. Questions go through a replaceable global. Tests install
 * a TScriptedQuestions that records each asked message and answers with a chosen button, then put
 * the previous one back. Other tests cover text measuring, cell printing, field texts and the
 * tooltip helpers.
 */
#include "runtime/forms/form_kit.h"
#include "runtime/forms/application.h"

#include "runtime/myinifiles.h"
#include "runtime/questions.h"
#include "runtime/tests/widget_app.h"

#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QHelpEvent>
#include <QFontMetrics>
#include <QDeadlineTimer>
#include <QImage>
#include <QListWidget>
#include <QMouseEvent>
#include <QStandardItemModel>
#include <QStyle>
#include <QTemporaryDir>
#include <QFile>
#include <QToolTip>
#include <QPainter>
#include <QWidget>

namespace {

using rudivi::TMsgButton;
using rudivi::TProgram;

using FormKit = rudivi::testing::TWidgetTest;

// Each answer gets a fresh script and form. The form stays shown on Cancel and closes on Yes, and
// exactly one question offering Yes and Cancel is asked either way.
TEST_F(FormKit, AskToCloseClosesOnYesOnly)
{
    for (TMsgButton answer : {TMsgButton::Yes, TMsgButton::Cancel}) {
        auto script = std::make_unique<rudivi::TScriptedQuestions>();
        script->AnswerButton(answer);
        auto* asked = script.get();
        // SetQuestions returns the previous questioner, which is restored at the end of the loop
        // body. The raw pointer asked stays usable while the script is installed.
        auto previous = rudivi::SetQuestions(std::move(script));
        QWidget form;
        form.show();
        rudivi::forms::AskToClose(&form);
        EXPECT_EQ(form.isVisible(), answer != TMsgButton::Yes);
        ASSERT_EQ(asked->Asked().size(), 1);
        EXPECT_EQ(asked->Asked()[0].message.text, QStringLiteral("Завершить работу?"));
        EXPECT_EQ(asked->Asked()[0].message.buttons, (QList<TMsgButton>{TMsgButton::Yes, TMsgButton::Cancel}));
        rudivi::SetQuestions(std::move(previous));
    }
}

// A borderless window with a status bar whose mouse the kit handles.
class TBarForm : public QWidget {
public:
    // The bar is a child covering the bottom 20 pixels of the 400×300 window. The form filters the
    // bar's events so FMouse sees them before the bar does.
    TBarForm() : FBar(new QWidget(this))
    {
        setWindowFlags(Qt::FramelessWindowHint);
        setGeometry(100, 100, 400, 300);
        FBar->setGeometry(0, 280, 400, 20);
        FBar->installEventFilter(this);
    }
    // The mouse on the bar as the platform delivers it, at a point of the screen.
    void Mouse(QEvent::Type type, QPoint global, Qt::MouseButton button, Qt::MouseButtons held)
    {
        // The local position is derived from the global one, as the platform would deliver it, so
        // the handler can rely on either.
        QMouseEvent event(type, FBar->mapFromGlobal(global), global, button, held, Qt::NoModifier);
        QApplication::sendEvent(FBar, &event);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The event is consumed only when FMouse.Event reports it handled; otherwise it goes to
        // the base filter.
        return (watched == FBar && FMouse.Event(event)) || QWidget::eventFilter(watched, event);
    }

private:
    QWidget* FBar;
    rudivi::forms::TStatusBarCloseOrDrag FMouse{this};
};

// Where no window manager moves it, the window follows a press that moved
// past the drag distance, not a press alone nor a smaller move; a double
// click asks to end.
TEST_F(FormKit, TheStatusBarDragsPastTheDragDistanceAndAsksOnADoubleClick)
{
    auto script = std::make_unique<rudivi::TScriptedQuestions>();
    script->AnswerButton(TMsgButton::Cancel);
    auto* asked = script.get();
    auto previous = rudivi::SetQuestions(std::move(script));
    TBarForm form;
    form.show();
    const QPoint start = form.pos();
    const QPoint at = form.mapToGlobal(QPoint(50, 290));
    const int distance = QApplication::startDragDistance();

    // The first press, move and release stay one pixel inside the drag distance, so the window
    // must not move.
    form.Mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    form.Mouse(QEvent::MouseMove, at + QPoint(distance - 1, 0), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(form.pos(), start) << "a move within the drag distance";
    form.Mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    // A press followed by a double click asks the close question once. The Cancel answer keeps the
    // form shown, and the double click starts no drag.
    form.Mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    form.Mouse(QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
    form.Mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    ASSERT_EQ(asked->Asked().size(), 1);
    EXPECT_EQ(asked->Asked()[0].message.text, QStringLiteral("Завершить работу?"));
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.pos(), start);

    form.Mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    // Past the drag distance the window moves by the whole offset from the press point, not that
    // offset minus the threshold. After the last move it sits at start plus (distance+60, 40).
    form.Mouse(QEvent::MouseMove, at + QPoint(distance + 30, 20), Qt::NoButton, Qt::LeftButton);
    form.Mouse(QEvent::MouseMove, at + QPoint(distance + 60, 40), Qt::NoButton, Qt::LeftButton);
    form.Mouse(QEvent::MouseButtonRelease, at + QPoint(distance + 60, 40), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(form.pos(), start + QPoint(distance + 60, 40));
    // A move without the button after the release leaves the window.
    form.Mouse(QEvent::MouseMove, at + QPoint(300, 100), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(form.pos(), start + QPoint(distance + 60, 40));
    rudivi::SetQuestions(std::move(previous));
}

// For Operator the version is added to the title as " (v…)" and nothing is returned. For Hall the
// title is kept and "v…" is returned. AboutText is the program's title line, then "V" and the
// version, then a newline.
TEST_F(FormKit, VersionGoesWhereTheTableSays)
{
    const QString v = rudivi::GetProgramVersion();
    QWidget form;
    form.setWindowTitle(QStringLiteral("Оператор"));
    EXPECT_EQ(rudivi::forms::ShowVersion(&form, TProgram::Operator), QString());
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Оператор (v") + v + QLatin1Char(')'));

    QWidget hall;
    hall.setWindowTitle(QStringLiteral("Зал"));
    EXPECT_EQ(rudivi::forms::ShowVersion(&hall, TProgram::Hall), QLatin1Char('v') + v);
    EXPECT_EQ(hall.windowTitle(), QStringLiteral("Зал"));

    EXPECT_EQ(rudivi::forms::AboutText(TProgram::Relayon), QStringLiteral("Rudivi - Relayon\nV") + v + QLatin1Char('\n'));
}

} // namespace

namespace {

TEST_F(FormKit, BoundsRoundTripThroughTheSettingsFile)
{
    // Bounds are stored as left;top;right;bottom, with right and bottom meaning left plus width
    // and top plus height, unlike QRect::right(). So 10;20;410;320 is 400×300 at (10,20), and a
    // 200×100 form at (30,40) is written as 30;40;230;140.
    QStringList lines{QStringLiteral("[Main]"), QStringLiteral("Bounds=10;20;410;320")};
    rudivi::TMyIniFile file(&lines);
    QWidget form;
    form.setGeometry(1, 2, 3, 4);
    rudivi::forms::ReadBounds(&form, file);
    EXPECT_EQ(form.geometry(), QRect(10, 20, 400, 300));

    form.setGeometry(30, 40, 200, 100);
    rudivi::forms::WriteBounds(&form, file);
    EXPECT_EQ(file.ReadRect(QStringLiteral("Main"), QStringLiteral("Bounds"), {}), (rudivi::TRect{30, 40, 230, 140}));

    // Missing: the form keeps its bounds; unreadable: the same, and logged.
    for (const char* text : {"", "Bounds=wide"}) {
        QStringList other{QStringLiteral("[Main]"), QLatin1String(text)};
        rudivi::TMyIniFile bad(&other);
        rudivi::forms::ReadBounds(&form, bad);
        EXPECT_EQ(form.geometry(), QRect(30, 40, 200, 100)) << text;
    }
}

// A single line measures one font line plus 8. Only text before the first tab counts, so a long
// tail after a tab changes nothing. Untabbed long text wraps into more lines as the width shrinks.
TEST_F(FormKit, ListItemHeightMeasuresTheTextBeforeTheFirstTab)
{
    const QFont font;
    const int oneLine = QFontMetrics(font).height() + 8;
    EXPECT_EQ(rudivi::forms::ListItemHeight(font, 400, QStringLiteral("Повестка")), oneLine);
    EXPECT_EQ(rudivi::forms::ListItemHeight(font, 400, QStringLiteral("Повестка\tочень длинный хвост ").repeated(20)),
              rudivi::forms::ListItemHeight(font, 400, QStringLiteral("Повестка")));
    const QString longText = QStringLiteral("слово ").repeated(60);
    const int wide = rudivi::forms::ListItemHeight(font, 600, longText);
    const int narrow = rudivi::forms::ListItemHeight(font, 200, longText);
    EXPECT_GT(wide, oneLine);
    EXPECT_GT(narrow, wide);
    // No width is too small to measure.
    EXPECT_GT(rudivi::forms::ListItemHeight(font, 0, longText), oneLine);
}

// Leftmost and rightmost dark columns of an image, -1 when blank.
std::pair<int, int> InkColumns(const QImage& image)
{
    int first = -1, last = -1;
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (qGray(image.pixel(x, y)) < 128) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
    return {first, last};
}

TEST_F(FormKit, PrintCellDrawsInItsCellsAndTellsTheNextRow)
{
    // Column 2 of width 40 starts at x 80, and row 3 of height 10 starts at y 30. The return value
    // is the row after the text: with a 17-pixel line, (30 + 17) / 10 gives 4. Alignment 0 puts
    // ink left of 200, alignment 1 does not, and the ink stays within x 80 to 480 either way.
    rudivi::forms::TPrintCellText cell;
    cell.columnWidth = 40;
    cell.rowHeight = 10;
    cell.fontSize = 9;
    cell.text = QStringLiteral("Итоги");
    struct Case {
        int horzAlign;
        bool nearLeft;
    } cases[] = {{0, true}, {1, false}};
    for (const auto& c : cases) {
        QImage page(800, 600, QImage::Format_RGB32);
        page.fill(Qt::white);
        QPainter painter(&page);
        cell.horzAlign = c.horzAlign;
        const int next = rudivi::forms::PrintCell(painter, cell, 2, 3, 12);
        painter.end();
        // The height is taken from the painter's font, which PrintCell set, measured at the page's
        // resolution.
        const int lineHeight = QFontMetrics(painter.font(), &page).height();
        EXPECT_EQ(next, (30 + lineHeight) / 10) << c.horzAlign;
        const auto [first, last] = InkColumns(page);
        ASSERT_GE(first, 80);
        EXPECT_LT(last, 480);
        EXPECT_EQ(first < 200, c.nearLeft) << first;
    }

    // A text that wraps ends further down.
    QImage page(800, 600, QImage::Format_RGB32);
    QPainter painter(&page);
    cell.text = QStringLiteral("строка ").repeated(30);
    EXPECT_GT(rudivi::forms::PrintCell(painter, cell, 2, 3, 12), 3 + 2);
}

TEST_F(FormKit, PrintCellOnAPageOfItsOwnUnitsSizesTheFontByThem)
{
    // Hundredths of a millimetre: 12 points are 423 units high.
    rudivi::forms::TPrintCellText cell;
    cell.columnWidth = 100;
    cell.rowHeight = 100;
    cell.fontSize = 12;
    // A point is 1/72 inch and an inch is 2540 hundredths of a millimetre, so 12 points are 12 ×
    // 35.28 ≈ 423 units of pixel size.
    cell.unitsPerPoint = 2540.0 / 72;
    cell.text = QStringLiteral("Депутаты");
    QImage page(21000 / 10, 3000, QImage::Format_RGB32);
    QPainter painter(&page);
    const int next = rudivi::forms::PrintCell(painter, cell, 2, 10, 20);
    EXPECT_EQ(painter.font().pixelSize(), 423);
    // The text's line is about 5 mm: it ends 4..7 rows lower.
    EXPECT_GE(next, 14);
    EXPECT_LE(next, 17);
}

} // namespace

namespace {

// The hover hint shows the full text of whichever item is under the mouse, changes when the mouse
// reaches another item, and goes away once the mouse is below the items.
TEST_F(FormKit, ListHoverHintShowsTheWholeTextOfTheItemUnderTheMouse)
{
    QListWidget list;
    list.resize(120, 200);
    list.addItems({QStringLiteral("первый пункт с длинным текстом"), QStringLiteral("второй")});
    rudivi::forms::InstallListHoverHint(&list);
    list.show();
    auto moveTo = [&](QPoint at) {
        QMouseEvent move(QEvent::MouseMove, at, list.viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(list.viewport(), &move);
    };
    moveTo(list.visualItemRect(list.item(0)).center());
    EXPECT_EQ(QToolTip::text(), list.item(0)->text());
    moveTo(list.visualItemRect(list.item(1)).center());
    EXPECT_EQ(QToolTip::text(), list.item(1)->text());
    moveTo(QPoint(5, list.viewport()->height() - 5)); // below the last item
    // The hint fades out after a short while.
    QDeadlineTimer patience(30000);
    while (QToolTip::isVisible() && !patience.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_FALSE(QToolTip::isVisible());
}

} // namespace

namespace {

// The value is scaled by ppi/96, with halves rounded to even. At 144 ppi: 1 gives 1.5 → 2, 3 gives
// 4.5 → 4, 5 gives 7.5 → 8, and -3 gives -4.5 → -4.
TEST(FormKitText, ScalePPIRoundsHalfToEven)
{
    struct Case {
        int value, ppi, scaled;
    } cases[] = {{24, 96, 24}, {24, 120, 30}, {10, 144, 15}, {1, 144, 2}, {3, 144, 4}, {5, 144, 8}, {-3, 144, -4}, {0, 192, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(rudivi::forms::ScalePPI(c.value, c.ppi), c.scaled) << c.value << " at " << c.ppi;
}

// The time comes first, then the date with a two-digit year.
TEST(FormKitText, StatusClock)
{
    EXPECT_EQ(rudivi::forms::StatusClockText(QDateTime(QDate(2026, 12, 14), QTime(9, 3, 5))),
              QStringLiteral("09:03:05, 14.12.26"));
}

// A null value shows "NULL" in either blob mode. A non-null byte array shows "BLOB" under Shown
// and its own text under AsText. Strings pass through unchanged.
TEST(FormKitText, FieldTexts)
{
    using rudivi::forms::TBlobText;
    struct Case {
        QVariant value;
        TBlobText blobs;
        QString shown;
    } cases[] = {
        {QVariant(QMetaType(QMetaType::QString)), TBlobText::Shown, QStringLiteral("NULL")},
        {QVariant(QMetaType(QMetaType::QByteArray)), TBlobText::AsText, QStringLiteral("NULL")},
        {QVariant(QByteArray("\x01\x02")), TBlobText::Shown, QStringLiteral("BLOB")},
        {QVariant(QByteArray("text")), TBlobText::AsText, QStringLiteral("text")},
        {QVariant(QStringLiteral("памятка")), TBlobText::Shown, QStringLiteral("памятка")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rudivi::forms::MyGetText(c.value, c.blobs), c.shown);

    QStandardItemModel table(1, 2);
    table.setData(table.index(0, 0), QVariant(QMetaType(QMetaType::QString)), Qt::EditRole);
    table.setData(table.index(0, 1), QVariant(QMetaType(QMetaType::QString)), Qt::EditRole);
    // Only the columns in the set are treated as large objects, so the null in column 1 becomes
    // "NULL" while the null in column 0 does not.
    rudivi::forms::TFieldTextModel view(TBlobText::Shown, {1});
    view.setSourceModel(&table);
    EXPECT_NE(view.data(view.index(0, 0)).toString(), QStringLiteral("NULL")); // not a large object
    EXPECT_EQ(view.data(view.index(0, 1)).toString(), QStringLiteral("NULL"));
}

} // namespace

namespace {

// InitApplication applies the program's row of the table. Padmux keeps Qt's hint delays and gets
// the title "Rudivi - Padmux". Call takes its bare name as the title, a 200 ms wake-up delay, a 20
// ms fall-asleep delay and its own hint base colour.
TEST_F(FormKit, ApplicationSettingsOfTheTable)
{
    auto& app = *static_cast<QApplication*>(QCoreApplication::instance());
    rudivi::forms::InitApplication(app, TProgram::Padmux);
    EXPECT_EQ(rudivi::forms::ProgramTitle(), QStringLiteral("Rudivi - Padmux"));
    EXPECT_EQ(QApplication::applicationName(), QStringLiteral("Padmux"));
    const int usualPause = QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay);

    rudivi::forms::InitApplication(app, TProgram::Call);
    EXPECT_EQ(rudivi::forms::ProgramTitle(), QStringLiteral("Call"));
    EXPECT_EQ(QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay), 200);
    EXPECT_EQ(QApplication::style()->styleHint(QStyle::SH_ToolTip_FallAsleepDelay), 20);
    EXPECT_EQ(QToolTip::palette().color(QPalette::ToolTipBase), QColor(0xFC, 0xFC, 0xE9));
    // Checking that the usual pause differs keeps the 200 ms check from passing by chance.
    EXPECT_NE(usualPause, 200);
}

} // namespace

namespace {

// The tip window Qt shows and the intervals of the timers it runs: the one
// that hides the hint after its pause among them.
QWidget* ShownTip()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QStringLiteral("qtooltip_label") && w->isVisible())
            return w;
    return nullptr;
}

QList<int> TimerIntervals(QObject* object)
{
    QList<int> intervals;
    // The event dispatcher lists timers by owner, so a hide timer started on the tip widget shows
    // up here with its interval in milliseconds.
    for (const auto& timer : QAbstractEventDispatcher::instance()->registeredTimers(object))
        intervals << timer.interval;
    return intervals;
}

// Sends the ToolTip help event directly, so the widget shows its hint without waiting for a hover
// pause.
void AskForHint(QWidget* widget)
{
    QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), widget->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(widget, &help);
}

// A program of the table that sets hint timing keeps every hint up for its
// hide pause: a widget's own hint and a list's hover hint alike; a program
// without it leaves Qt's own time.
TEST_F(FormKit, HintsHideAfterTheHidePauseOfTheTable)
{
    auto& app = *static_cast<QApplication*>(QCoreApplication::instance());
    QWidget form;
    form.resize(300, 200);
    auto* button = new QWidget(&form);
    button->setGeometry(0, 0, 100, 30);
    button->setToolTip(QStringLiteral("Вся повестка дня будет отправлены на сервер"));
    auto* list = new QListWidget(&form);
    list->setGeometry(0, 40, 300, 150);
    list->addItem(QStringLiteral("Строка списка"));
    rudivi::forms::InstallListHoverHint(list);
    auto* tipped = new QListWidget(&form); // an item view with an item's own hint
    tipped->setGeometry(100, 0, 200, 40);
    tipped->addItem(QStringLiteral("Строка с подсказкой"));
    tipped->item(0)->setToolTip(QStringLiteral("Подсказка строки"));
    form.show();
    QApplication::processEvents();

    struct Case {
        TProgram program;
        int hidePause; // 0: Qt's own
    } cases[] = {{TProgram::Agenda, 15000}, {TProgram::Padmux, 0}, {TProgram::Operator, 15000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(rudivi::ProgramInfo(c.program).name);
        rudivi::forms::InitApplication(app, c.program);
        EXPECT_EQ(rudivi::forms::HintHidePause(), c.hidePause);

        AskForHint(button);
        QWidget* tip = ShownTip();
        ASSERT_NE(tip, nullptr);
        EXPECT_EQ(QToolTip::text(), button->toolTip());
        EXPECT_EQ(TimerIntervals(tip).contains(15000), c.hidePause == 15000);

        const QPoint onTipped = tipped->visualItemRect(tipped->item(0)).center();
        QHelpEvent itemHelp(QEvent::ToolTip, onTipped, tipped->viewport()->mapToGlobal(onTipped));
        QApplication::sendEvent(tipped->viewport(), &itemHelp);
        tip = ShownTip();
        ASSERT_NE(tip, nullptr);
        EXPECT_EQ(QToolTip::text(), QStringLiteral("Подсказка строки"));
        EXPECT_EQ(TimerIntervals(tip).contains(15000), c.hidePause == 15000);

        const QPoint onItem = list->visualItemRect(list->item(0)).center();
        QMouseEvent move(QEvent::MouseMove, onItem, list->viewport()->mapToGlobal(onItem), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &move);
        tip = ShownTip();
        ASSERT_NE(tip, nullptr);
        EXPECT_EQ(QToolTip::text(), QStringLiteral("Строка списка"));
        EXPECT_EQ(TimerIntervals(tip).contains(15000), c.hidePause == 15000);
        // Hiding the hint and processing events before the next program keeps the previous tip's
        // timers out of the next count.
        QToolTip::hideText();
        QApplication::processEvents();
    }
}

} // namespace

namespace {

// Both calls use the program's settings file in the prepared folder. Call reads and writes the
// bounds. Guest only reads, so the file keeps 10;20;410;320. Hall does neither.
TEST_F(FormKit, MainBoundsFollowTheProgramTable)
{
    QTemporaryDir dir;
    struct Case {
        TProgram program;
        bool reads, writes;
    } cases[] = {{TProgram::Call, true, true}, {TProgram::Guest, true, false}, {TProgram::Hall, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(rudivi::ProgramInfo(c.program).name);
        rudivi::PrepareFolders(c.program, dir.path());
        const QString cfg = rudivi::SettingsFileName(c.program);
        QFile file(cfg);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Main]\r\nBounds=10;20;410;320\r\n");
        file.close();

        QWidget form;
        form.setGeometry(50, 60, 100, 100);
        rudivi::forms::LoadMainBounds(&form, c.program);
        // A read turns 10;20;410;320 into QRect(10, 20, 400, 300); without one the form keeps 50,
        // 60, 100, 100.
        EXPECT_EQ(form.geometry() == QRect(10, 20, 400, 300), c.reads);
        form.setGeometry(30, 40, 200, 100);
        rudivi::forms::StoreMainBounds(&form, c.program);
        rudivi::TMyIniFile stored(cfg);
        EXPECT_EQ(stored.ReadString(QStringLiteral("Main"), QStringLiteral("Bounds"), QString()),
                  c.writes ? QStringLiteral("30;40;230;140") : QStringLiteral("10;20;410;320"));
    }
}

} // namespace
