#pragma once
// What the workstations' tests against the real Server share beyond the
// Server fixture: a master Server with Padmux and Relayon on the demo data
// whose start-up has decided the meeting, scripted workstations logged in
// under any login, a hall of simulated consoles that keep sending their
// status, and running the event loop until a condition holds.
#include "testing/consolesim/console_sim.h"
#include "testing/serverfixture/server_fixture.h"
#include "testing/wsclient/ws_client.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace rudivi::server::testing {

// Runs the event loop until `done` holds; false when the patience ran out.
inline bool ProcessUntil(const std::function<bool()>& done, int timeoutMs = kPatienceMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(5);
    }
    return true;
}

// A scripted workstation logged in to the Server at `address`, which may
// still be opening its port.
inline std::unique_ptr<rudivi::testing::TWsClient> LogInAt(const QString& address, const QString& login)
{
    auto client = std::make_unique<rudivi::testing::TWsClient>(address, 33000);
    QElapsedTimer waited;
    waited.start();
    while (!client->LogIn(login) && waited.elapsed() < kPatienceMs)
        QThread::msleep(200);
    EXPECT_TRUE(client->Connected()) << login.toStdString();
    return client;
}

// A master Server in the test's namespace; `prepare` may change the
// database (its connection string) before the Server starts.
class TMeetingServer {
public:
    TMeetingServer(const std::string& dbName, const std::function<void(TDatabase&)>& prepare = {})
    {
        auto env = rudivi::testing::PgTestEnv::FromEnvironment();
        if (!env) {
            ADD_FAILURE() << "no PostgreSQL cluster: run the tests through the test command";
            return;
        }
        FFolder = std::make_unique<TServerFolder>(*env, dbName, true);
        if (prepare) {
            TDbQueue queue;
            TDatabase db(queue);
            db.Open(env->ConnectionString(dbName));
            prepare(db);
            db.Close();
        }
        FRun = std::make_unique<TServerRun>(*FFolder);
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < kPatienceMs && !MeetingDecided())
            FRun->WaitForLine(QStringLiteral("заседание"), 500);
        EXPECT_TRUE(MeetingDecided()) << FRun->Output().toStdString();
    }

    bool Running() const { return FRun && MeetingDecided(); }
    TServerRun& Run() { return *FRun; }
    const TServerFolder& Folder() const { return *FFolder; }

    // A scripted workstation; the Server may still be opening its port.
    static std::unique_ptr<rudivi::testing::TWsClient> LogIn(const QString& login)
    {
        return LogInAt(QStringLiteral("127.0.0.1"), login);
    }

private:
    bool MeetingDecided() const
    {
        return FRun->HasLine(QStringLiteral("Рабочее заседание?» — ответ")) ||
               FRun->HasLine(QStringLiteral("Тестовое заседание"));
    }

    std::unique_ptr<TServerFolder> FFolder;
    std::unique_ptr<TServerRun> FRun;
};

// Simulated consoles 0..count-1 sending their status every 300 ms, as real
// consoles keep doing; a test changes a console's status under Change.
class TConsoleHall {
public:
    explicit TConsoleHall(int count) : FCount(count)
    {
        FSender = std::thread([this] {
            std::unique_lock<std::mutex> hold(FLock);
            while (!FStop) {
                for (int c = 0; c < FCount; ++c)
                    FSim.Send(c);
                FWake.wait_for(hold, std::chrono::milliseconds(300), [this] { return FStop; });
            }
        });
    }
    ~TConsoleHall()
    {
        {
            std::lock_guard<std::mutex> hold(FLock);
            FStop = true;
        }
        FWake.notify_all();
        FSender.join();
    }
    void Change(int console, const std::function<void(link::TPanelStatus&)>& change)
    {
        std::lock_guard<std::mutex> hold(FLock);
        change(FSim.Status(console));
    }
    rudivi::testing::TConsoleSim& Sim() { return FSim; }

private:
    int FCount;
    rudivi::testing::TConsoleSim FSim;
    std::mutex FLock;
    std::condition_variable FWake;
    bool FStop = false;
    std::thread FSender;
};

} // namespace rudivi::server::testing
