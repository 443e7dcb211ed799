// Hall in this process, offscreen, logged in as itself to the real Server
// (with Padmux, Relayon and the demo PostgreSQL) beside simulated consoles;
// a scripted "Mixer" sends the speakers' list.
#include "displays/hall/forms/hall_program.h"

#include "display/test_display.h"
#include "runtime/myfuncs.h"
#include "runtime/numbers.h"
#include "testing/serverfixture/loopback_workstation.h"
#include "testing/serverfixture/meeting_server.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QTemporaryDir>

namespace rudivi::hall {
namespace {

using link::TVariant;
using server::testing::ProcessUntil;
using server::testing::TConsoleHall;
using server::testing::TMeetingServer;

constexpr std::int32_t kAbramovCard = 13912528; // a demo deputy with a portrait

class HallServer : public rudivi::testing::TDisplayTest {};

TEST_F(HallServer, ShowsTheSpeakersTheirCirclesAndTheFirstSpeakersPhoto)
{
    TMeetingServer server("hall_speakers");
    ASSERT_TRUE(server.Running());
    TConsoleHall consoles(2);
    consoles.Change(0, [](link::TPanelStatus& s) { s.Card = kAbramovCard; });
    // The Server has read the card into seat 0.
    auto call = TMeetingServer::LogIn(QStringLiteral("Call"));
    ASSERT_TRUE(ProcessUntil([&] {
        const auto reply = call->Send(QStringLiteral("GETPLACE"), {TVariant::Integer(kAbramovCard)});
        return reply.Header == QLatin1String("OK") && reply.Values.size() == 1 && reply.Values[0].AsInteger() == 0;
    }));
    call.reset();

    QTemporaryDir dir;
    const QString cfg = server::testing::WriteLoopbackNtpSettings(dir.path(), QStringLiteral("Hall.cfg"));
    QStringList log;
    THallProgram program(server::testing::LoopbackWorkstationOptions(log), cfg);
    ASSERT_TRUE(program.FormCreate()) << log.join(QLatin1Char('\n')).toStdString();
    program.Show();
    EXPECT_TRUE(log.contains(QStringLiteral("Найден сервер по адресу 127.0.0.1")));
    EXPECT_TRUE(program.View().Title().endsWith(QStringLiteral("заседание Высшей Палаты Области Вельмор")));
    EXPECT_EQ(program.View().Plan().SeatCount, 144);
    EXPECT_EQ(program.View().Plan().HallBounds.Left, 0);
    EXPECT_GT(program.Form().PaintBox1()->width(), 0);

    auto mixer = TMeetingServer::LogIn(QStringLiteral("Mixer"));
    ASSERT_EQ(mixer->Send(QStringLiteral("SENDLIST"), {TVariant::Text(QStringLiteral("on")),
                                                       TVariant::Text(QStringLiteral("Абрамов Александр\r\nМесто 2\r\n")),
                                                       TVariant::Bytes(PackInts({0, 1}))})
                  .Header,
              "OK");
    ASSERT_TRUE(ProcessUntil([&] { return !program.View().Photo().isNull(); }));
    EXPECT_EQ(program.View().Speakers(), (QStringList{"Абрамов Александр", "Место 2"}));
    EXPECT_EQ(program.View().Plan().Seats[0].MicState, msOn);
    EXPECT_EQ(program.View().Plan().Seats[1].MicState, msOn);
    EXPECT_EQ(program.View().Plan().Seats[2].MicState, msOff);
    EXPECT_EQ(program.Form().ListActive()->count(), 2);
    EXPECT_FALSE(program.Form().Image1()->pixmap().isNull());
    // The circle of seat 0 on the painted plan.
    const THallPlan& plan = program.View().Plan();
    const TZone& seat0 = plan.Seats[0];
    const QPoint centre(plan.PlanToScreen((seat0.Points[0].x() + seat0.Points[2].x()) / 2.0),
                        plan.PlanToScreen((seat0.Points[0].y() + seat0.Points[2].y()) / 2.0));
    program.Form().PaintBox1()->grab();
    EXPECT_EQ(program.Form().PaintBox1()->LastImage().pixelColor(centre), ColorFromBGR(kMicOnColor));

    // The speakers leave: no photo, every circle off.
    ASSERT_EQ(mixer->Send(QStringLiteral("SENDLIST"),
                          {TVariant::Text(QStringLiteral("on")), TVariant::Text(QString()), TVariant::Bytes({})})
                  .Header,
              "OK");
    ASSERT_TRUE(ProcessUntil([&] { return program.View().Speakers().isEmpty(); }));
    EXPECT_TRUE(program.View().Photo().isNull());
    EXPECT_EQ(program.View().Plan().Seats[0].MicState, msOff);
    program.Form().PaintBox1()->grab();
    EXPECT_EQ(program.Form().PaintBox1()->LastImage().pixelColor(centre), ColorFromBGR(kMicOffColor));
    program.FormDestroy();
}

} // namespace
} // namespace rudivi::hall
