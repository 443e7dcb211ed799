// The console service as the tick watches it: a Padmux that ended, was
// started again, was stopped or whose heartbeat stood still is a fault; the
// final reading of a countdown with such a fault waits until the service runs
// again and every console alive before has reported since, or until its bound.
// Padmux is played by a thread that writes the block as Padmux does.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include <QFile>
#include <QTemporaryDir>

#include "server/meeting/console_control.h"
#include "server/meeting/console_service_watch.h"
#include "server/meeting/meeting_model.h"
#include "server/meeting/protocol_file.h"
#include "server/meeting/tick_meeting.h"
#include "server/tests/meeting_doubles.h"

namespace rudivi::server {
namespace {

using namespace std::chrono_literals;
using Clock = ConsoleServiceWatch::Clock;

class FakeProbe : public ConsoleServiceProbe {
public:
    ConsoleServiceProcess Sample() override
    {
        std::lock_guard<std::mutex> hold(FLock);
        return FProcess;
    }
    void Set(ConsoleServiceProcess process)
    {
        std::lock_guard<std::mutex> hold(FLock);
        FProcess = process;
    }

private:
    std::mutex FLock;
    ConsoleServiceProcess FProcess {true, 100, false};
};

class ServiceWatch : public ::testing::Test {
protected:
    std::unique_ptr<link::TPanelsBlock> block = std::make_unique<link::TPanelsBlock>();
    ConsoleControl consoles {block.get(), 20ms};
    FakeProbe probe;
    ConsoleServiceWatch watch {consoles, probe};
    std::thread padmux;

    void SetUp() override
    {
        link::InitPanelsBlock(*block, 1.0);
        for (int n : {0, 2, 5})
            Report(n, 7);
    }
    void TearDown() override
    {
        if (padmux.joinable())
            padmux.join();
    }

    // A datagram of console n taken by Padmux, with the console's counter.
    void Report(int n, std::uint32_t counter, std::uint8_t vote = 0)
    {
        link::TPanelState& r = block->Panels[n];
        link::TLockHolder hold(r.Lock);
        link::StoreShared<std::uint8_t>(r.Alive, 1);
        link::StoreShared(r.Counter, counter);
        r.Vote = vote;
        r.Age = 0;
    }
    void Beat() { link::StoreShared(block->Header.Heartbeat, link::LoadShared(block->Header.Heartbeat) + 1.0); }
    // The service's tick goes on beating (each beat here is a day of its clock).
    void BeatOn()
    {
        for (int i = 0; i < 3; ++i) {
            std::this_thread::sleep_for(20ms);
            Beat();
        }
    }
    // What a Padmux started again writes first.
    void Restart(std::int64_t id)
    {
        probe.Set({true, id, false});
        Beat();
        for (int n = 0; n < link::ConsoleCount; ++n) {
            link::TLockHolder hold(block->Panels[n].Lock);
            link::StoreShared<std::uint8_t>(block->Panels[n].Alive, 0);
            link::StoreShared<std::uint32_t>(block->Panels[n].Counter, 0);
        }
    }
    // Runs `script` as Padmux in a thread of its own, started now.
    void Play(std::function<void()> script) { padmux = std::thread(std::move(script)); }
};

TEST_F(ServiceWatch, ARunningServiceWithAMovingHeartbeatIsNoFault)
{
    const Clock::time_point t0 = Clock::now();
    for (int look = 0; look < 5; ++look) {
        Beat();
        EXPECT_EQ(watch.Observe(t0 + look * 1s), ServiceFault::None) << look;
    }
    EXPECT_EQ(watch.AliveBefore(), (std::vector<int> {0, 2, 5}));
}

TEST_F(ServiceWatch, EachKindOfBreakIsAFaultAndKeepsTheConsolesAliveBefore)
{
    struct Case {
        const char* name;
        ConsoleServiceProcess process;
        bool beats;    // the heartbeat moves after the break
        bool empties;  // the records are emptied, as a new Padmux's start does
        ServiceFault fault;
    };
    const std::vector<Case> cases = {
        {"ended", {false, 0, false}, false, false, ServiceFault::Restarted},
        {"another process holds the caption", {true, 101, false}, true, true, ServiceFault::Restarted},
        {"stopped", {true, 100, true}, false, false, ServiceFault::Stopped},
        {"running, heartbeat still", {true, 100, false}, false, false, ServiceFault::HeartbeatStopped},
    };
    for (const Case& c : cases) {
        ConsoleServiceWatch fresh {consoles, probe};
        probe.Set({true, 100, false});
        for (int n : {0, 2, 5})
            Report(n, 7);
        Beat();
        const Clock::time_point t0 = Clock::now();
        ASSERT_EQ(fresh.Observe(t0), ServiceFault::None) << c.name;
        probe.Set(c.process);
        if (c.empties) {
            Report(7, 1);
            link::StoreShared<std::uint8_t>(block->Panels[0].Alive, 0);
        }
        ServiceFault seen = ServiceFault::None;
        for (int look = 1; look <= 3 && seen == ServiceFault::None; ++look) {
            if (c.beats)
                Beat();
            seen = fresh.Observe(t0 + look * 1s);
        }
        EXPECT_EQ(seen, c.fault) << c.name;
        EXPECT_EQ(fresh.AliveBefore(), (std::vector<int> {0, 2, 5})) << c.name;
        link::StoreShared<std::uint8_t>(block->Panels[7].Alive, 0);
    }
}

TEST_F(ServiceWatch, AServiceStartedAgainAfterALookWithoutItIsRestarted)
{
    const Clock::time_point t0 = Clock::now();
    ASSERT_EQ(watch.Observe(t0), ServiceFault::None);
    probe.Set({false, 0, false});
    EXPECT_EQ(watch.Observe(t0 + 1s), ServiceFault::Restarted);
    probe.Set({true, 200, false});
    Beat();
    EXPECT_EQ(watch.Observe(t0 + 2s), ServiceFault::Restarted);
    Beat();
    EXPECT_EQ(watch.Observe(t0 + 3s), ServiceFault::None);
}

TEST_F(ServiceWatch, TheWaitEndsWhenTheRestartedServiceHasHeardEveryConsoleAgain)
{
    probe.Set({false, 0, false});
    Play([this] {
        std::this_thread::sleep_for(100ms);
        Restart(200);
        std::this_thread::sleep_for(50ms);
        Report(0, 8);
        Report(5, 8);
        std::this_thread::sleep_for(100ms);
        Report(2, 8);
        BeatOn();
    });
    const ServiceWaitOutcome outcome = watch.WaitUntilBack({0, 2, 5}, 5000ms);
    EXPECT_TRUE(outcome.Back);
    EXPECT_EQ(outcome.Silent, std::vector<int> {});
    EXPECT_GE(outcome.Waited, 240ms);
    EXPECT_LT(outcome.Waited, 4000ms);
}

TEST_F(ServiceWatch, AStoppedServiceIsWaitedForAndItsOldRecordsDoNotCount)
{
    probe.Set({true, 100, true});
    Play([this] {
        std::this_thread::sleep_for(150ms);
        // Continued: its tick beats, then the datagrams queued meanwhile are
        // taken; console 5 reports only later.
        probe.Set({true, 100, false});
        Beat();
        std::this_thread::sleep_for(20ms);
        Report(0, 8);
        Report(2, 9);
        std::this_thread::sleep_for(200ms);
        Report(5, 8);
        BeatOn();
    });
    const ServiceWaitOutcome outcome = watch.WaitUntilBack({0, 2, 5}, 5000ms);
    EXPECT_TRUE(outcome.Back);
    EXPECT_TRUE(outcome.Silent.empty());
    EXPECT_GE(outcome.Waited, 350ms);
}

TEST_F(ServiceWatch, TheBoundEndsTheWaitAndNamesTheSilentConsoles)
{
    Play([this] {
        std::this_thread::sleep_for(50ms);
        Report(0, 8);
    });
    ServiceWaitOutcome outcome = watch.WaitUntilBack({0, 2, 5}, 300ms);
    EXPECT_TRUE(outcome.Back);
    EXPECT_EQ(outcome.Silent, (std::vector<int> {2, 5}));
    EXPECT_GE(outcome.Waited, 300ms);

    // A service that never comes back: every console is silent.
    padmux.join();
    probe.Set({false, 0, false});
    outcome = watch.WaitUntilBack({0, 2}, 100ms);
    EXPECT_FALSE(outcome.Back);
    EXPECT_EQ(outcome.Silent, (std::vector<int> {0, 2}));
}

// The tick with the watch: a vote whose Padmux is started again half-way
// takes its result only after the consoles have reported to the new one.
class TickWithWatch : public ServiceWatch {
protected:
    MeetingModel model;
    testing::RecordedCalls calls;
    QTemporaryDir dir;
    QDateTime now {QDate(2026, 12, 16), QTime(10, 20, 30)};
    ProtocolFile protocol {dir.path(), now};
    TickCalls tickCalls {calls, calls, calls, calls, calls, calls, protocol};
    MeetingTick tick {model, consoles, tickCalls};

    void SetUp() override
    {
        testing::SetUpHall(model, *block, 3);
        link::InitPanelsBlock(*block, 1.0);
        calls.Settings = {4, 7, false, false};
        tick.SetServiceWatch(&watch, 3000ms);
        model.With([](MeetingState& s) { s.ItemRussian = QStringLiteral("О бюджете"); });
        // Deputies 500 and 600 in consoles 0 and 1, both voting for.
        for (int n : {0, 1}) {
            block->Panels[n].Card = n == 0 ? 500 : 600;
            block->Panels[n].Mode = 2;
            Report(n, 7, 1);
        }
    }
    void Step(int i)
    {
        Beat();
        tick.Step(now.addSecs(i), 1000 * i);
    }
    void StartVote(std::uint32_t seconds)
    {
        model.With([&](MeetingState& s) {
            s.Mode.ModeType = 3;
            s.Mode.Seconds = seconds;
            s.Mode.CountdownSteps = seconds;
            ++s.Mode.Run;
        });
    }
    // A Padmux started again: the records emptied (cards gone, not alive).
    void RestartEmptied(std::int64_t id)
    {
        Restart(id);
        for (int n : {0, 1}) {
            link::TLockHolder hold(block->Panels[n].Lock);
            block->Panels[n].Card = -1;
            block->Panels[n].Vote = 0;
        }
    }
    // The consoles' datagrams to it: 500 against, 600 abstains now.
    void ReportAgain()
    {
        for (int n : {0, 1}) {
            {
                link::TLockHolder hold(block->Panels[n].Lock);
                block->Panels[n].Card = n == 0 ? 500 : 600;
                block->Panels[n].Mode = 2;
            }
            Report(n, 8, n == 0 ? 2 : 3);
        }
    }
};

TEST_F(TickWithWatch, AResultAfterARestartIsTakenOnceTheConsolesReportedAgain)
{
    Step(0); // idle: the consoles alive now are the ones alive before
    StartVote(3);
    Step(1);
    RestartEmptied(200);
    Step(2);
    Play([this] {
        std::this_thread::sleep_for(150ms);
        ReportAgain();
    });
    Step(3); // zero: waits for the consoles, then counts
    EXPECT_EQ(model.With([](MeetingState& s) { return s.Mode.ModeType; }), kModeNone);
    ASSERT_EQ(calls.Votes.size(), 1u);
    EXPECT_EQ(calls.Votes[0].For, 0);
    EXPECT_EQ(calls.Votes[0].Against, 1);
    EXPECT_EQ(calls.Votes[0].Abstained, 1);
    ASSERT_EQ(calls.Rows.size(), 1u);
    EXPECT_EQ(calls.Rows[0].Votes, (std::vector<std::int16_t> {vtNegative, vtNeutral}));
    EXPECT_EQ(calls.LogTexts(MeetingLogLevel::Warning),
              (QStringList {"%s во время отсчёта: итог ждёт пульты, не более %d мс"}));
    EXPECT_EQ(calls.LogTexts(MeetingLogLevel::Success), (QStringList {"Итог снят через %d мс: пульты ответили снова"}));
    EXPECT_EQ(std::get<QString>(calls.Log.front().Params.at(0)), QStringLiteral("Padmux перезапущен"));

    QFile file(protocol.Path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"));
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[1], QStringLiteral("Результат снят после перезапуска Padmux"));
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("4.7 3 100-0-1-1 "))) << lines[2].toStdString();
}

TEST_F(TickWithWatch, AStopDuringTheWaitEndsTheVoteWithoutAResult)
{
    tick.SetServiceWatch(&watch, 300ms);
    Step(0);
    StartVote(2);
    probe.Set({true, 100, true});
    Step(1);
    Play([this] {
        std::this_thread::sleep_for(100ms);
        model.With([](MeetingState& s) { s.Mode.ModeType = kModeNone; });
    });
    Step(2); // the bound passes while Padmux stays stopped
    EXPECT_TRUE(calls.Votes.empty());
    EXPECT_TRUE(calls.Rows.empty());
    EXPECT_EQ(calls.LogTexts(MeetingLogLevel::Error), (QStringList {"Итог снят через %d мс: Padmux так и не заработал"}));
}

// The Server's own start: Padmux is started with it and, on a loaded machine,
// hears its consoles only seconds later. A vote whose countdown ends before
// Padmux has beaten for a while waits for it, and the keys it hears then count.
TEST_F(TickWithWatch, AVoteEndingRightAfterPadmuxStartedWaitsUntilItHasHeardTheConsoles)
{
    RestartEmptied(300);
    StartVote(1);
    Play([this] {
        std::this_thread::sleep_for(100ms);
        ReportAgain();
        BeatOn();
    });
    Step(0); // the first look is the countdown's zero
    ASSERT_EQ(calls.Votes.size(), 1u);
    EXPECT_EQ(calls.Votes[0].Against, 1);
    EXPECT_EQ(calls.Votes[0].Abstained, 1);
    EXPECT_EQ(calls.LogTexts(MeetingLogLevel::Warning), (QStringList {"%s: итог ждёт пульты, не более %d мс"}));
    EXPECT_EQ(std::get<QString>(calls.Log.front().Params.at(0)), QStringLiteral("Padmux только что запущен"));
    QFile file(protocol.Path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"));
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[1], QStringLiteral("Результат снят после запуска Padmux"));
}

TEST_F(TickWithWatch, AVoteWithoutAFaultIsCountedAtOnce)
{
    Step(0);
    StartVote(2);
    Step(1);
    Step(2);
    ASSERT_EQ(calls.Votes.size(), 1u);
    EXPECT_EQ(calls.Votes[0].For, 2);
    EXPECT_TRUE(calls.LogTexts(MeetingLogLevel::Warning).isEmpty());
}

// Padmux runs, but console 1's port is held by another socket: the result
// waits for that console (within the bound) rather than count it absent, and
// the protocol says why; still unheard when the bound passes, it is named.
class TickWithUnboundConsole : public TickWithWatch {
protected:
    // A vote of 2 s ending while console 1 has no port; freed: 150 ms into
    // the wait the port is bound and console 1 reports "against".
    void Vote(bool freed)
    {
        tick.SetServiceWatch(&watch, 400ms);
        {
            link::TLockHolder hold(block->Panels[1].Lock);
            link::StoreShared<std::uint8_t>(block->Panels[1].Alive, 0);
            block->Panels[1].Card = -1;
        }
        link::StoreShared<std::uint8_t>(block->Panels[1].Unbound, 1);
        Step(0);
        StartVote(2);
        Step(1);
        if (freed)
            Play([this] {
                std::this_thread::sleep_for(150ms);
                link::StoreShared<std::uint8_t>(block->Panels[1].Unbound, 0);
                {
                    link::TLockHolder hold(block->Panels[1].Lock);
                    block->Panels[1].Card = 600;
                    block->Panels[1].Mode = 2;
                }
                Report(1, 1, 2);
            });
        Step(2); // zero: waits for console 1
        EXPECT_EQ(calls.LogTexts(MeetingLogLevel::Warning),
                  (QStringList {"Порт пультов %s занят: итог ждёт пульты, не более %d мс"}));
        for (const testing::LoggedLine& line : calls.Log) {
            if (line.Level == MeetingLogLevel::Warning) {
                EXPECT_EQ(std::get<QString>(line.Params.at(0)), QStringLiteral("№1"));
            }
        }
    }
    QString Note() const
    {
        QFile file(protocol.Path());
        if (!file.open(QIODevice::ReadOnly))
            return QString();
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"));
        return lines.size() >= 2 ? lines[1] : QString();
    }
};

TEST_F(TickWithUnboundConsole, ItsKeyCountsOnceItsPortIsFree)
{
    Vote(true);
    ASSERT_EQ(calls.Votes.size(), 1u);
    EXPECT_EQ(calls.Votes[0].For, 1);
    EXPECT_EQ(calls.Votes[0].Against, 1);
    ASSERT_EQ(calls.Rows.size(), 1u);
    EXPECT_EQ(calls.Rows[0].Votes, (std::vector<std::int16_t> {vtPositive, vtNegative}));
    EXPECT_TRUE(calls.LogTexts(MeetingLogLevel::Success).contains(QStringLiteral("Итог снят через %d мс: пульты ответили снова")));
    EXPECT_EQ(Note(), QStringLiteral("Результат снят после ожидания пультов; порт был занят у пультов №1"));
}

TEST_F(TickWithUnboundConsole, StillWithoutItsPortWhenTheWaitRunsOutItIsNamed)
{
    Vote(false);
    ASSERT_EQ(calls.Votes.size(), 1u);
    EXPECT_EQ(calls.Votes[0].For, 1);
    EXPECT_EQ(calls.Votes[0].Against, 0);
    EXPECT_EQ(calls.LogTexts(MeetingLogLevel::Error), (QStringList {"Итог снят через %d мс, не ответили пульты %s"}));
    EXPECT_EQ(Note(), QStringLiteral(
                          "Результат снят после ожидания пультов; порт был занят у пультов №1; не ответили пульты №1"));
}

} // namespace
} // namespace rudivi::server
