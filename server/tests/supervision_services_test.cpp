// The master's supervision of the real Padmux and Relayon: started beside the
// Server or attached to when already running, a stopped one killed after the
// hung delay and started again, a killed one started again, the other's
// record untouched, both closed when the Server ends.
#include "runtime/os/caption_lock.h"
#include "testing/serverfixture/server_fixture.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>

#include <csignal>

namespace rudivi::server {
namespace {

using testing::TServerFolder;
using testing::TServerRun;

// The process that holds a service's caption now; 0 when none.
pid_t Holder(const char* caption)
{
    os::Process p = os::FindProgramByCaption(QString::fromLatin1(caption));
    return p.IsValid() ? p.Id() : 0;
}

// Waits until the caption is held by a process other than `not`.
pid_t WaitForHolder(const char* caption, pid_t notThis = 0, int timeoutMs = testing::kPatienceMs)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        const pid_t pid = Holder(caption);
        if (pid > 0 && pid != notThis)
            return pid;
        QThread::msleep(50);
    }
    return 0;
}

// A process the test started itself ends with the test, whatever fails.
struct TEndsWithTheTest {
    os::Process& process;
    ~TEndsWithTheTest()
    {
        if (process.IsValid() && !process.HasEnded()) {
            process.Signal(SIGKILL);
            process.WaitForEnd(testing::kPatienceMs);
        }
    }
};

class ServerSupervision : public ::testing::Test {
protected:
    void StartMaster(const char* db)
    {
        RUDIVI_REQUIRE_PG(env);
        FFolder = std::make_unique<TServerFolder>(env, db, true);
        FServer = std::make_unique<TServerRun>(*FFolder);
        ASSERT_TRUE(FServer->WaitForLine(QStringLiteral("Рабочее заседание"))) << FServer->Output().toStdString();
    }
    std::unique_ptr<TServerFolder> FFolder;
    std::unique_ptr<TServerRun> FServer;
};

TEST_F(ServerSupervision, StoppedServiceIsKilledAfterTheHungDelayAndStartedAgain)
{
    StartMaster("supervision_hung");
    const pid_t padmux = WaitForHolder("Padmux");
    const pid_t relayon = WaitForHolder("Relayon");
    ASSERT_GT(padmux, 0);
    ASSERT_GT(relayon, 0);
    ASSERT_EQ(::kill(padmux, SIGSTOP), 0);
    ASSERT_TRUE(FServer->WaitForLine(QStringLiteral("Padmux снят после зависания"))) << FServer->Output().toStdString();
    ASSERT_TRUE(FServer->WaitForLine(QStringLiteral("Padmux будет перезапущен")));
    const pid_t again = WaitForHolder("Padmux", padmux);
    EXPECT_GT(again, 0);
    EXPECT_NE(again, padmux);
    // Relayon's record is untouched.
    EXPECT_EQ(Holder("Relayon"), relayon);
    EXPECT_FALSE(FServer->HasLine(QStringLiteral("Relayon снят")));
    EXPECT_FALSE(FServer->HasLine(QStringLiteral("Relayon будет перезапущен")));
}

TEST_F(ServerSupervision, EndedServiceIsStartedAgainAndServicesCloseWithTheServer)
{
    StartMaster("supervision_ended");
    const pid_t padmux = WaitForHolder("Padmux");
    const pid_t relayon = WaitForHolder("Relayon");
    ASSERT_GT(padmux, 0);
    ASSERT_GT(relayon, 0);
    ASSERT_EQ(::kill(relayon, SIGKILL), 0);
    ASSERT_TRUE(FServer->WaitForLine(QStringLiteral("Relayon будет перезапущен"))) << FServer->Output().toStdString();
    const pid_t again = WaitForHolder("Relayon", relayon);
    EXPECT_GT(again, 0);
    EXPECT_EQ(Holder("Padmux"), padmux);
    EXPECT_FALSE(FServer->HasLine(QStringLiteral("Padmux будет перезапущен")));

    // The orderly end closes both services.
    os::Process padmuxProcess = os::Process::Open(padmux);
    os::Process relayonProcess = os::Process::Open(again);
    ASSERT_TRUE(FServer->Signal(SIGTERM));
    EXPECT_EQ(FServer->WaitForEnd(), std::optional<int>(0)) << FServer->Output().toStdString();
    EXPECT_TRUE(padmuxProcess.WaitForEnd(testing::kPatienceMs));
    EXPECT_TRUE(relayonProcess.WaitForEnd(testing::kPatienceMs));
}

TEST(ServerSupervisionAttach, RunningServicesAreAttachedToNotStartedTwice)
{
    RUDIVI_REQUIRE_PG(env);
    TServerFolder folder(env, "supervision_attach", true);
    QString error;
    os::Process padmux = os::RunProgram(folder.Path() + QStringLiteral("Padmux"), {QStringLiteral("--unattended")}, &error);
    os::Process relayon = os::RunProgram(folder.Path() + QStringLiteral("Relayon"), {QStringLiteral("--unattended")}, &error);
    TEndsWithTheTest padmuxEnds{padmux}, relayonEnds{relayon};
    ASSERT_TRUE(padmux.IsValid()) << error.toStdString();
    ASSERT_TRUE(relayon.IsValid()) << error.toStdString();
    ASSERT_EQ(WaitForHolder("Padmux"), padmux.Id());
    ASSERT_EQ(WaitForHolder("Relayon"), relayon.Id());

    TServerRun server(folder);
    ASSERT_TRUE(server.WaitForLine(QStringLiteral("Подключение к работающему Padmux"))) << server.Output().toStdString();
    ASSERT_TRUE(server.WaitForLine(QStringLiteral("Подключение к работающему Relayon")));
    ASSERT_TRUE(server.WaitForLine(QStringLiteral("Рабочее заседание")));
    EXPECT_EQ(Holder("Padmux"), padmux.Id());
    EXPECT_EQ(Holder("Relayon"), relayon.Id());
    EXPECT_FALSE(server.HasLine(QStringLiteral("Не удалось запустить")));

    // An attached service that ends is started again too.
    ASSERT_TRUE(padmux.Signal(SIGKILL));
    ASSERT_TRUE(server.WaitForLine(QStringLiteral("Padmux будет перезапущен"))) << server.Output().toStdString();
    EXPECT_GT(WaitForHolder("Padmux", padmux.Id()), 0);
    // The Server's end closes the Relayon it attached to.
    ASSERT_TRUE(server.Signal(SIGTERM));
    EXPECT_EQ(server.WaitForEnd(), std::optional<int>(0));
    EXPECT_TRUE(relayon.WaitForEnd(testing::kPatienceMs));
}

} // namespace
} // namespace rudivi::server
