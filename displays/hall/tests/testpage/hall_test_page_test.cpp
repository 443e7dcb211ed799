// The Server's test page reaches Hall: the Server program runs in this
// process with its window offscreen (against the real PostgreSQL, Padmux and
// Relayon), Hall runs beside it logged in as itself, and the page's ON, OFF
// and REQ buttons and its test list are pressed through their handlers.
#include "displays/hall/forms/hall_program.h"

#include "display/test_display.h"
#include "runtime/questions.h"
#include "server/app/server_program.h"
#include "testing/serverfixture/hosted_server.h"
#include "server/forms/test_tab.h"
#include "testing/serverfixture/loopback_workstation.h"
#include "testing/serverfixture/meeting_server.h"

#include <gtest/gtest.h>

#include <QSpinBox>
#include <QTemporaryDir>

namespace rudivi::hall {
namespace {

using server::testing::ProcessUntil;

class HallTestPage : public rudivi::testing::TDisplayTest {
protected:
    void SetUp() override
    {
        TDisplayTest::SetUp();
        RUDIVI_REQUIRE_PG(env);
        FFolder = std::make_unique<server::testing::TServerFolder>(env, "hall_test_page", true);
        server::testing::StartHostedServer(*FFolder, FOldQuestions, FServer);
        if (HasFatalFailure())
            return;
    }
    void TearDown() override
    {
        FHall.reset();
        FServer.reset();
        if (FOldQuestions)
            SetQuestions(std::move(FOldQuestions));
        FFolder.reset();
        TDisplayTest::TearDown();
    }
    void StartHall()
    {
        const QString cfg = server::testing::WriteLoopbackNtpSettings(FDir.path(), QStringLiteral("Hall.cfg"));
        const controls::TWorkstationOptions options = server::testing::LoopbackWorkstationOptions(FLog);
        // The master's meeting starts while the Server's event loop runs.
        ASSERT_TRUE(ProcessUntil([&] { return FServer->Startup().StartupComplete(); }));
        ProcessUntil([] { return false; }, 1000);
        FHall = std::make_unique<THallProgram>(options, cfg);
        ASSERT_TRUE(FHall->FormCreate());
        FHall->Show();
    }
    server::TTestTab& Page() { return *FServer->Window()->tabTest; }
    TMicState StateOf(int seat) { return FHall->View().Plan().Seats[std::size_t(seat)].MicState; }

    std::unique_ptr<server::testing::TServerFolder> FFolder;
    std::unique_ptr<TQuestions> FOldQuestions;
    std::unique_ptr<server::TServerProgram> FServer;
    std::unique_ptr<THallProgram> FHall;
    QTemporaryDir FDir;
    QStringList FLog;
};

TEST_F(HallTestPage, TheMicrophoneButtonsAndTheTestListReachHall)
{
    ASSERT_NE(FServer->Window(), nullptr);
    StartHall();
    ASSERT_EQ(FHall->View().Plan().SeatCount, 144);
    // ON for seat 17: only seat 17 changes. Pressed until the master's
    // meeting passes it on (pressing again changes nothing).
    Page().SpinEdit15->setValue(17);
    ASSERT_TRUE(ProcessUntil([&] {
        Page().MicState(msOn);
        ProcessUntil([] { return false; }, 600);
        return StateOf(17) == msOn;
    })) << FLog.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(StateOf(16), msOff);
    EXPECT_EQ(StateOf(18), msOff);
    // Seat 1000 is outside the table: ignored. Then REQ for seat 17.
    Page().SpinEdit15->setValue(1000);
    Page().MicState(msOff);
    Page().SpinEdit15->setValue(17);
    Page().MicState(msRequest);
    ASSERT_TRUE(ProcessUntil([&] { return StateOf(17) == msRequest; }));
    EXPECT_EQ(StateOf(16), msOff);
    // The test list: "Депутат" on seat 53; the other seats off.
    Page().SpeedButton1Click();
    ASSERT_TRUE(ProcessUntil([&] { return FHall->View().Speakers() == QStringList{QStringLiteral("Депутат")}; }));
    EXPECT_EQ(StateOf(53), msOn);
    EXPECT_EQ(StateOf(17), msOff);
    // The photo request for seat 53, which holds no card: no photo.
    EXPECT_TRUE(ProcessUntil([&] { return FHall->View().PhotoRequests() == 1; }));
    EXPECT_TRUE(FHall->View().Photo().isNull());
}

} // namespace
} // namespace rudivi::hall
