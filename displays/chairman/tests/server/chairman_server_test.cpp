// The Chairman against the real Server: the Server program hosted in this
// process (with Padmux, Relayon and the demo PostgreSQL), so that its test
// page's handlers can be called, and the Chairman's window offscreen in the
// same process, logged in as "Chairman". Scripted workstations play the
// Mixer and Member.
#include "displays/chairman/app/form_main.h"

#include "controls/forms/unit_dbl.h"
#include "controls/forms/unit_msg.h"
#include "controls/forms/unit_zzz.h"
#include "registration/desk/desk_status_bar.h"
#include "display/test_display.h"
#include "server/app/server_program.h"
#include "testing/serverfixture/hosted_server.h"
#include "server/forms/form_main.h"
#include "server/forms/test_tab.h"
#include "testing/serverfixture/server_fixture.h"
#include "testing/wsclient/ws_client.h"

#include "runtime/numbers.h"
#include "runtime/questions.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QScreen>
#include <QScrollBar>
#include <QSpinBox>
#include <QWheelEvent>

#include <functional>

namespace rudivi::chairman {
namespace {

using link::TVariant;
using server::testing::TServerFolder;

// Pumps Qt events in slices of at most 20 ms until done() holds, returning true, or until more
// than timeoutMs has passed, returning false. done() is checked before anything else, so a
// condition that already holds returns true at once without processing any events.
bool ProcessUntil(const std::function<bool()>& done, int timeoutMs = server::testing::kPatienceMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Packs each int as four bytes, least significant first, which is how the tests write seat and
// card numbers for a Bytes parameter. For example, {10, 11} gives 0A 00 00 00 0B 00 00 00, and an
// empty list gives an empty array.
QByteArray Packed(const QList<int>& values)
{
    QByteArray out;
    for (const int v : values)
        for (int b = 0; b < 4; ++b)
            out.append(char((static_cast<std::uint32_t>(v) >> (8 * b)) & 0xFF));
    return out;
}

// Each test starts a Server on its own database and then the Chairman, except the late-start test,
// which sends the Mixer's lists before StartChairman. TearDown undoes the start in reverse.
class ChairServer : public rudivi::testing::TDisplayTest {
protected:
    void StartServer(const char* dbName)
    {
        RUDIVI_REQUIRE_PG(env);
        FFolder = std::make_unique<TServerFolder>(env, dbName, true);
        // FOldQuestions is handed to the hosted start and is put back with SetQuestions in
        // TearDown only when it is non-null.
        ASSERT_NO_FATAL_FAILURE(server::testing::StartHostedServer(*FFolder, FOldQuestions, FServer));
        FServerWindow = FServer->Window();
        ASSERT_NE(FServerWindow, nullptr);
    }

    void StartChairman()
    {
        TChairmanOptions options;
        options.clockFolder = QStringLiteral(RUDIVI_CLOCK_DIR);
        // With no answer on that port, the 50 ms timeout below keeps each failed time request
        // short.
        options.link.ntp.port = 9; // nothing answers on the namespace's loopback
        options.link.ntp.timeoutMs = 50;
        // Every link log line is collected in FLog, so the tests can check what was found, pushed
        // or lost.
        options.link.log = [this](const QString& line) { FLog << line; };
        controls::TWorkstationSettings settings;
        settings.ntpServer = QStringLiteral("127.0.0.1");
        FChairman = std::make_unique<TformMain>(settings, options);
        FChairman->show();
        // The window is shown before FormCreate, and the test stops here if FormCreate reports
        // failure.
        ASSERT_TRUE(FChairman->FormCreate());
    }

    void TearDown() override
    {
        // The Chairman goes before the Server it is linked to, the Server before the questions are
        // restored, and the folder last.
        FChairman.reset();
        FServer.reset();
        if (FOldQuestions)
            SetQuestions(std::move(FOldQuestions));
        FFolder.reset();
        TDisplayTest::TearDown();
    }

    // A scripted workstation logged in as login.
    std::unique_ptr<testing::TWsClient> Workstation(const QString& login)
    {
        auto ws = std::make_unique<testing::TWsClient>(QStringLiteral("127.0.0.1"), 33000);
        EXPECT_TRUE(ws->LogIn(login));
        return ws;
    }

    TMicState State(int seat) const
    {
        // Reads the seat's state straight from the Chairman's plan, so seat must be in
        // 0..SeatCount-1.
        return FChairman->Model().Plan().Seats[static_cast<std::size_t>(seat)].MicState;
    }

    std::unique_ptr<TServerFolder> FFolder;
    std::unique_ptr<server::TServerProgram> FServer;
    server::TformMain* FServerWindow = nullptr;
    std::unique_ptr<TformMain> FChairman;
    QStringList FLog;

private:
    std::unique_ptr<TQuestions> FOldQuestions;
};

TEST_F(ChairServer, TheStartShowsTheMeetingThePlanAndItsLink)
{
    ASSERT_NO_FATAL_FAILURE(StartServer("chairman_start"));
    ASSERT_NO_FATAL_FAILURE(StartChairman());
    EXPECT_TRUE(FChairman->Label3->text().endsWith(QStringLiteral("заседание Высшей Палаты Области Вельмор")))
        << FChairman->Label3->text().toStdString();
    EXPECT_FALSE(FChairman->Label3->text().startsWith(QStringLiteral("ТЕСТ")));
    const THallPlan& plan = FChairman->Model().Plan();
    // The demo database's hall has 144 seats, and every one starts off.
    EXPECT_EQ(plan.SeatCount, 144);
    for (int s = 0; s < plan.SeatCount; ++s)
        ASSERT_EQ(State(s), msOff) << s;
    // The plan box was fitted by the picture and stands 8 pixels from the right edge.
    EXPECT_FALSE(FChairman->Model().Picture().isNull());
    EXPECT_EQ(FChairman->PaintBox1->geometry().right() + 1, FChairman->width() - kPlanRightGap);
    EXPECT_FALSE(FChairman->lbEntrance->isVisible()); // nobody at the entrance yet
    // Passes either on the exact address line or when exactly one line reports a found server.
    EXPECT_TRUE(FLog.contains(QStringLiteral("Найден сервер по адресу 127.0.0.1")) ||
                FLog.filter(QStringLiteral("Найден сервер по адресу")).size() == 1);
    EXPECT_FALSE(FChairman->StatusBar1->PanelText(1).isEmpty());
    EXPECT_FALSE(FChairman->StatusBar1->PanelText(2).isEmpty());
}

TEST_F(ChairServer, TheMixersListsAndMessageAndTheMembersEntranceReachTheScreen)
{
    ASSERT_NO_FATAL_FAILURE(StartServer("chairman_mixer_member"));
    ASSERT_NO_FATAL_FAILURE(StartChairman());
    auto mixer = Workstation(QStringLiteral("Mixer"));
    auto member = Workstation(QStringLiteral("Member"));

    // An "on" list pairs the CRLF-separated names with the packed seats in order. Ivanov goes to
    // seat 10 and Petrov to seat 11, so both seats turn msOn and two rows reach listActive.
    ASSERT_EQ(mixer->Send(QStringLiteral("SENDLIST"),
                          {TVariant::Text("on"), TVariant::Text(QStringLiteral("Иванов Иван\r\nПетров Пётр\r\n")),
                           TVariant::Bytes(Packed({10, 11}))})
                  .Header,
              QStringLiteral("OK"));
    // A "request" list fills ListClaim, and Label4 shows its count, here 1. Its seat 12 stays
    // msOff.
    ASSERT_EQ(mixer->Send(QStringLiteral("SENDLIST"),
                          {TVariant::Text("request"), TVariant::Text(QStringLiteral("Сидоров Сидор\r\n")),
                           TVariant::Bytes(Packed({12}))})
                  .Header,
              QStringLiteral("OK"));
    ASSERT_TRUE(ProcessUntil([&] { return FChairman->listActive->count() == 2 && FChairman->ListClaim->count() == 1; }));
    EXPECT_EQ(FChairman->listActive->item(0)->text(), QStringLiteral("Иванов Иван"));
    EXPECT_EQ(State(10), msOn);
    EXPECT_EQ(State(11), msOn);
    EXPECT_EQ(State(12), msOff);
    EXPECT_EQ(FChairman->Label4->text(), QStringLiteral("1"));

    // A non-empty MESSAGE opens formMsg with its text, and the empty one sent next closes it
    // again.
    ASSERT_EQ(mixer->Send(QStringLiteral("MESSAGE"), {TVariant::Text(QStringLiteral("Микрофон 11 включён"))}).Header,
              QStringLiteral("OK"));
    ASSERT_TRUE(ProcessUntil([&] { return FChairman->formMsg->isVisible(); }));
    EXPECT_EQ(FChairman->formMsg->Label1()->text(), QStringLiteral("Микрофон 11 включён"));
    ASSERT_EQ(mixer->Send(QStringLiteral("MESSAGE"), {TVariant::Text(QString())}).Header, QStringLiteral("OK"));
    ASSERT_TRUE(ProcessUntil([&] { return !FChairman->formMsg->isVisible(); }));

    // Three cards registered at the entrance.
    ASSERT_EQ(member->Send(QStringLiteral("ENTRANCE"), {TVariant::Bytes(Packed({101, 102, 103}))}).Header,
              QStringLiteral("OK"));
    ASSERT_TRUE(ProcessUntil([&] { return FChairman->lbEntrance->isVisible(); }));
    EXPECT_EQ(FChairman->lbEntrance->text(), QStringLiteral("На входе зарегистрировалось\n3 депутата"));
    // The desk stops telling the chairman: the Server sends Byte 0 and the count hides.
    ASSERT_EQ(member->Send(QStringLiteral("CHAIRSEND"), {TVariant::Boolean(false)}).Header, QStringLiteral("OK"));
    ASSERT_TRUE(ProcessUntil([&] { return !FChairman->lbEntrance->isVisible(); }));
    ASSERT_EQ(member->Send(QStringLiteral("CHAIRSEND"), {TVariant::Boolean(true)}).Header, QStringLiteral("OK"));
    ASSERT_TRUE(ProcessUntil([&] { return FChairman->lbEntrance->isVisible(); }));
    // Every push was logged as its verb and parameter count.
    EXPECT_TRUE(FLog.contains(QStringLiteral("SENDLIST 3")));
    EXPECT_TRUE(FLog.contains(QStringLiteral("ENTRANCE 1")));
}

// A Chairman started (or back) after the Mixer sent its lists: the Server
// tells it the lists at its logon, and the screen shows them at once.
TEST_F(ChairServer, ListsSentBeforeTheChairmanStartsReachTheScreen)
{
    ASSERT_NO_FATAL_FAILURE(StartServer("chairman_late"));
    auto mixer = Workstation(QStringLiteral("Mixer"));
    ASSERT_EQ(mixer->Send(QStringLiteral("SENDLIST"),
                          {TVariant::Text("on"), TVariant::Text(QStringLiteral("Иванов Иван\r\n")),
                           TVariant::Bytes(Packed({10}))})
                  .Header,
              QStringLiteral("OK"));
    // A "request2" list goes to listClaim2, with its count in Label5, and leaves ListClaim empty.
    ASSERT_EQ(mixer->Send(QStringLiteral("SENDLIST"),
                          {TVariant::Text("request2"), TVariant::Text(QStringLiteral("Гость Первый\r\nГость Второй\r\n")),
                           TVariant::Bytes(Packed({60, 61}))})
                  .Header,
              QStringLiteral("OK"));

    // The Chairman starts only after both lists were accepted, so the screen can be filled only
    // from what the Server sends at logon.
    ASSERT_NO_FATAL_FAILURE(StartChairman());
    ASSERT_TRUE(ProcessUntil([&] { return FChairman->listActive->count() == 1 && FChairman->listClaim2->count() == 2; }));
    EXPECT_EQ(FChairman->listActive->item(0)->text(), QStringLiteral("Иванов Иван"));
    EXPECT_EQ(State(10), msOn);
    EXPECT_EQ(FChairman->listClaim2->item(1)->text(), QStringLiteral("Гость Второй"));
    EXPECT_EQ(FChairman->Label5->text(), QStringLiteral("2"));
    EXPECT_EQ(FChairman->ListClaim->count(), 0);
}

// Eleven requests from the Mixer, more than the box shows at once: a scroll
// bar appears, and the wheel over the list brings the last one into view.
TEST_F(ChairServer, EveryRequestOfALongListCanBeScrolledTo)
{
    ASSERT_NO_FATAL_FAILURE(StartServer("chairman_long_requests"));
    ASSERT_NO_FATAL_FAILURE(StartChairman());
    auto mixer = Workstation(QStringLiteral("Mixer"));
    QStringList names;
    QList<int> seats;
    // Names "Депутат 1" to "Депутат 11" on seats 21 to 31.
    for (int i = 1; i <= 11; ++i) {
        names << QStringLiteral("Депутат %1").arg(i);
        seats << 20 + i;
    }
    ASSERT_EQ(mixer->Send(QStringLiteral("SENDLIST"), {TVariant::Text("request"),
                                                       TVariant::Text(names.join(QStringLiteral("\r\n")) + "\r\n"),
                                                       TVariant::Bytes(Packed(seats))})
                  .Header,
              QStringLiteral("OK"));
    QListWidget* list = FChairman->ListClaim;
    ASSERT_TRUE(ProcessUntil([&] { return list->count() == 11; }));
    EXPECT_EQ(FChairman->Label4->text(), QStringLiteral("11"));
    // A row counts as in view only when its whole rectangle lies inside the viewport.
    const auto inView = [list](int row) {
        return list->viewport()->rect().contains(list->visualItemRect(list->item(row)));
    };
    ASSERT_TRUE(inView(0));
    ASSERT_FALSE(inView(10)) << "the box shows fewer lines than eleven";
    EXPECT_TRUE(list->verticalScrollBar()->isVisible());
    EXPECT_GT(list->verticalScrollBar()->width(), 0);
    // The text of a line is not covered by the bar.
    EXPECT_LE(list->visualItemRect(list->item(0)).right(), list->viewport()->rect().right());
    // Up to 40 wheel notches, each delta -120 (one notch toward the end of the list), sent to the
    // viewport's centre. The loop stops as soon as the eleventh row is fully visible.
    for (int turn = 0; turn < 40 && !inView(10); ++turn) {
        const QPointF at = list->viewport()->rect().center();
        QWheelEvent wheel(at, list->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(list->viewport(), &wheel);
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(inView(10)) << "the eleventh request was scrolled to";
    EXPECT_EQ(list->item(10)->text(), QStringLiteral("Депутат 11"));
}

TEST_F(ChairServer, TheTestPagesMicrophonesModeAndResultsReachTheScreen)
{
    ASSERT_NO_FATAL_FAILURE(StartServer("chairman_test_page"));
    ASSERT_NO_FATAL_FAILURE(StartChairman());
    ASSERT_NE(FServerWindow->tabTest, nullptr);
    server::TTestTab& page = *FServerWindow->tabTest;

    // The page works on the seat set in SpinEdit15. MicState(1) turns seat 66 msOn and MicState(3)
    // turns it msRequest, while seat 65 next to it stays off.
    page.SpinEdit15->setValue(66);
    page.MicState(1);
    ASSERT_TRUE(ProcessUntil([&] { return State(66) == msOn; }));
    page.MicState(3);
    ASSERT_TRUE(ProcessUntil([&] { return State(66) == msRequest; }));
    EXPECT_EQ(State(65), msOff);

    // A 5-second registration is expected as 50 ticks, ten per second, on board state 2, with
    // Timer2 running.
    page.SpinEdit5->setValue(5);
    page.SpeedButton3Click(); // "GO": registration for 5 s
    ASSERT_TRUE(ProcessUntil([&] { return FChairman->formDbl->isVisible(); }));
    EXPECT_EQ(FChairman->formDbl->Screen().BoardState, 2);
    EXPECT_EQ(FChairman->formDbl->Screen().TotalTicks, 50);
    EXPECT_TRUE(FChairman->formDbl->Timer2().Enabled());

    // The five spin values reach the vote screen as texts in the same order. With CheckBox1
    // checked the result is passed, of kind 15, and Timer2 is stopped.
    page.SpinEdit2->setValue(100);
    page.SpinEdit3->setValue(61);
    page.SpinEdit6->setValue(20);
    page.SpinEdit7->setValue(9);
    page.SpinEdit11->setValue(10);
    page.CheckBox1->setChecked(true);
    page.btnVoteClick();
    ASSERT_TRUE(ProcessUntil([&] { return FChairman->formDbl->Screen().BoardState == 15; }));
    const controls::TChairmanScreen& vote = FChairman->formDbl->Screen();
    EXPECT_EQ(vote.Texts, (std::array<QString, 5>{"100", "61", "20", "9", "10"}));
    EXPECT_TRUE(vote.Passed);
    EXPECT_EQ(vote.ResultKind, 15);
    EXPECT_FALSE(FChairman->formDbl->Timer2().Enabled());

    // With CheckBox1 cleared, the registration result shows kind 13 and not passed.
    page.CheckBox1->setChecked(false);
    page.btnRegistClick();
    ASSERT_TRUE(ProcessUntil([&] { return FChairman->formDbl->Screen().BoardState == 13; }));
    EXPECT_EQ(FChairman->formDbl->Screen().ResultKind, 13);
    EXPECT_FALSE(FChairman->formDbl->Screen().Passed);

    page.SpeedButton4Click(); // "Stop"
    ASSERT_TRUE(ProcessUntil([&] { return !FChairman->formDbl->isVisible(); }));
}

TEST_F(ChairServer, ALostLinkIsLoggedShownInTheBarAndOpensTheSmallDialogTopRight)
{
    ASSERT_NO_FATAL_FAILURE(StartServer("chairman_lost_link"));
    ASSERT_NO_FATAL_FAILURE(StartChairman());
    ASSERT_FALSE(FChairman->formZZZtiny->isVisible());
    // Destroying the hosted Server closes its side, so the Chairman's next ping fails.
    FServer.reset(); // the Server ends; the next ping fails
    ASSERT_TRUE(ProcessUntil([&] { return FChairman->formZZZtiny->isVisible(); }));
    EXPECT_TRUE(FLog.contains(QStringLiteral("Потеряна связь или неизвестное сообщение")));
    EXPECT_EQ(FChairman->StatusBar1->PanelText(1), QStringLiteral("Нет связи"));
    const QRect monitor = FChairman->screen()->geometry();
    const QRect dialog = FChairman->formZZZtiny->geometry();
    // The small dialog stands 4 pixels in from the monitor's top and right edges and takes the
    // window colour.
    EXPECT_EQ(dialog.top(), monitor.top() + 4);
    EXPECT_EQ(dialog.right(), monitor.right() - 4);
    EXPECT_EQ(FChairman->formZZZtiny->palette().color(QPalette::Window), ColorFromBGR(kWindowBGR));
}

} // namespace
} // namespace rudivi::chairman
