// Hall in this process, offscreen, against the real Server, with a time
// server that holds its answer until the test releases it: the window shows
// and the workstation logs in and loads the hall while the clock's request
// waits; the request's line comes when the answer does.
#include "displays/hall/forms/hall_program.h"

#include "display/test_display.h"
#include "testing/serverfixture/loopback_workstation.h"
#include "testing/serverfixture/meeting_server.h"
#include "testing/sntp/fake_sntp_server.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace rudivi::hall {
namespace {

using server::testing::ProcessUntil;
using server::testing::TMeetingServer;

class HallClock : public rudivi::testing::TDisplayTest {};

TEST_F(HallClock, ShowsItsWindowAndLogsInWhileTheTimeServerHoldsItsAnswer)
{
    TMeetingServer server("hall_clock");
    ASSERT_TRUE(server.Running());
    rudivi::testing::THeldNtp ntp;

    QTemporaryDir dir;
    const QString cfg = server::testing::WriteLoopbackNtpSettings(dir.path(), QStringLiteral("Hall.cfg"));
    QStringList log;
    controls::TWorkstationOptions options = server::testing::LoopbackWorkstationOptions(log);
    options.ntp.port = ntp.Port();
    options.ntp.timeoutMs = 10 * 60 * 1000; // far longer than anything here waits
    THallProgram program(options, cfg);
    ASSERT_TRUE(program.FormCreate()) << log.join(QLatin1Char('\n')).toStdString();
    program.Show();
    ASSERT_TRUE(ProcessUntil([&] { return ntp.Requests() == 1; }));

    // The answer is still held: the window is up, the login done, the hall loaded.
    EXPECT_TRUE(program.Form().isVisible());
    EXPECT_TRUE(program.Link().TCPClient().Connected());
    EXPECT_TRUE(program.Link().Timer1().Enabled());
    EXPECT_EQ(program.View().Plan().SeatCount, 144);
    EXPECT_TRUE(program.Link().TimeRequest().Running());
    EXPECT_EQ(log.filter(QStringLiteral("Время")), QStringList()) << log.join(QLatin1Char('\n')).toStdString();

    ntp.Release();
    ASSERT_TRUE(ProcessUntil([&] { return log.contains(QStringLiteral("Время получено от 127.0.0.1")); }))
        << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(program.Link().TimeRequest().Running());
    // The log's order tells it: found, logged in and working, then the clock.
    EXPECT_LT(log.indexOf(QStringLiteral("Найден сервер по адресу 127.0.0.1")),
              log.indexOf(QStringLiteral("Время получено от 127.0.0.1")));
    program.FormDestroy();
}

} // namespace
} // namespace rudivi::hall
