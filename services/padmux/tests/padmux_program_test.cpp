// The real Padmux program, driven by the console simulator on the hall
// network of the test namespace (Padmux on 10.77.0.1, consoles on 10.77.0.2),
// watched through the shared block as the Server sees it.
#include "link/panels.h"
#include "link/shared_memory.h"
#include "runtime/os/caption_lock.h"
#include "testing/consolesim/console_sim.h"
#include "testing/consolesim/service_process.h"

#include <gtest/gtest.h>

#include <cstring>
#include <netinet/in.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <thread>

using namespace rudivi;
using namespace rudivi::link;
using rudivi::testing::BroadcastListener;
using rudivi::testing::TConsoleSim;
using rudivi::testing::TServiceProcess;

namespace {

constexpr auto Patience = std::chrono::seconds(20);

class PadmuxProgram : public ::testing::Test {
protected:
    PadmuxProgram()
        : sim(TConsoleSim::Options {.PadmuxAddress = "10.77.0.1", .LocalAddress = "10.77.0.2"})
    {
        // A block that Padmux finds already there, full of stale bytes.
        shm_unlink("/VotingPanels");
        block = std::make_unique<TSharedMemory>(PanelsBlockName, PanelsBlockSize);
        std::memset(block->Memory(), 0xAA, PanelsBlockSize);
        padmux = std::make_unique<TServiceProcess>(QStringLiteral(RUDIVI_PADMUX_PROGRAM));
    }

    ~PadmuxProgram() override
    {
        if (padmux->Running()) {
            EXPECT_EQ(padmux->Close(), 0);
        }
    }

    TPanelsBlock& Panels() { return PanelsView(block->Memory()); }

    // Padmux listens on the console's port once it answers a datagram it
    // ignores (too short to be a status).
    void WaitListening(int console)
    {
        ASSERT_TRUE(sim.WaitUntil([&](const TConsoleSim& s) {
            if (s.Count(console, "Ok") > 0)
                return true;
            sim.SendRaw(console, "probe");
            return false;
        }, Patience)) << "console " << console;
    }

    // Sends the console's status and waits for the "Ok" that follows Parse.
    void Heard(int console)
    {
        const auto before = sim.Count(console, "Ok");
        sim.Send(console);
        ASSERT_TRUE(sim.WaitUntil([&](const TConsoleSim& s) { return s.Count(console, "Ok") > before; }, Patience));
    }

    // A consistent copy of a record, read under its lock as the Server reads.
    TPanelState Snapshot(int console)
    {
        TPanelState copy {};
        TLockHolder lock(Panels().Panels[console].Lock, std::chrono::seconds(5));
        EXPECT_TRUE(lock.Held());
        std::memcpy(&copy, &Panels().Panels[console], sizeof copy);
        return copy;
    }

    bool WaitRecord(int console, const std::function<bool(const TPanelState&)>& ready)
    {
        const auto end = std::chrono::steady_clock::now() + Patience;
        while (std::chrono::steady_clock::now() < end) {
            if (ready(Snapshot(console)))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    void SetCommand(uint8_t& lock, uint8_t& command, uint8_t value)
    {
        TLockHolder holder(lock, std::chrono::seconds(5));
        ASSERT_TRUE(holder.Held());
        command = value;
    }

    // Lets a few ticks pass: waits until Padmux's heartbeat has moved `ticks` times.
    void LetTicksPass(int ticks)
    {
        for (int i = 0; i < ticks; ++i) {
            const double before = LoadShared(Panels().Header.Heartbeat);
            const auto end = std::chrono::steady_clock::now() + Patience;
            while (LoadShared(Panels().Header.Heartbeat) == before && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    TConsoleSim sim;
    std::unique_ptr<TSharedMemory> block;
    std::unique_ptr<TServiceProcess> padmux;
};

} // namespace

TEST_F(PadmuxProgram, StartsWithTheInitialBlockAndAsksEveryConsoleToReport)
{
    for (int n : {0, 143})
        WaitListening(n);
    ASSERT_TRUE(sim.WaitUntil([](const TConsoleSim& s) { return s.Count(BroadcastListener, "?") >= 1; }, Patience));

    const TPanelsHeader& h = Panels().Header;
    EXPECT_EQ(LoadShared(const_cast<uint8_t&>(h.Changed)), 1);
    EXPECT_EQ(h.CardCount, 0u);
    EXPECT_EQ(h.Command, cmdNone);
    EXPECT_LT(std::abs(NowValue() - LoadShared(const_cast<double&>(h.Heartbeat))) * 86400.0, 60.0);
    for (int n = 0; n < ConsoleCount; ++n) {
        const TPanelState r = Snapshot(n);
        std::vector<unsigned char> fresh(sizeof r, 0);
        InitPanelState(*reinterpret_cast<TPanelState*>(fresh.data()));
        fresh[28] = 0; // the copy was taken under the lock
        EXPECT_EQ(std::memcmp(&r, fresh.data(), PanelGuardedBytes), 0) << "console " << n;
        EXPECT_EQ(r.CycleTick, 0);
        EXPECT_EQ(r.CycleCount, -1);
    }
    // Records 144..255 are reserved: nobody touches them.
    const auto* bytes = static_cast<const unsigned char*>(block->Memory());
    for (int i = 24 + 40 * 144; i < PanelsBlockSize; ++i)
        ASSERT_EQ(bytes[i], 0xAA) << i;
    // It holds its caption, with its process id.
    EXPECT_EQ(os::FindProgramByCaption(QStringLiteral("Padmux")).Id(), padmux->Process().Id());
}

TEST_F(PadmuxProgram, CounterJumpsAndRestartsAreErrors)
{
    struct Case {
        std::vector<uint32_t> counters;
        uint8_t error;
        int32_t detail;
    };
    const std::vector<Case> cases = {
        {{5, 6, 9}, peMessagesLost, 2},
        {{7, 0}, peRestarted, 0},
        {{10, 4}, peMessagesLost, -7}, // 2^32 - 7 read as signed
        {{1, 2, 3}, peNone, 0},
        {{0, 0, 1}, peNone, 0},
    };
    // A reading is conclusive while no silence between or after the datagrams
    // was long enough for error 3 (Age 2); on a slow machine the case runs
    // again on a fresh console.
    int console = 0;
    for (const Case& c : cases) {
        bool conclusive = false;
        for (int attempt = 0; attempt < 5 && !conclusive; ++attempt, ++console) {
            WaitListening(console);
            bool silentTooLong = false;
            for (std::size_t i = 0; i < c.counters.size(); ++i) {
                if (i > 0 && Snapshot(console).Age >= 2)
                    silentTooLong = true;
                sim.Status(console).Counter = c.counters[i];
                Heard(console);
            }
            // Padmux answers a datagram before it writes the record: the
            // record is read once it holds the last datagram's counter.
            const auto until = std::chrono::steady_clock::now() + Patience;
            while (Snapshot(console).Counter != c.counters.back() && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            const TPanelState r = Snapshot(console);
            if (silentTooLong || r.Age >= 2)
                continue;
            conclusive = true;
            EXPECT_EQ(r.Error, c.error) << "counters ending " << c.counters.back();
            EXPECT_EQ(r.ErrorDetail, c.detail) << "counters ending " << c.counters.back();
            EXPECT_EQ(r.Counter, c.counters.back());
            EXPECT_EQ(r.Alive, 1);
        }
        EXPECT_TRUE(conclusive);
    }
}

TEST_F(PadmuxProgram, ASilentConsoleIsLostWithOnePingAndFoundWhenHeardAgain)
{
    WaitListening(12);
    sim.Status(12).Counter = 40;
    Heard(12);
    bool sawSilence = false;
    ASSERT_TRUE(WaitRecord(12, [&](const TPanelState& r) {
        if (r.Error == peNoMessages) {
            sawSilence = true;
            EXPECT_EQ(r.Alive, 1);
            EXPECT_EQ(r.ErrorDetail, 1000);
        }
        return r.Error == peLost;
    }));
    const TPanelState lost = Snapshot(12);
    EXPECT_EQ(lost.Alive, 0);
    EXPECT_EQ(lost.Counter, 0u);
    LetTicksPass(4);
    ASSERT_TRUE(sim.WaitUntil([](const TConsoleSim& s) { return s.Count(12, "ping") >= 1; }, Patience));
    EXPECT_EQ(sim.Count(12, "ping"), 1u);

    sim.Status(12).Counter = 7; // any counter: the old one was forgotten
    Heard(12);
    const TPanelState found = Snapshot(12);
    EXPECT_EQ(found.Error, peFound);
    EXPECT_EQ(found.Alive, 1);
    EXPECT_EQ(found.Counter, 7u);
    if (!sawSilence)
        GTEST_LOG_(INFO) << "the one-second window of error 3 passed between two readings";
}

TEST_F(PadmuxProgram, ABroadcastCommandWaitsForTheFirstConsoleHeard)
{
    WaitListening(30);
    SetCommand(Panels().Header.Lock, Panels().Header.Command, cmdVoteMode);
    LetTicksPass(3);
    EXPECT_EQ(Panels().Header.Command, cmdVoteMode);
    EXPECT_EQ(sim.Count(BroadcastListener, "Vote"), 0u);

    Heard(30);
    ASSERT_TRUE(sim.WaitUntil([](const TConsoleSim& s) { return s.Count(BroadcastListener, "Vote") >= 1; }, Patience));
    LetTicksPass(1);
    TLockHolder lock(Panels().Header.Lock, std::chrono::seconds(5));
    EXPECT_EQ(Panels().Header.Command, cmdNone);
}

TEST_F(PadmuxProgram, ACommandForADeadConsoleIsKeptUntilItIsHeard)
{
    WaitListening(40);
    SetCommand(Panels().Panels[40].Lock, Panels().Panels[40].Command, cmdReset);
    LetTicksPass(3);
    EXPECT_EQ(Snapshot(40).Command, cmdReset);
    EXPECT_EQ(sim.Count(40, "Reset"), 0u);

    Heard(40);
    ASSERT_TRUE(sim.WaitUntil([](const TConsoleSim& s) { return s.Count(40, "Reset") == 1; }, Patience));
    EXPECT_TRUE(WaitRecord(40, [](const TPanelState& r) { return r.Command == cmdNone; }));
}

TEST_F(PadmuxProgram, ShortOrForeignDatagramsAreAnsweredAndChangeNothing)
{
    WaitListening(50);
    StoreShared<uint8_t>(Panels().Header.Changed, 0);
    const TPanelState before = Snapshot(50);
    TPanelStatus status;
    status.Card = 500;
    status.Counter = 3;
    const std::string whole = EncodePanelStatus(status);
    std::string foreign = whole;
    foreign[3] = 0x7F;
    // A probe of WaitListening still on its way may add one more "Ok".
    const auto oks = sim.Count(50, "Ok");
    for (const std::string& d : {whole.substr(0, 19), foreign, std::string(), std::string(3000, '\xDE')})
        sim.SendRaw(50, d);
    ASSERT_TRUE(sim.WaitUntil([&](const TConsoleSim& s) { return s.Count(50, "Ok") >= oks + 4; }, Patience));
    const TPanelState after = Snapshot(50);
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
    EXPECT_EQ(LoadShared(Panels().Header.Changed), 0);
}

TEST_F(PadmuxProgram, CardCountCountsLiveConsolesWithCards)
{
    for (int n : {0, 1, 2})
        WaitListening(n);
    sim.Status(0).Card = 1001;
    sim.Status(2).Card = 1003;
    Heard(2); // heard once, then silent: lost
    std::atomic<bool> talking {true};
    std::thread hall([&] {
        while (talking)
            sim.SendAtRate({0, 1}, std::chrono::milliseconds(100), std::chrono::milliseconds(100));
    });
    const bool settled = WaitRecord(2, [](const TPanelState& r) { return r.Error == peLost; });
    LetTicksPass(2);
    const uint32_t cards = LoadShared(Panels().Header.CardCount);
    talking = false;
    hall.join();
    ASSERT_TRUE(settled);
    EXPECT_EQ(cards, 1u);
}

TEST_F(PadmuxProgram, ASecondCopyEndsAtOnceAndSigtermClosesInOrder)
{
    WaitListening(7);
    TServiceProcess second(QStringLiteral(RUDIVI_PADMUX_PROGRAM));
    ASSERT_TRUE(second.Process().WaitForEnd(20000));
    EXPECT_EQ(second.Process().ExitCode(), 0);
    Heard(7); // the first one goes on

    EXPECT_EQ(padmux->Close(), 0);
    EXPECT_FALSE(os::FindProgramByCaption(QStringLiteral("Padmux")).IsValid());
}

// The Server starts Padmux again while the one before may still be ending and
// hold some console ports: each such console is heard once its port is free.
TEST_F(PadmuxProgram, APortStillHeldWhenItStartsIsTakenOnceFree)
{
    constexpr int console = 9;
    WaitListening(0);
    EXPECT_EQ(padmux->Close(), 0);
    const int held = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(held, 0);
    sockaddr_in at {};
    at.sin_family = AF_INET;
    at.sin_port = htons(33100 + console);
    ASSERT_EQ(bind(held, reinterpret_cast<const sockaddr*>(&at), sizeof at), 0);
    padmux = std::make_unique<TServiceProcess>(QStringLiteral(RUDIVI_PADMUX_PROGRAM));
    WaitListening(1);
    LetTicksPass(2);
    // The Server learns from the block which console cannot be heard.
    EXPECT_TRUE(WaitRecord(console, [](const TPanelState& r) { return r.Unbound == 1; }));
    EXPECT_TRUE(WaitRecord(console - 1, [](const TPanelState& r) { return r.Unbound == 0; }));
    close(held);
    WaitListening(console);
    EXPECT_TRUE(WaitRecord(console, [](const TPanelState& r) { return r.Unbound == 0; }));
    Heard(console);
    EXPECT_TRUE(WaitRecord(console, [](const TPanelState& r) { return r.Alive == 1; }));
}

TEST(PadmuxProgramStart, ABlockThatCannotBeOpenedEndsTheProgramWithItsMessage)
{
    shm_unlink("/VotingPanels");
    ASSERT_EQ(mkdir("/dev/shm/VotingPanels", 0700), 0); // no shared memory object can be made there
    TServiceProcess padmux(QStringLiteral(RUDIVI_PADMUX_PROGRAM));
    ASSERT_TRUE(padmux.Process().WaitForEnd(20000));
    EXPECT_EQ(padmux.Process().ExitCode(), 1);
    rmdir("/dev/shm/VotingPanels");
}
