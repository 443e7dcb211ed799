// The Server's window offscreen: the status panels' texts and fills, the log
// list's last 1000 lines, the deputy grid's colours and Russian sort, the
// connection menu, the extended pages and the test tab's pushes and "Add".
#include "server/forms/deputy_grid_model.h"
#include "server/forms/form_main.h"
#include "server/forms/hall_paint_box.h"
#include "server/forms/photo_panel.h"
#include "server/forms/seat_search.h"
#include "server/forms/log_list_box.h"
#include "server/forms/server_status_bar.h"
#include "server/forms/test_tab.h"

#include "runtime/numbers.h"
#include "runtime/questions.h"
#include "runtime/vocabulary.h"
#include "runtime/tests/widget_app.h"
#include "server/store/deputies.h"
#include "server/meeting/protocol_file.h"
#include "server/tests/meeting_doubles.h"
#include "server/tests/recording_out.h"

#include <QComboBox>
#include <QScrollArea>
#include <QMouseEvent>
#include <QTest>
#include <QDateTimeEdit>
#include <QLabel>
#include <QPlainTextEdit>
#include <QLineEdit>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace rudivi::server {
namespace {

using testing::RecordedCalls;
using testing::TRecordingOut;

// A window over a meeting model with `deputies` active deputies and `seats`
// empty seats, its results going to recording doubles, its questions scripted.
class MainWindowTest : public rudivi::testing::TWidgetTest {
protected:
    // Installs scripted questions and keeps the source they replace. It also builds the protocol
    // and result calls that every window of the test shares. The window itself is made later, by
    // `Window` or by a test that needs hooks.
    void SetUp() override
    {
        TWidgetTest::SetUp();
        auto scripted = std::make_unique<TScriptedQuestions>();
        FQuestions = scripted.get();
        FPrevious = SetQuestions(std::move(scripted));
        FProtocol = std::make_unique<ProtocolFile>(FDir.path(), QDateTime::currentDateTime());
        FCalls = std::make_unique<ResultCalls>(ResultCalls{FRecorded, FRecorded, FRecorded, *FProtocol});
    }
    void TearDown() override
    {
        // The window goes first, while the scripted questions are still installed; the previous
        // source comes back after it.
        FWindow.reset();
        SetQuestions(std::move(FPrevious));
        TWidgetTest::TearDown();
    }

    // Deputy i gets id i + 1, card 1000 + i and the name "Депутат i" as both names. For example,
    // `Hall(117, 100)` publishes cards 1000 to 1116 over 100 empty seats.
    void Hall(int deputies, int seats)
    {
        std::vector<ActiveDeputy> list;
        for (int i = 0; i < deputies; ++i)
            list.push_back({i + 1, 1000 + i, QStringLiteral("Депутат %1").arg(i), QStringLiteral("Депутат %1").arg(i)});
        FModel.Deputies().Publish(std::move(list));
        FModel.With([&](MeetingState& s) { s.Seats.assign(static_cast<size_t>(seats), MeetingSeat{}); });
    }

    // Made on first use with no hooks. A test that needs hooks sets `FWindow` itself before it
    // calls this.
    TformMain& Window()
    {
        if (!FWindow)
            FWindow = std::make_unique<TformMain>(FOut, FModel, *FCalls, FRecorded);
        return *FWindow;
    }

    QTemporaryDir FDir;
    MeetingModel FModel;
    RecordedCalls FRecorded;
    TRecordingOut FOut;
    std::unique_ptr<ProtocolFile> FProtocol;
    std::unique_ptr<ResultCalls> FCalls;
    TScriptedQuestions* FQuestions = nullptr;
    std::unique_ptr<TQuestions> FPrevious;
    std::unique_ptr<TformMain> FWindow;
};

// The two fills the status panels use, given as BGR integers.
const QColor kPink = ColorFromBGR(0x00C0C0FF);
const QColor kGreen = ColorFromBGR(0x00A0FFA0);

TEST_F(MainWindowTest, RolePanelTextAndFill)
{
    struct Case {
        TWindowRole role;
        bool test;
        const char* text;
        QColor fill;
    };
    // A clone and a reduced window keep their text whatever the test flag is. The flag decides
    // only the fill, which is pink in test mode and green otherwise.
    const Case cases[] = {
        {TWindowRole::Master, true, "Внимание! Тестововый режим", kPink},
        {TWindowRole::Master, false, "Рабочее заседание", kGreen},
        {TWindowRole::Clone, true, "Внимание! Режим дублера", kPink},
        {TWindowRole::Clone, false, "Внимание! Режим дублера", kGreen},
        {TWindowRole::Reduced, false, "Внимание! Усеченный режим", kGreen},
        {TWindowRole::Reduced, true, "Внимание! Усеченный режим", kPink},
    };
    TServerStatusBar bar;
    bar.resize(1200, 24);
    for (const Case& c : cases) {
        bar.SetRole(c.role);
        bar.SetTestFlag(c.test);
        EXPECT_EQ(bar.PanelText(kPanelRole), QString::fromUtf8(c.text));
        EXPECT_EQ(bar.PanelColor(kPanelRole), c.fill) << c.text;
        // The panel is painted with that fill.
        const QImage shot = bar.grab().toImage();
        const QRect panel = bar.PanelRect(kPanelRole);
        // Samples a pixel 4 pixels in from the panel's right edge at its middle height, so the
        // fill is checked as it is painted, not only as it is reported.
        EXPECT_EQ(QColor(shot.pixel(panel.right() - 4, panel.center().y())), c.fill) << c.text;
    }
}

TEST_F(MainWindowTest, CardsAndEntrancePanels)
{
    TServerStatusBar bar;
    bar.resize(1200, 24);
    // The "Карты %1 (%2)" text makes panel 3 pink, and the "Карты в зале:" text makes it green.
    bar.SetPanel(3, QStringLiteral("Карты %1 (%2)").arg(5).arg(6));
    EXPECT_EQ(bar.PanelColor(3), kPink);
    bar.SetPanel(3, QStringLiteral("Карты в зале: %1").arg(6));
    EXPECT_EQ(bar.PanelColor(3), kGreen);

    EXPECT_EQ(bar.PanelText(kPanelEntrance), QStringLiteral("Зарегистрировано 0 деп."));
    EXPECT_EQ(bar.PanelColor(kPanelEntrance), kGreen);
    // The entrance panel starts green and turns pink after `SetChairSend(false)`.
    bar.SetChairSend(false);
    EXPECT_EQ(bar.PanelColor(kPanelEntrance), kPink);
    EXPECT_FALSE(bar.PanelColor(2).isValid()); // the countdown panel is plain
    // Panel 3 starts at x = 701.
    EXPECT_EQ(bar.PanelRect(3).left(), 263 + 350 + 88);
}

TEST_F(MainWindowTest, LogListKeepsTheLast1000Lines)
{
    TLogListBox list;
    for (int i = 0; i < 1005; ++i)
        list.AddLines({{QStringLiteral("line %1").arg(i), i % 2 ? LogError.color : LogSuccess.color}});
    ASSERT_EQ(list.count(), 1000);
    EXPECT_EQ(list.item(0)->text(), QStringLiteral("line 5"));
    EXPECT_EQ(list.item(999)->text(), QStringLiteral("line 1004"));
    EXPECT_EQ(list.item(0)->background().color(), LogError.color);
    EXPECT_EQ(list.item(1)->background().color(), LogSuccess.color);

    // A batch larger than the list keeps its own last 1000 lines.
    std::vector<TLogLine> batch;
    for (int i = 0; i < 1500; ++i)
        batch.push_back({QStringLiteral("batch %1").arg(i), LogEvent.color});
    // Out of 1500 lines, the first 500 are dropped and the list holds "batch 500" to "batch 1499".
    list.AddLines(batch);
    ASSERT_EQ(list.count(), 1000);
    EXPECT_EQ(list.item(0)->text(), QStringLiteral("batch 500"));
    EXPECT_EQ(list.item(999)->text(), QStringLiteral("batch 1499"));

    // A selected line is the blend of its colour with the caption colour at 0.4.
    EXPECT_EQ(TLogListBox::PaintColor(LogSuccess.color, false, Qt::blue), LogSuccess.color);
    // Working the numbers: the line's own colour weighs 102/256, about 0.4, and the caption colour
    // weighs 154/256. Red 250 gives (102 * 250) >> 8 = 99, and blue 250 gives (154 * 250) >> 8 =
    // 150.
    const QColor blended = TLogListBox::PaintColor(QColor(250, 0, 0), true, QColor(0, 0, 250));
    EXPECT_EQ(blended, QColor((102 * 250) >> 8, 0, (154 * 250) >> 8));
}

TEST_F(MainWindowTest, LogListSelectsTheNewestLineOfEachBatch)
{
    TLogListBox list;
    // Ten lines tall, so each batch of 40 has to scroll for its newest line to be seen.
    list.resize(400, 10 * TLogListBox::kLineHeight);
    list.show();
    for (int batch = 0; batch < 3; ++batch) {
        std::vector<TLogLine> lines;
        for (int i = 0; i < 40; ++i)
            lines.push_back({QStringLiteral("b%1 l%2").arg(batch).arg(i), LogSuccess.color});
        list.AddLines(lines);
        QApplication::processEvents();
        const QListWidgetItem* newest = list.item(list.count() - 1);
        ASSERT_EQ(list.currentRow(), list.count() - 1);
        ASSERT_EQ(list.selectedItems().size(), 1);
        EXPECT_EQ(list.selectedItems().front()->text(), QStringLiteral("b%1 l39").arg(batch));
        // Scrolled into view, and painted as a selected line.
        const QRect rect = list.visualItemRect(newest);
        ASSERT_TRUE(list.viewport()->rect().contains(rect)) << batch;
        const QImage shot = list.viewport()->grab().toImage();
        const QColor caption = list.palette().color(QPalette::Active, QPalette::Highlight);
        // The selected line is sampled 1 pixel in from its left edge and has to show the blended
        // colour. The line before it still shows its own colour.
        EXPECT_EQ(shot.pixelColor(rect.left() + 1, rect.center().y()),
                  TLogListBox::PaintColor(LogSuccess.color, true, caption));
        EXPECT_EQ(shot.pixelColor(1, list.visualItemRect(list.item(list.count() - 2)).center().y()),
                  LogSuccess.color);
    }
    // Past the 1000 lines the newest is still the one selected.
    std::vector<TLogLine> many(1200, TLogLine{QStringLiteral("x"), LogEvent.color});
    many.back().text = QStringLiteral("последняя");
    // 1200 lines overflow the list, yet the newest line is selected at row 999.
    list.AddLines(many);
    ASSERT_EQ(list.currentRow(), 999);
    EXPECT_EQ(list.currentItem()->text(), QStringLiteral("последняя"));
}

// Four rows, of which only card 100 (Ёлкин) is red.
std::vector<TGridRow> GridRows()
{
    return {{QStringLiteral("000000300"), QStringLiteral("Жуков Иван Петрович"), QStringLiteral("Жуков И.П."), false},
            {QStringLiteral("000000100"), QStringLiteral("Ёлкин Пётр Ильич"), QStringLiteral("Ёлкин П.И."), true},
            {QStringLiteral("000000400"), QStringLiteral("Абрамов Олег Юрьевич"), QStringLiteral("Абрамов О.Ю."), false},
            {QStringLiteral("000000200"), QStringLiteral("Евдокимов Ян Ильич"), QStringLiteral("Евдокимов Я.И."), false}};
}

// Reads a column's display text row by row in the model's order, which is the order the view
// shows.
QStringList Column(const QAbstractItemModel& model, int column)
{
    QStringList cells;
    for (int row = 0; row < model.rowCount(); ++row)
        cells << model.index(row, column).data().toString();
    return cells;
}

TEST_F(MainWindowTest, DeputyGridSortsRussianAndColoursRedRows)
{
    TformMain& window = Window();
    window.SetDeputies(GridRows());
    const QAbstractItemModel& model = *window.GridDeputate->model();
    // Ё sorts among the Е names, not before А as its code does.
    EXPECT_EQ(Column(model, TDeputyGridModel::colFio),
              (QStringList{"Абрамов О.Ю.", "Евдокимов Я.И.", "Ёлкин П.И.", "Жуков И.П."}));
    // The red row, third in name order, has a background, while the other rows have none.
    EXPECT_EQ(model.index(2, 0).data(Qt::BackgroundRole).value<QColor>(), ColorFromBGR(0x000000FF));
    EXPECT_FALSE(model.index(0, 0).data(Qt::BackgroundRole).isValid());

    // In descending card order, the red card 100 ends up last, at row 3.
    window.GridDeputate->sortByColumn(TDeputyGridModel::colCard, Qt::DescendingOrder);
    EXPECT_EQ(Column(model, TDeputyGridModel::colCard),
              (QStringList{"000000400", "000000300", "000000200", "000000100"}));
    // The red row keeps its colour wherever it went.
    EXPECT_EQ(model.index(3, 0).data(Qt::BackgroundRole).value<QColor>(), ColorFromBGR(0x000000FF));

    // A refill sorts by the full name again.
    window.SetDeputies(GridRows());
    // After a refill the first row is "Абрамов" again, whatever sort was chosen before.
    EXPECT_EQ(Column(model, TDeputyGridModel::colFullName).first(), QStringLiteral("Абрамов Олег Юрьевич"));
}

TEST_F(MainWindowTest, ConnectionMenuAndActivity)
{
    QString dropped;
    TformMainHooks hooks;
    hooks.dropConnection = [&](const QString& line) { dropped = line; };
    // Only lines starting with "Operator" have an activity, 2345 ms; the others report -1.
    hooks.activity = [](const QString& line) { return line.startsWith(QStringLiteral("Operator")) ? 2345 : -1; };
    FWindow = std::make_unique<TformMain>(FOut, FModel, *FCalls, FRecorded, hooks);
    TformMain& window = *FWindow;
    // The text has CRLF line ends. Label18 shows the count that is passed, and the list gets one
    // item per line.
    window.SetClients(QStringLiteral("Operator 10.77.0.2\r\nClone 10.77.0.3\r\n"), 2);
    EXPECT_EQ(window.Label18->text(), QStringLiteral("2"));
    ASSERT_EQ(window.lbClients->count(), 2);
    window.show();

    window.N13Click(); // nothing selected: nothing dropped
    EXPECT_TRUE(dropped.isEmpty());
    const QPoint clone = window.lbClients->visualItemRect(window.lbClients->item(1)).center();
    // Clicking the clone line disables N13. N14Click then asks, and the first question reads "не
    // найдено" because the activity is -1.
    ASSERT_TRUE(window.lbClientsMouseUp(clone, false));
    EXPECT_FALSE(window.N13->isEnabled());
    window.N14Click();

    const QPoint op = window.lbClients->visualItemRect(window.lbClients->item(0)).center();
    ASSERT_TRUE(window.lbClientsMouseUp(op, false));
    EXPECT_TRUE(window.N13->isEnabled());
    // For the operator line the 2345 ms show as "2 сек 345 мсек". N13Click then hands over the
    // line without its CRLF.
    window.N14Click();
    window.N13Click();
    EXPECT_EQ(dropped, QStringLiteral("Operator 10.77.0.2"));

    const auto& asked = FQuestions->Asked();
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[0].message.text, QStringLiteral("не найдено"));
    EXPECT_EQ(asked[1].message.text, QStringLiteral("2 сек 345 мсек назад"));
}

TEST_F(MainWindowTest, ExtendedPagesOnlyOnTheMasterWhileTicked)
{
    TformMain& window = Window();
    QTabWidget* pages = window.PageControl1;
    const int test = pages->indexOf(window.tabTest);
    const int panel = pages->indexOf(window.tabPanel);
    // The options page is current at first, and the test page is visible.
    EXPECT_EQ(pages->currentWidget(), window.tabOptions);
    EXPECT_TRUE(pages->isTabVisible(test));
    // The first N27Click hides both the test page and the panel page, and the second shows them
    // again.
    window.N27Click();
    EXPECT_FALSE(pages->isTabVisible(test));
    EXPECT_FALSE(pages->isTabVisible(panel));
    window.N27Click();
    EXPECT_TRUE(pages->isTabVisible(panel));
    // As a clone, the test page is hidden while the tick is still on.
    window.SetRole(TWindowRole::Clone);
    EXPECT_FALSE(pages->isTabVisible(test));
    EXPECT_TRUE(window.windowTitle().startsWith(QStringLiteral("Rudivi - сервер")));
}

TEST_F(MainWindowTest, TestTabPushes)
{
    TTestTab& tab = *Window().tabTest;
    // The first run uses the combo's starting entry and sends 2. The run after picking the last
    // entry sends 11.
    tab.SpeedButton3Click();
    tab.ComboBox4->setCurrentIndex(tab.ComboBox4->count() - 1);
    EXPECT_EQ(tab.ComboBox4->currentText(), QStringLiteral("Большинство от избранных (поименно)"));
    tab.SpeedButton3Click();
    // Without an address, nothing is sent. With the rtsp address, VIDEO goes to Boardex with 480
    // as its fourth parameter.
    tab.Button1Click(); // no address: nothing
    tab.Edit2->setText(QStringLiteral("rtsp://127.0.0.1/cam"));
    tab.Button1Click();
    // The state goes to Chairman and Hall, and Hall's message has byte 3 as its second parameter.
    tab.MicState(3);
    ASSERT_EQ(FOut.Trail(), (std::vector<QString>{"Boardex RUN", "Chairman RUN", "Boardex RUN", "Chairman RUN",
                                                  "Boardex VIDEO", "Chairman MICSTATE", "Hall MICSTATE"}));
    EXPECT_EQ(FOut.queued[0].params[0], link::TVariant::Integer(2));
    EXPECT_EQ(FOut.queued[2].params[0], link::TVariant::Integer(11));
    EXPECT_EQ(FOut.queued[4].params[3], link::TVariant::Integer(480));
    EXPECT_EQ(FOut.queued[6].params[1], link::TVariant::Byte(3));
}

TEST_F(MainWindowTest, TestTabItemPhotoCourierAndEntrance)
{
    std::vector<int> lamps;
    TformMainHooks hooks;
    hooks.test.panelsLed = [&](int lamp) { lamps.push_back(lamp); };
    hooks.test.agendaFontSize = [] { return 28; };
    // Only card 13912528 has a deputy; every other card finds none.
    hooks.test.findDeputy = [](std::int32_t card) -> std::optional<TDeputyRecord> {
        if (card != 13912528)
            return std::nullopt;
        TDeputyRecord r;
        r.card = card;
        r.fio = QStringLiteral("Иванов И.И.");
        r.photo = QByteArray("\xff\xd8jpeg", 6);
        return r;
    };
    FWindow = std::make_unique<TformMain>(FOut, FModel, *FCalls, FRecorded, hooks);
    TTestTab& tab = *FWindow->tabTest;

    // Worked example: the surrounding spaces and the CRLF are dropped and "¤" becomes a line
    // break, which gives "О бюджете\nна 2027 год". CHAPTER then goes to Boardex, Chairman and
    // Call, with font size 28 as its first parameter.
    tab.Memo1->setPlainText(QStringLiteral("  О бюджете¤на 2027 год\r\n "));
    tab.SpeedButton2Click();
    EXPECT_EQ(FModel.With([](MeetingState& s) { return s.ItemRussian; }), QStringLiteral("О бюджете\nна 2027 год"));
    tab.MaskEdit1->setText(QStringLiteral("013912528"));
    // The known card sends CARD&PHOTO to Boardex with the card text and the name. The unknown card
    // 000000007 sends nothing.
    tab.SpeedButton6Click();
    tab.MaskEdit1->setText(QStringLiteral("000000007")); // nobody has it: nothing
    tab.SpeedButton6Click();
    // The courier click only lights lamp 64 through the hook and sends nothing.
    tab.CourierClick(64);
    ASSERT_EQ(FOut.Trail(), (std::vector<QString>{"Boardex CHAPTER", "Chairman CHAPTER", "Call CHAPTER",
                                                  "Boardex CARD&PHOTO"}));
    EXPECT_EQ(FOut.queued[0].params[0], link::TVariant::Integer(28));
    EXPECT_EQ(FOut.queued[3].params[0], link::TVariant::Text(QStringLiteral("013912528")));
    EXPECT_EQ(FOut.queued[3].params[1], link::TVariant::Text(QStringLiteral("Иванов И.И.")));
    EXPECT_EQ(lamps, std::vector<int>{64});

    // An empty card field is reported as an error question.
    tab.MaskEdit1->setText(QString());
    tab.SpeedButton6Click();
    ASSERT_EQ(FQuestions->Asked().size(), 1);
    EXPECT_EQ(FQuestions->Asked()[0].message.kind, TMsgKind::Error);

    // The spin box sets the entrance count in the model and in the status panel, and lowering it
    // works the same way.
    tab.SpinEdit16->setValue(7);
    EXPECT_EQ(FModel.With([](MeetingState& s) { return s.EntranceCount(); }), 7);
    EXPECT_EQ(FWindow->StatusBar1->PanelText(kPanelEntrance), QStringLiteral("Зарегистрировано 7 деп."));
    tab.SpinEdit16->setValue(2);
    EXPECT_EQ(FModel.With([](MeetingState& s) { return s.EntranceCount(); }), 2);
}

TEST_F(MainWindowTest, SeatSearchByNameCardAndAddress)
{
    FModel.With([](MeetingState& s) {
        for (int i = 0; i < 8; ++i) {
            MeetingSeat m;
            m.IP = QStringLiteral("10.77.0.%1").arg(100 + i);
            m.Rem = QStringLiteral("Депутат %1").arg(i);
            m.Card = 500 + i;
            s.Seats.push_back(m);
        }
        s.Seats[7].IP = QStringLiteral("без пульта");
    });
    TformMain& window = Window();
    QStringList names, cards;
    for (int i = 0; i < 8; ++i)
        names << QStringLiteral("Депутат %1").arg(i), cards << CardToStr(500 + i);
    window.SetSearchLists(names, cards);

    // Picking name 5 selects seat 5, and the spin box shows 105, the last part of its console
    // address.
    window.cbFIO->setCurrentIndex(5);
    window.cbFIOClick();
    EXPECT_EQ(window.SelectedSeat(), 5);
    EXPECT_EQ(window.SpinEdit1->value(), 105);
    // Seat 7 has no address, so the spin box shows 0 while the seat stays selected.
    window.cbFIO->setCurrentIndex(7); // a seat without a console
    window.cbFIOClick();
    EXPECT_EQ(window.SelectedSeat(), 7);
    EXPECT_EQ(window.SpinEdit1->value(), 0);

    // Picking card 3 selects seat 3 and copies its 9-digit card text into the test tab's card
    // field.
    window.cbCard->setCurrentIndex(3);
    window.cbCardClick();
    EXPECT_EQ(window.SelectedSeat(), 3);
    EXPECT_EQ(window.tabTest->MaskEdit1->text(), QStringLiteral("000000503"));

    // Typing console 104 finds seat 4 and moves both combos to its name and card. Console 200
    // matches no seat, so the selection becomes -1 and both combos are blank.
    window.SpinEdit1->setValue(104);
    window.SpinEdit1Change();
    EXPECT_EQ(window.SelectedSeat(), 4);
    EXPECT_EQ(window.cbFIO->currentText(), QStringLiteral("Депутат 4"));
    EXPECT_EQ(window.cbCard->currentText(), QStringLiteral("000000504"));
    window.SpinEdit1->setValue(200); // nobody's console
    window.SpinEdit1Change();
    EXPECT_EQ(window.SelectedSeat(), -1);
    EXPECT_TRUE(window.cbFIO->currentText().isEmpty());
    EXPECT_TRUE(window.cbCard->currentText().isEmpty());

    window.cbFIO->setCurrentIndex(2);
    window.cbFIOClick();
    // SpeedButton41Click clears the selection and sets the spin box back to 0.
    window.SpeedButton41Click();
    EXPECT_EQ(window.SelectedSeat(), -1);
    EXPECT_EQ(window.SpinEdit1->value(), 0);
}

// A plan of two seats on a 400 x 300 picture.
THallPlan TwoSeatPlan()
{
    // Two rectangles, seat 0 from (20,20) to (100,80) and seat 1 from (200,20) to (280,80), with
    // nothing between x = 100 and x = 200.
    THallPlan plan;
    plan.SeatCount = 2;
    plan.Seats[0].Points = {QPoint(20, 20), QPoint(100, 20), QPoint(100, 80), QPoint(20, 80)};
    plan.Seats[1].Points = {QPoint(200, 20), QPoint(280, 20), QPoint(280, 80), QPoint(200, 80)};
    return plan;
}

TEST_F(MainWindowTest, HallPictureZoomHintAndSelection)
{
    FModel.With([](MeetingState& s) {
        s.Seats.resize(2);
        s.Seats[1].IP = QStringLiteral("10.77.0.105");
        s.Seats[1].Rem = QStringLiteral("Иванов И.И.");
        s.Seats[1].Card = 13912528;
        // A BGR value, so this console colour paints blue.
        s.Seats[0].Color = 0x00FF0000; // blue
    });
    TformMain& window = Window();
    QImage picture(400, 300, QImage::Format_RGB32);
    picture.fill(Qt::white);
    window.PageControl1->setCurrentWidget(window.tabPlan);
    window.show();
    window.SetHall(TwoSeatPlan(), picture);

    // "вписать" fits the box and fits again on a resize; "1" does not.
    const QSize fitted = window.PaintBox1->size();
    const QSize box = window.ScrollBox1->viewport()->size();
    // When fitted, the picture fills the viewport in one dimension at least, and a resize fits it
    // again.
    EXPECT_TRUE(fitted.width() == box.width() || fitted.height() == box.height());
    window.resize(window.width() + 200, window.height() + 100);
    EXPECT_NE(window.PaintBox1->size(), fitted);
    // Entry 1 is scale 1: the box keeps the picture's own 400 x 300 through any resize, and
    // picture and box pixels then line up.
    window.ComboBox3->setCurrentIndex(1);
    window.ComboBox3Click();
    EXPECT_EQ(window.PaintBox1->size(), QSize(400, 300));
    window.resize(window.width() - 100, window.height() - 50);
    EXPECT_EQ(window.PaintBox1->size(), QSize(400, 300));

    // The hint shows from the second move over the same seat on.
    EXPECT_TRUE(window.PaintBox1->PaintBox1MouseMove(QPoint(240, 50)).isEmpty());
    EXPECT_TRUE(window.PaintBox1->PaintBox1MouseMove(QPoint(250, 50)).startsWith(QStringLiteral("Индекс: 1\n")));
    EXPECT_TRUE(window.PaintBox1->PaintBox1MouseMove(QPoint(150, 50)).isEmpty());

    // Seat 0 in its console colour; seat 1, once selected, in red.
    window.cbFIO->addItem(QStringLiteral("Иванов И.И."));
    window.cbFIO->setCurrentIndex(0);
    window.cbFIOClick();
    EXPECT_EQ(window.SpinEdit1->value(), 105);
    const QImage shot = window.PaintBox1->grab().toImage();
    // Row 20 is the top edge of both seats: seat 0's outline is in its console colour and selected
    // seat 1's is red. The gap below stays white.
    EXPECT_EQ(QColor(shot.pixel(60, 20)), QColor(Qt::blue));
    EXPECT_EQ(QColor(shot.pixel(240, 20)), QColor(Qt::red));
    EXPECT_EQ(QColor(shot.pixel(150, 150)), QColor(Qt::white));
}

// Inside every seat the plan picture stays as it is: the seats are outlined,
// never tinted, whatever their console state.
TEST_F(MainWindowTest, HallPictureShowsThroughEverySeat)
{
    FModel.With([](MeetingState& s) {
        s.Seats.resize(2);
        s.Seats[0].Color = 0x00FF0000;
        s.Seats[1].Color = 0x000000FF;
    });
    TformMain& window = Window();
    QImage picture(400, 300, QImage::Format_RGB32);
    // Every pixel differs from its neighbours, so any tint inside a seat would show in the
    // comparison.
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x % 256, y % 256, (x + y) % 256));
    window.PageControl1->setCurrentWidget(window.tabPlan);
    window.show();
    window.SetHall(TwoSeatPlan(), picture);
    window.ComboBox3->setCurrentIndex(1); // scale 1
    window.ComboBox3Click();
    const QImage shot = window.PaintBox1->grab().toImage();
    // At scale 1 these points inside the two seats keep the picture's own pixels.
    for (const QPoint inside : {QPoint(60, 50), QPoint(30, 30), QPoint(240, 50), QPoint(270, 70)})
        EXPECT_EQ(QColor(shot.pixel(inside)), QColor(picture.pixel(inside))) << inside.x() << "," << inside.y();
}

TEST_F(MainWindowTest, PhotoPanelShowsDragsAndHidesOnDoubleClick)
{
    TformMain& window = Window();
    window.show();
    TPhotoPanel& panel = *window.Panel4;
    EXPECT_FALSE(panel.isVisible());
    QImage photo(100, 200, QImage::Format_RGB32);
    photo.fill(Qt::green);
    panel.ShowPhoto(photo);
    EXPECT_TRUE(panel.isVisible());
    // The 100 x 200 photo is shown at 210 x 420.
    EXPECT_EQ(panel.Image1->pixmap().size(), QSize(210, 420));
    const QPoint start = panel.pos();
    QTest::mousePress(&panel, Qt::LeftButton, {}, QPoint(10, 10));
    // The move is sent with the left button held, as a drag. Moving from the press at (10,10) to
    // (60,40) shifts the panel by (50,30).
    QMouseEvent move(QEvent::MouseMove, QPointF(60, 40), panel.mapToGlobal(QPointF(60, 40)), Qt::NoButton,
                     Qt::LeftButton, {});
    QApplication::sendEvent(&panel, &move);
    QTest::mouseRelease(&panel, Qt::LeftButton, {}, QPoint(60, 40));
    EXPECT_EQ(panel.pos(), start + QPoint(50, 30));
    QTest::mouseDClick(&panel, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_FALSE(panel.isVisible());
}

TEST_F(MainWindowTest, SeatHint)
{
    MeetingSeat seat;
    seat.IP = QStringLiteral("10.77.0.105");
    seat.Card = 13912528;
    seat.Rem = QStringLiteral("Иванов И.И.");
    // The hint lists the index, the console and the card padded to 9 digits, then 39 dashes and
    // the name.
    EXPECT_EQ(SeatHintText(5, seat), QStringLiteral("Индекс: 5\nПульт: 10.77.0.105\nN карты: 013912528\n") +
                                         QString(39, u'-') + QStringLiteral("\nИванов И.И."));
}

TEST_F(MainWindowTest, AddIsRefusedWhileAModeRuns)
{
    Hall(10, 10);
    // With mode 5 running, Add only warns. It asks no confirmation, writes nothing and leaves the
    // mode as it was.
    FModel.With([](MeetingState& s) { s.Mode.ModeType = 5; });
    Window().tabTest->btnAddResultClick();
    ASSERT_EQ(FQuestions->Asked().size(), 1); // a warning, no confirmation
    EXPECT_EQ(FQuestions->Asked()[0].message.kind, TMsgKind::Warning);
    EXPECT_TRUE(FRecorded.Events.empty());
    EXPECT_TRUE(FRecorded.Rows.empty());
    EXPECT_EQ(FModel.With([](MeetingState& s) { return s.Mode.ModeType; }), 5);
}

TEST_F(MainWindowTest, AddAsksFirstAndWritesNothingUnlessConfirmed)
{
    Hall(10, 10);
    // Cancel answers the confirmation, which has Cancel as its default, so nothing is written.
    FQuestions->AnswerButton(TMsgButton::Cancel);
    Window().tabTest->btnAddResultClick();
    ASSERT_EQ(FQuestions->Asked().size(), 1);
    EXPECT_EQ(FQuestions->Asked()[0].message.kind, TMsgKind::Confirmation);
    EXPECT_EQ(FQuestions->Asked()[0].message.defaultButton, TMsgButton::Cancel);
    EXPECT_TRUE(FRecorded.Events.empty());
    EXPECT_TRUE(FRecorded.Regist.empty());
}

TEST_F(MainWindowTest, AddWritesARegistrationIntoEmptySeats)
{
    // 117 deputies over 100 seats, so only cards 1000 to 1099 get seats, in seat order.
    Hall(117, 100);
    FQuestions->AnswerButton(TMsgButton::Yes);
    TTestTab& tab = *Window().tabTest;
    tab.DateTimePicker2->setDate(QDate(2026, 3, 4));
    tab.DateTimePicker1->setTime(QTime(9, 5, 7));
    tab.btnAddResultClick();
    ASSERT_EQ(FRecorded.Events.size(), 1);
    // The event text holds the picked time and then the date.
    EXPECT_EQ(FRecorded.Events[0].second, QStringLiteral("@09:05:07 04.03.2026"));
    ASSERT_EQ(FRecorded.Regist.size(), 1);
    // With the tab's other values as they stand, 50 seats are registered and 30 are not. The seats
    // fill in order: 0 to 49 registered and 50 to 79 not registered, then absent seats up to 89,
    // and from 90 on none.
    EXPECT_EQ(FRecorded.Regist[0].Registered, 50);
    EXPECT_EQ(FRecorded.Regist[0].NotRegistered, 30);
    EXPECT_EQ(FRecorded.Rows.size(), 1);
    FModel.With([](MeetingState& s) {
        EXPECT_EQ(s.Mode.ModeType, kModeNone);
        EXPECT_EQ(s.Seats[0].Card, 1000);
        EXPECT_EQ(s.Seats[99].Card, 1099);
        EXPECT_EQ(s.Seats[49].Vote, vtRegistered);
        EXPECT_EQ(s.Seats[50].Vote, vtNotRegistered);
        EXPECT_EQ(s.Seats[89].Vote, vtAbsent);
        EXPECT_EQ(s.Seats[90].Vote, vtNone);
    });
}

TEST_F(MainWindowTest, AddVoteBeyondTheSeatsFillsOnlyThoseThatExist)
{
    Hall(5, 4);
    // With seat 2 holding a card, the deputies are not seated, so seat 0 keeps card -1.
    FModel.With([](MeetingState& s) { s.Seats[2].Card = 1004; }); // a seat holds a card: no seating
    TTestResult result;
    result.modeType = 3;
    result.first = 3;
    result.second = 3;
    result.third = 3;
    result.itemTime = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5));
    // Three groups of 3 answers over four seats: seat 2 ends positive and seat 3 negative. The
    // answers past seat 3 touch nothing, since no such seat exists. One vote is recorded and the
    // mode ends.
    ASSERT_EQ(AddTestResult(FModel, result, *FCalls, FRecorded.Settings, QDateTime::currentDateTime()),
              TAddOutcome::Added);
    ASSERT_EQ(FRecorded.Votes.size(), 1);
    FModel.With([](MeetingState& s) {
        EXPECT_EQ(s.Seats[0].Card, -1);
        EXPECT_EQ(s.Seats[2].Vote, vtPositive);
        EXPECT_EQ(s.Seats[3].Vote, vtNegative);
        EXPECT_EQ(s.Mode.ModeType, kModeNone);
    });
}

} // namespace
} // namespace rudivi::server
