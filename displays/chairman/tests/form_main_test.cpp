// The Chairman's window offscreen, without a Server: its design fitted to
// the monitor, the clock drawn by the paint handler (a repaint keeps it),
// the plan's circles and the lists as the model gives them.
#include "displays/chairman/app/form_main.h"
#include "displays/chairman/app/glass_pane.h"

#include "controls/forms/unit_dbl.h"
#include "controls/forms/unit_msg.h"
#include "registration/desk/desk_status_bar.h"
#include "display/test_display.h"
#include "runtime/forms/application.h"
#include "runtime/numbers.h"
#include "runtime/tests/one_screen.h"
#include "runtime/questions.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTime>
#include <QtTest/QTest>

namespace rudivi::chairman {
namespace {

using link::TVariant;

class ChairmanForm : public rudivi::testing::TDisplayTest {
protected:
    void SetUp() override
    {
        TDisplayTest::SetUp();
        auto questions = std::make_unique<TScriptedQuestions>();
        FQuestions = questions.get();
        FOld = SetQuestions(std::move(questions));
    }
    void TearDown() override
    {
        form.reset();
        SetQuestions(std::move(FOld));
        TDisplayTest::TearDown();
    }
    void Make(const QString& clockFolder = QStringLiteral(RUDIVI_CLOCK_DIR))
    {
        TChairmanOptions options;
        options.clockFolder = clockFolder;
        options.now = [this] { return now; };
        options.link.log = [this](const QString& line) { log << line; };
        form = std::make_unique<TformMain>(controls::TWorkstationSettings{}, options);
        form->show();
        form->PrepareScreen();
    }

    QTime now{14, 30};
    QStringList log;
    std::unique_ptr<TformMain> form;
    TScriptedQuestions* FQuestions = nullptr;

private:
    std::unique_ptr<TQuestions> FOld;
};

bool IsDark(const QColor& c)
{
    return c.lightness() < 80;
}

TEST_F(ChairmanForm, TheWindowFillsItsMonitorAndTheClockTakesTheSmallerRatio)
{
    Make();
    EXPECT_EQ(form->geometry(), QRect(0, 0, 1920, 1080));
    // Frameless: no title bar or border outside the monitor.
    EXPECT_TRUE(form->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(form->frameGeometry(), QRect(0, 0, 1920, 1080));
    EXPECT_DOUBLE_EQ(form->ScreenScale(), 1080.0 / TformMain::kDesignHeight);
    EXPECT_EQ(form->ClockPosition(), QPoint(RoundHalfEvenToInt(16 * 1080.0 / 1024), RoundHalfEvenToInt(30 * 1080.0 / 1024)));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Председатель"));
    EXPECT_TRUE(form->StatusBar1->PanelText(0).startsWith(QStringLiteral("v")));
    EXPECT_EQ(form->GlassPane1->ColorAngle(), 0);
    EXPECT_EQ(form->GlassPane2->ColorAngle(), 180);
    EXPECT_EQ(form->GlassPane1->TransparentEnd(), 0);
    // The second window is centred on the fitted window.
    EXPECT_EQ(form->formDbl->geometry().center(), form->geometry().center());
}

// On monitors smaller than its design, with the screen fit every program
// installs, shown before its design is scaled to the monitor as the program
// does: the window fills the monitor and every control lies inside it.
TEST(ChairmanOnASmallerMonitor, ScalesEveryControlIntoTheWindow)
{
    for (const QSize monitor : {QSize(1366, 768), QSize(960, 1080)}) {
        SCOPED_TRACE(monitor.width());
        rudivi::testing::TOneScreenApp app(monitor);
        forms::InitApplication(app.App(), TProgram::Chairman);
        auto previous = SetQuestions(std::make_unique<TScriptedQuestions>());
        {
            TChairmanOptions options;
            options.clockFolder = QStringLiteral(RUDIVI_CLOCK_DIR);
            options.link.log = [](const QString&) {};
            TformMain form(controls::TWorkstationSettings{}, options);
            form.show();
            form.PrepareScreen();
            QApplication::processEvents();
            EXPECT_EQ(form.geometry(), QRect(QPoint(0, 0), monitor));
            EXPECT_DOUBLE_EQ(form.ScreenScale(), std::min(monitor.width() / double(TformMain::kDesignWidth),
                                                          monitor.height() / double(TformMain::kDesignHeight)));
            rudivi::testing::ExpectControlsInsideWindow(&form);
        }
        SetQuestions(std::move(previous));
    }
}

TEST_F(ChairmanForm, ARepaintKeepsTheClock)
{
    Make();
    ASSERT_NE(form->Clock(), nullptr);
    form->Timer1BeforeTimer();
    const QPoint at = form->ClockPosition();
    const QPointF centre = QPointF(at) + form->Clock()->Centre() * form->Clock()->Scale();
    // The minute hand straight down at half past.
    const QPoint minuteHand = (centre + QPointF(0, 55 * form->Clock()->Scale())).toPoint();
    QImage shot = form->grab().toImage();
    EXPECT_TRUE(IsDark(shot.pixelColor(minuteHand))) << shot.pixelColor(minuteHand).name().toStdString();
    // The whole window painted again, within the same minute: still there.
    form->update();
    form->repaint();
    shot = form->grab().toImage();
    EXPECT_TRUE(IsDark(shot.pixelColor(minuteHand)));
    // The next minute moves the hand away.
    now = QTime(14, 45);
    form->Timer1BeforeTimer();
    shot = form->grab().toImage();
    EXPECT_FALSE(IsDark(shot.pixelColor(minuteHand)));
}

TEST_F(ChairmanForm, WithoutTheFaceTheChairmanIsToldAndShowsNoClock)
{
    QTemporaryDir empty;
    Make(empty.path());
    EXPECT_EQ(form->Clock(), nullptr);
    ASSERT_EQ(FQuestions->Asked().size(), 1);
    EXPECT_EQ(FQuestions->Asked()[0].message.text, QStringLiteral("Часы не найдены"));
    form->Timer1BeforeTimer(); // nothing to draw, nothing fails
}

TEST_F(ChairmanForm, PushesFillTheListsTheCountsTheEntranceAndTheMessage)
{
    Make();
    QString text = QStringLiteral("Иванов Иван\r\nПетров Пётр\r\n");
    form->NewMessage(QStringLiteral("SENDLIST"),
                     {TVariant::Text("request"), TVariant::Text(text), TVariant::Bytes(QByteArray(8, '\0'))});
    EXPECT_EQ(form->ListClaim->count(), 2);
    EXPECT_EQ(form->Label4->text(), QStringLiteral("2"));
    // Display only: a click on a line neither selects it nor takes the focus.
    QTest::mouseClick(form->ListClaim->viewport(), Qt::LeftButton, {},
                      form->ListClaim->visualItemRect(form->ListClaim->item(1)).center());
    EXPECT_TRUE(form->ListClaim->selectedItems().isEmpty());
    EXPECT_FALSE(form->ListClaim->hasFocus());
    form->NewMessage(QStringLiteral("ENTRANCE"), {TVariant::Integer(22)});
    EXPECT_TRUE(form->lbEntrance->isVisible());
    EXPECT_EQ(form->lbEntrance->text(), QStringLiteral("На входе зарегистрировалось\n22 депутата"));
    form->NewMessage(QStringLiteral("ENTRANCE"), {TVariant::Byte(0)});
    EXPECT_FALSE(form->lbEntrance->isVisible());
    form->NewMessage(QStringLiteral("MESSAGE"), {TVariant::Text("Перерыв 10 минут")});
    EXPECT_TRUE(form->formMsg->isVisible());
    EXPECT_EQ(form->formMsg->Label1()->text(), QStringLiteral("Перерыв 10 минут"));
    form->NewMessage(QStringLiteral("MESSAGE"), {TVariant::Text(QString())});
    EXPECT_FALSE(form->formMsg->isVisible());
    form->NewMessage(QStringLiteral("SESSION"),
                     {TVariant::Integer(7), TVariant::Boolean(false), TVariant::Boolean(false), TVariant::Boolean(true)});
    EXPECT_EQ(form->Label3->text(), QStringLiteral("ТЕСТ 7-е заседание Высшей Палаты Области Вельмор"));
}

TEST_F(ChairmanForm, TheSecondWindowOpensOnRunAndResultsAndClosesOnStop)
{
    Make();
    form->NewMessage(QStringLiteral("RUN"), {TVariant::Integer(2), TVariant::Integer(5), TVariant::Boolean(false)});
    EXPECT_TRUE(form->formDbl->isVisible());
    EXPECT_TRUE(form->formDbl->Timer2().Enabled());
    EXPECT_EQ(form->formDbl->Screen().TotalTicks, 50);
    form->NewMessage(QStringLiteral("VOTE"), {TVariant::Integer(10), TVariant::Integer(6), TVariant::Integer(2),
                                              TVariant::Integer(1), TVariant::Integer(1), TVariant::Boolean(true),
                                              TVariant::Byte(15)});
    EXPECT_FALSE(form->formDbl->Timer2().Enabled());
    EXPECT_EQ(form->formDbl->Screen().BoardState, 15);
    form->NewMessage(QStringLiteral("STOP"), {TVariant::Null()});
    EXPECT_FALSE(form->formDbl->isVisible());
}

// The rows of the bar's panel that hold ink of its text.
int InkHeight(const QImage& image, const QRect& panel)
{
    int rows = 0;
    for (int y = panel.top(); y <= panel.bottom(); ++y)
        for (int x = panel.left() + 6; x < panel.right() - 2; ++x)
            if (IsDark(image.pixelColor(x, y))) {
                ++rows;
                break;
            }
    return rows;
}

// On a monitor 1.5 times as wide as the design, the status bar's text is
// 1.5 times its design size (10 points), and the bar, as high as its text
// needs, still ends at the window's bottom edge.
TEST_F(ChairmanForm, TheStatusBarTextGrowsWithTheMonitorsWidth)
{
    Make();
    ASSERT_EQ(form->width(), 1920);
    registration::TDeskStatusBar* bar = form->StatusBar1;
    EXPECT_EQ(bar->TextSize(), 15);
    EXPECT_EQ(bar->geometry().bottom(), form->height() - 1);
    EXPECT_EQ(bar->width(), form->width());
    bar->SetPanel(1, QStringLiteral("127.0.0.1"));
    registration::TDeskStatusBar design({120, 220, 0});
    design.resize(1920, design.height());
    design.SetPanel(1, QStringLiteral("127.0.0.1"));
    const int shown = InkHeight(bar->grab().toImage(), bar->PanelRect(1));
    const int designed = InkHeight(design.grab().toImage(), design.PanelRect(1));
    EXPECT_GE(shown * 10, designed * 13) << shown << " rows against " << designed;
    // Every control of the window stands above it.
    for (QWidget* control : {static_cast<QWidget*>(form->listClaim2), static_cast<QWidget*>(form->PaintBox1)})
        EXPECT_LE(control->geometry().bottom(), bar->geometry().top());
}

TEST_F(ChairmanForm, ADoubleClickOnTheStatusBarAsksToEndAndCancelKeepsTheWindow)
{
    Make();
    FQuestions->AnswerButton(TMsgButton::Cancel);
    QTest::mouseDClick(form->StatusBar1, Qt::LeftButton, {}, QPoint(50, 10));
    ASSERT_FALSE(FQuestions->Asked().isEmpty());
    EXPECT_EQ(FQuestions->Asked().back().message.text, QStringLiteral("Завершить работу?"));
    EXPECT_TRUE(form->isVisible());
}

} // namespace
} // namespace rudivi::chairman
