// Call in this process, offscreen, logged in as itself to the real Server
// (with Padmux, Relayon and the demo PostgreSQL) beside simulated consoles:
// a console's courier lamp brings a call with its sound, answering it turns
// that console's lamp red, a deputy's seat is found by card, and the
// request lists arrive from a scripted "Mixer".
#include "displays/call/forms/call_program.h"

#include "display/test_display.h"
#include "runtime/myfuncs.h"
#include "runtime/questions.h"
#include "testing/serverfixture/loopback_workstation.h"
#include "testing/serverfixture/meeting_server.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QFile>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>

namespace rudivi::call {
namespace {

using link::TVariant;
using server::testing::ProcessUntil;
using server::testing::TConsoleHall;
using server::testing::TMeetingServer;

constexpr std::int32_t kZaitsevCard = 13900097; // a demo deputy with a portrait
constexpr std::int32_t kAbramovCard = 13912528; // another one
constexpr int kCourierLamp = 0x40;

int DeputyIndex(const TCallDesk& desk, const QString& surname)
{
    for (int i = 0; i < desk.Deputies().size(); ++i)
        if (desk.Deputies()[i].Name.startsWith(surname))
            return i;
    return -1;
}

class CallServer : public rudivi::testing::TDisplayTest {};

TEST_F(CallServer, ACourierCallItsSoundTheRedLampAndTheDeputysSeat)
{
    TMeetingServer server("call_courier", [](server::TDatabase& db) {
        db.Exec(QStringLiteral("update files.configuration set print_request = true"));
    });
    ASSERT_TRUE(server.Running());
    TConsoleHall consoles(3);
    consoles.Change(2, [](link::TPanelStatus& s) { s.Card = kZaitsevCard; });

    QTemporaryDir dir;
    const QString cfg = server::testing::WriteLoopbackNtpSettings(dir.path(), QStringLiteral("Call.cfg"));
    QStringList log;
    QStringList played;
    TCallProgram program(server::testing::LoopbackWorkstationOptions(log), cfg, [&played](const QString& file) { played << file; });
    ASSERT_TRUE(program.FormCreate()) << log.join(QLatin1Char('\n')).toStdString();
    program.Show();
    TCallDesk& desk = program.Desk();
    EXPECT_EQ(desk.Plan().SeatCount, 144);
    EXPECT_TRUE(desk.WindowColor().has_value());
    EXPECT_TRUE(desk.Title().contains(QStringLiteral("заседание Высшей Палаты Области Вельмор")));

    // "GETPLACE": the card the Server has read into seat 2, once it has.
    const int zaitsev = DeputyIndex(desk, QStringLiteral("Зайцев"));
    ASSERT_GE(zaitsev, 0);
    EXPECT_EQ(desk.Deputies()[zaitsev].Card, kZaitsevCard);
    ASSERT_TRUE(ProcessUntil([&] { return desk.FindDeputy(zaitsev); }));
    EXPECT_EQ(desk.SelectedSeat(), 2);
    // A deputy in no seat: "Депутат не найден".
    const int pavlov = DeputyIndex(desk, QStringLiteral("Павлов"));
    ASSERT_GE(pavlov, 0);
    program.Form().ListDeputateDblClick(int(pavlov));
    ASSERT_NE(program.Form().MessageWindow(), nullptr);
    EXPECT_EQ(desk.SelectedSeat(), 2);
    program.Form().MessageWindow()->close();

    // The deputy in seat 2 presses the courier key: the lamp shows $40.
    consoles.Change(2, [](link::TPanelStatus& s) { s.Lamp = kCourierLamp; });
    ASSERT_TRUE(ProcessUntil([&] { return desk.Calls().size() == 1 && desk.SelectedSeat() == 2; }));
    const QString expected = QStringLiteral("%1").arg(kZaitsevCard, 8, 16, QLatin1Char('0')).toUpper();
    EXPECT_TRUE(desk.Calls()[0].Text.startsWith(expected)) << desk.Calls()[0].Text.toStdString();
    EXPECT_EQ(desk.Calls()[0].Seat, 2);
    ASSERT_EQ(played, QStringList{TCallProgram::SoundFile(TCallSound::Call)});
    EXPECT_TRUE(played[0].endsWith(QStringLiteral("/Data/Call.wav"))) << played[0].toStdString();
    // The tone the build wrote beside the programs.
    QFile tone(QStringLiteral(RUDIVI_BIN_DIR "/Data/Call.wav"));
    ASSERT_TRUE(tone.open(QIODevice::ReadOnly));
    EXPECT_TRUE(tone.read(12).startsWith("RIFF"));
    EXPECT_EQ(desk.Plan().Seats[2].MicState, msRequest);
    EXPECT_FALSE(desk.Photo().isNull()); // the demo portrait
    EXPECT_EQ(program.Form().ListCall()->count(), 1);
    EXPECT_EQ(program.Form().ListHistory()->count(), 1);

    // Answered: the console's courier lamp turns red, once.
    EXPECT_TRUE(desk.AnswerCall(0));
    EXPECT_FALSE(desk.AnswerCall(0));
    EXPECT_TRUE(consoles.Sim().WaitUntil(
        [](const rudivi::testing::TConsoleSim& sim) { return sim.Count(2, "Red Courier") > 0; },
        std::chrono::seconds(20)))
        << [&] {
               std::string got;
               for (const auto& d : consoles.Sim().ReceivedBy(2))
                   got += d + "|";
               return got + "\n" + server.Run().Output().toStdString();
           }();

    // The chairman's seat (seat 1 of the demo plan) calls as well.
    consoles.Change(1, [](link::TPanelStatus& s) { s.Lamp = kCourierLamp; });
    ASSERT_TRUE(ProcessUntil([&] { return desk.Calls().size() == 2; }));
    EXPECT_EQ(played.last(), TCallProgram::SoundFile(TCallSound::Chairman));

    // The request lists, sent on since print_request is set.
    auto mixer = TMeetingServer::LogIn(QStringLiteral("Mixer"));
    ASSERT_EQ(mixer->Send(QStringLiteral("SENDLIST"), {TVariant::Text(QStringLiteral("request")),
                                                       TVariant::Text(QStringLiteral("Зайцев Евгений\r\n")),
                                                       TVariant::Bytes(PackInts({2}))})
                  .Header,
              "OK");
    ASSERT_TRUE(ProcessUntil([&] { return desk.Requests().size() == 1; }));
    EXPECT_EQ(program.Form().ListRequest()->item(0)->text(), QStringLiteral("Зайцев Евгений"));
    program.FormDestroy();
}

// Call started while a deputy already waits for the courier and an item is
// being discussed: the Server tells it both at its logon.
TEST_F(CallServer, ACallStartedLaterShowsTheCallWaitingAndTheChapter)
{
    TMeetingServer server("call_later");
    ASSERT_TRUE(server.Running());
    TConsoleHall consoles(3);
    consoles.Change(2, [](link::TPanelStatus& s) {
        s.Card = kZaitsevCard;
        s.Lamp = kCourierLamp;
    });
    auto witness = TMeetingServer::LogIn(QStringLiteral("Call"));
    ASSERT_TRUE(witness->WaitForPush(QStringLiteral("SENDLIST"), std::chrono::seconds(20), [](const auto& p) {
        return p.Values.size() == 3 && p.Values[0].AsText() == QLatin1String("call") && !p.Values[1].AsText().isEmpty();
    })) << server.Run().Output().toStdString();
    auto operatorDesk = TMeetingServer::LogIn(QStringLiteral("Operator"));
    ASSERT_EQ(operatorDesk->Send(QStringLiteral("CHAPTER"), {TVariant::Text(QStringLiteral("О бюджете")),
                                                             TVariant::Text(QStringLiteral("Бюджет")),
                                                             TVariant::Boolean(false)})
                  .Header,
              "OK");

    QTemporaryDir dir;
    const QString cfg = server::testing::WriteLoopbackNtpSettings(dir.path(), QStringLiteral("Call.cfg"));
    QStringList log;
    QStringList played;
    TCallProgram program(server::testing::LoopbackWorkstationOptions(log), cfg, [&played](const QString& file) { played << file; });
    ASSERT_TRUE(program.FormCreate()) << log.join(QLatin1Char('\n')).toStdString();
    program.Show();
    TCallDesk& desk = program.Desk();
    ASSERT_TRUE(ProcessUntil([&] { return desk.Calls().size() == 1 && desk.Chapter() == QStringLiteral("О бюджете"); }))
        << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(desk.Calls()[0].Seat, 2);
    EXPECT_EQ(desk.Plan().Seats[2].MicState, msRequest);
    EXPECT_EQ(program.Form().ListCall()->count(), 1);
    EXPECT_EQ(played, QStringList{TCallProgram::SoundFile(TCallSound::Call)});
    program.FormDestroy();
}

// Two deputies call; the courier moves to the older call with the arrow key:
// its caller's portrait shows, and Enter turns that console's lamp red.
TEST_F(CallServer, TheArrowKeysChooseTheCallShownAndEnterAnswersIt)
{
    TMeetingServer server("call_arrows");
    ASSERT_TRUE(server.Running());
    TConsoleHall consoles(3);
    consoles.Change(0, [](link::TPanelStatus& s) { s.Card = kAbramovCard; });
    consoles.Change(2, [](link::TPanelStatus& s) { s.Card = kZaitsevCard; });
    QTemporaryDir dir;
    QStringList log;
    TCallProgram program(server::testing::LoopbackWorkstationOptions(log),
                         server::testing::WriteLoopbackNtpSettings(dir.path(), QStringLiteral("Call.cfg")), [](const QString&) {});
    ASSERT_TRUE(program.FormCreate()) << log.join(QLatin1Char('\n')).toStdString();
    program.Show();
    TCallDesk& desk = program.Desk();
    QListWidget* list = program.Form().ListCall();

    consoles.Change(0, [](link::TPanelStatus& s) { s.Lamp = kCourierLamp; });
    ASSERT_TRUE(ProcessUntil([&] { return desk.Calls().size() == 1 && !desk.Photo().isNull(); }));
    consoles.Change(2, [](link::TPanelStatus& s) { s.Lamp = kCourierLamp; });
    ASSERT_TRUE(ProcessUntil([&] { return desk.Calls().size() == 2 && desk.SelectedSeat() == 2; }));
    ASSERT_EQ(desk.Calls()[0].Seat, 0);
    const QImage zaitsev = desk.Photo();
    ASSERT_FALSE(zaitsev.isNull());
    EXPECT_EQ(list->currentRow(), 1);

    QTest::keyClick(list, Qt::Key_Up);
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_EQ(desk.SelectedCall(), 0);
    EXPECT_EQ(desk.SelectedSeat(), 0);
    ASSERT_FALSE(desk.Photo().isNull());
    EXPECT_NE(desk.Photo(), zaitsev); // Абрамов's portrait
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_TRUE(consoles.Sim().WaitUntil(
        [](const rudivi::testing::TConsoleSim& sim) { return sim.Count(0, "Red Courier") > 0; },
        std::chrono::seconds(20)));
    EXPECT_EQ(consoles.Sim().Count(2, "Red Courier"), 0);
    program.FormDestroy();
}

} // namespace
} // namespace rudivi::call
