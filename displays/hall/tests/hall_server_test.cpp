// Hall in this process, offscreen, logged in as itself to the real Server
// (with Padmux, Relayon and the demo PostgreSQL) beside simulated consoles;
// a scripted "Mixer" sends the speakers' list.
#include "displays/hall/forms/hall_program.h"
#include "displays/hall/hall_painter.h"

#include "display/test_display.h"
#include "runtime/myfuncs.h"
#include "runtime/numbers.h"
#include "testing/serverfixture/loopback_workstation.h"
#include "testing/serverfixture/meeting_server.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace rudivi::hall {
namespace {

using link::TVariant;
using server::testing::ProcessUntil;
using server::testing::TConsoleHall;
using server::testing::TMeetingServer;

constexpr std::int32_t kAbramovCard = 13912528; // a demo deputy with a portrait

// Waits until the Server has read the portrait's card into seat 0, asking it
// as Call does ("GETPLACE").
bool SeatZeroHoldsTheCard()
{
    auto call = TMeetingServer::LogIn(QStringLiteral("Call"));
    return ProcessUntil([&] {
        const auto reply = call->Send(QStringLiteral("GETPLACE"), {TVariant::Integer(kAbramovCard)});
        return reply.Header == QLatin1String("OK") && reply.Values.size() == 1 && reply.Values[0].AsInteger() == 0;
    });
}

class HallServer : public rudivi::testing::TDisplayTest {
protected:
    // The Server on the demo data (changed by prepare first), console 0
    // holding a portrait's card that the Server has read into seat 0, and
    // Hall logged in beside it.
    void StartHall(const std::string& dbName, const std::function<void(server::TDatabase&)>& prepare = {})
    {
        FServer = std::make_unique<TMeetingServer>(dbName, prepare);
        ASSERT_TRUE(FServer->Running());
        FConsoles = std::make_unique<TConsoleHall>(2);
        FConsoles->Change(0, [](link::TPanelStatus& s) { s.Card = kAbramovCard; });
        ASSERT_TRUE(SeatZeroHoldsTheCard());
        FProgram = std::make_unique<THallProgram>(server::testing::LoopbackWorkstationOptions(FLog),
                                                  server::testing::WriteLoopbackNtpSettings(FDir.path(), QStringLiteral("Hall.cfg")));
        ASSERT_TRUE(FProgram->FormCreate()) << FLog.join(QLatin1Char('\n')).toStdString();
        FProgram->Show();
    }
    void TearDown() override
    {
        if (FProgram)
            FProgram->FormDestroy();
        FProgram.reset();
        FConsoles.reset();
        FServer.reset();
        TDisplayTest::TearDown();
    }

    std::unique_ptr<TMeetingServer> FServer;
    std::unique_ptr<TConsoleHall> FConsoles;
    QTemporaryDir FDir;
    QStringList FLog;
    std::unique_ptr<THallProgram> FProgram;
};

TEST_F(HallServer, ShowsTheSpeakersTheirCirclesAndTheFirstSpeakersPhoto)
{
    TMeetingServer server("hall_speakers");
    ASSERT_TRUE(server.Running());
    TConsoleHall consoles(2);
    consoles.Change(0, [](link::TPanelStatus& s) { s.Card = kAbramovCard; });
    // The Server has read the card into seat 0.
    ASSERT_TRUE(SeatZeroHoldsTheCard());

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
}

// A Hall started while a microphone is already on: the Server tells it the
// Mixer's last list at its logon, so the speaker and photo show at once.
TEST_F(HallServer, AHallStartedLaterShowsTheSpeakerAlreadyOn)
{
    TMeetingServer server("hall_later");
    ASSERT_TRUE(server.Running());
    TConsoleHall consoles(2);
    consoles.Change(0, [](link::TPanelStatus& s) { s.Card = kAbramovCard; });
    ASSERT_TRUE(SeatZeroHoldsTheCard());
    auto mixer = TMeetingServer::LogIn(QStringLiteral("Mixer"));
    ASSERT_EQ(mixer->Send(QStringLiteral("SENDLIST"), {TVariant::Text(QStringLiteral("on")),
                                                       TVariant::Text(QStringLiteral("Абрамов Александр\r\n")),
                                                       TVariant::Bytes(PackInts({0}))})
                  .Header,
              "OK");

    QTemporaryDir dir;
    const QString cfg = server::testing::WriteLoopbackNtpSettings(dir.path(), QStringLiteral("Hall.cfg"));
    QStringList log;
    THallProgram program(server::testing::LoopbackWorkstationOptions(log), cfg);
    ASSERT_TRUE(program.FormCreate()) << log.join(QLatin1Char('\n')).toStdString();
    program.Show();
    ASSERT_TRUE(ProcessUntil([&] { return !program.View().Photo().isNull(); })) << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(program.View().Speakers(), (QStringList{"Абрамов Александр"}));
    EXPECT_EQ(program.View().Plan().Seats[0].MicState, msOn);
    EXPECT_EQ(program.Form().ListActive()->count(), 1);
}

// The demo hall with every seat's X coordinate doubled: a hall twice as wide.
void WidenTheHall(server::TDatabase& db)
{
    const auto rows = db.Exec(QStringLiteral("select plan from files.hall where hall_id = 0")).rows;
    ASSERT_EQ(rows.size(), 1u);
    QStringList lines = rows[0].Text("plan").split(QRegularExpression(QStringLiteral("\r\n|\n")));
    static const QRegularExpression x(QStringLiteral("^(X-\\d+-\\d+=)(-?\\d+)$"));
    int doubled = 0;
    for (QString& line : lines)
        if (const auto m = x.match(line); m.hasMatch()) {
            line = m.captured(1) + QString::number(2 * m.captured(2).toInt());
            ++doubled;
        }
    ASSERT_EQ(doubled, 144 * 4);
    db.Exec(QStringLiteral("update files.hall set plan = :plan where hall_id = 0"), {lines.join(QStringLiteral("\r\n"))});
}

// Hall on a 1920 x 1080 screen: after "SENDLIST" and the photo's answer the
// window shows the first speaker's name, the photo in its frame and the plan
// side by side, none covering another, for the demo hall and for one twice
// as wide.
class HallLayout : public HallServer, public ::testing::WithParamInterface<bool> {};

TEST_P(HallLayout, SpeakersPhotoAndPlanStandSideBySide)
{
    const bool wide = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartHall(wide ? "hall_layout_wide" : "hall_layout_demo",
                                      wide ? std::function<void(server::TDatabase&)>(WidenTheHall) : nullptr));
    THallProgram& program = *FProgram;
    THallForm& form = program.Form();
    ASSERT_EQ(form.geometry(), QRect(0, 0, rudivi::testing::kTestScreenWidth, rudivi::testing::kTestScreenHeight));
    const THallPlan& plan = program.View().Plan();
    ASSERT_EQ(plan.SeatCount, 144);
    // Seats from x 40 to 1176 (80 to 2352 when widened), 20 more on each side.
    EXPECT_EQ(plan.HallBounds.Right - plan.HallBounds.Left, wide ? 2312 : 1176);

    auto mixer = TMeetingServer::LogIn(QStringLiteral("Mixer"));
    const QString first = QStringLiteral("Абрамов Александр");
    ASSERT_EQ(mixer->Send(QStringLiteral("SENDLIST"), {TVariant::Text(QStringLiteral("on")),
                                                       TVariant::Text(first + QStringLiteral("\r\nМесто 2\r\n")),
                                                       TVariant::Bytes(PackInts({0, 1}))})
                  .Header,
              "OK");
    ASSERT_TRUE(ProcessUntil([&] { return !form.Image1()->pixmap().isNull(); }));
    EXPECT_TRUE(FLog.contains(QStringLiteral("SENDLIST 3")));
    const QImage window = form.grab().toImage();

    // The plan takes the room right of the photo and the speakers, 24 pixels
    // from the right edge, and its whole frame lies inside its box.
    const QRect box = form.PaintBox1()->geometry();
    const QRect column = form.Image1()->geometry().united(form.ListActive()->geometry());
    EXPECT_EQ(box.right() + 1, form.width() - 24);
    EXPECT_GT(box.left(), column.right());
    EXPECT_TRUE(form.PlanRoom().contains(box));
    const QRect hall = program.View().FrameRect();
    EXPECT_LE(hall.right() - 1, box.width() - 1);
    EXPECT_LE(hall.bottom() - 1, box.height() - 1);
    EXPECT_GE(hall.width(), box.width() - 1); // the hall fills the box's width

    // The first speaker's name in the list's first row, drawn as the list
    // draws its rows, on screen uncovered.
    QListWidget* list = form.ListActive();
    const QRect row = list->visualItemRect(list->item(0));
    const QRect onWindow(list->viewport()->mapTo(&form, row.topLeft()), row.size());
    QImage expected(row.size(), QImage::Format_RGB32);
    {
        QPainter painter(&expected);
        TSpeakerRowStyle style{ColorFromBGR(kWindowColor), list->palette().color(QPalette::Highlight),
                               ColorFromBGR(kSpeakerTextColor), list->font()};
        DrawSpeakerRow(painter, expected.rect(), first, 0, false, style);
    }
    EXPECT_EQ(window.copy(onWindow).convertToFormat(QImage::Format_RGB32), expected);

    // The photo's pixels inside its frame.
    const QImage photo = form.Image1()->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect label = form.Image1()->geometry();
    const QPoint origin = label.topLeft() + QPoint((label.width() - photo.width()) / 2, (label.height() - photo.height()) / 2);
    int same = 0, samples = 0;
    for (int i = 1; i < 8; ++i)
        for (int j = 1; j < 8; ++j) {
            const QPoint at(photo.width() * i / 8, photo.height() * j / 8);
            ++samples;
            same += window.pixelColor(origin + at) == photo.pixelColor(at) ? 1 : 0;
        }
    EXPECT_EQ(same, samples);
    EXPECT_EQ(window.pixelColor(label.topLeft() - QPoint(2, 2)), ColorFromBGR(kFrameColor));

    // Seat 0's circle, on, in the plan's place on the window.
    const TZone& seat0 = plan.Seats[0];
    const QPoint centre(plan.PlanToScreen((seat0.Points[0].x() + seat0.Points[2].x()) / 2.0),
                        plan.PlanToScreen((seat0.Points[0].y() + seat0.Points[2].y()) / 2.0));
    EXPECT_EQ(window.pixelColor(box.topLeft() + centre), ColorFromBGR(kMicOnColor));
}

INSTANTIATE_TEST_SUITE_P(DemoAndTwiceAsWide, HallLayout, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "TwiceAsWide" : "Demo"; });

} // namespace
} // namespace rudivi::hall
