// Padmux's logic with the tick driven by hand, so that the tick-by-tick rules
// (ageing, the one "ping", stuck locks) are checked without any timing. The
// consoles are the simulator on the hall address; the ports are real.
#include "services/padmux/padmux.h"

#include "testing/consolesim/console_sim.h"

#include <gtest/gtest.h>

#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace rudivi;
using namespace rudivi::link;
using rudivi::padmux::TConsoleCounts;
using rudivi::padmux::TPadmuxServer;
using rudivi::testing::TConsoleSim;

namespace {

class PadmuxTick : public ::testing::Test {
protected:
    PadmuxTick()
        : memory(PanelsBlockSize, 0)
        , block(PanelsView(memory.data()))
        , sim(TConsoleSim::Options {.PadmuxAddress = "10.77.0.1", .LocalAddress = "10.77.0.2"})
    {
        StartPadmux();
    }

    // A Padmux on the block, its receive threads listening.
    void StartPadmux()
    {
        padmux::TNetwork network;
        network.LocalBroadcasts = [] { return std::vector<std::string> {"10.77.0.255"}; };
        network.BroadcastAddrFor = [](const std::string&) { return std::string("10.77.0.255"); };
        padmux::TPadmuxOptions options;
        options.LockLimit = std::chrono::milliseconds(20);
        options.Log = [this](const QString& text) { logged.push_back(text); };
        server = std::make_unique<TPadmuxServer>(block, network, options);
        server->InitialiseBlock();
        server->CreateThreads();
    }

    // Sends the console's status and waits until Padmux has handled it (its
    // "Ok" is sent after Parse).
    void Heard(int console)
    {
        const auto before = sim.Count(console, "Ok");
        sim.Send(console);
        ASSERT_TRUE(sim.WaitUntil([&](const TConsoleSim& s) { return s.Count(console, "Ok") > before; }));
    }

    std::vector<unsigned char> memory;
    TPanelsBlock& block;
    TConsoleSim sim;
    std::vector<QString> logged;
    std::unique_ptr<TPadmuxServer> server;
};

} // namespace

TEST_F(PadmuxTick, ASilentConsoleGetsErrorsThreeAndFiveWithOnePingAndSixWhenHeard)
{
    sim.Status(4).Counter = 30;
    Heard(4);
    server->Tick();
    EXPECT_EQ(block.Panels[4].Error, peNone);
    server->Tick();
    EXPECT_EQ(block.Panels[4].Error, peNoMessages);
    EXPECT_EQ(block.Panels[4].ErrorDetail, 1000);
    EXPECT_EQ(block.Panels[4].Alive, 1);
    server->Tick();
    block.Header.Changed = 0;
    EXPECT_EQ(server->Tick().Lost, 1);
    EXPECT_EQ(block.Panels[4].Alive, 0);
    EXPECT_EQ(block.Panels[4].Error, peLost);
    EXPECT_EQ(block.Panels[4].Counter, 0u);
    EXPECT_EQ(block.Header.Changed, 1);
    for (int i = 0; i < 4; ++i)
        server->Tick();
    ASSERT_TRUE(sim.WaitUntil([](const TConsoleSim& s) { return s.Count(4, "ping") >= 1; }));
    sim.Status(4).Counter = 90; // the counter was forgotten: no counter error
    Heard(4);
    EXPECT_EQ(block.Panels[4].Error, peFound);
    EXPECT_EQ(block.Panels[4].Alive, 1);
    EXPECT_EQ(block.Panels[4].Age, 0);
    EXPECT_EQ(sim.Count(4, "ping"), 1u);
}

TEST_F(PadmuxTick, CommandsWaitForTheirConsoleAndTheBroadcastForTheFirstHeard)
{
    block.Header.Command = cmdVoteMode;
    block.Panels[9].Command = cmdGreen1;
    server->Tick();
    EXPECT_EQ(block.Header.Command, cmdVoteMode);
    EXPECT_EQ(block.Panels[9].Command, cmdGreen1);
    EXPECT_FALSE(server->HasBroadcastSocket());

    Heard(9);
    EXPECT_EQ(server->BroadcastTarget(), "10.77.0.255");
    server->Tick();
    EXPECT_TRUE(server->HasBroadcastSocket());
    EXPECT_EQ(block.Header.Command, cmdNone);
    EXPECT_EQ(block.Panels[9].Command, cmdNone);
    ASSERT_TRUE(sim.WaitUntil([](const TConsoleSim& s) {
        return s.Count(9, "Green Courier") == 1 && s.Count(rudivi::testing::BroadcastListener, "Vote") >= 1;
    }));
}

TEST_F(PadmuxTick, AByteThatIsNoCommandIsClearedUnsent)
{
    Heard(2);
    block.Panels[2].Command = 77;
    block.Header.Command = 200;
    server->Tick();
    EXPECT_EQ(block.Panels[2].Command, cmdNone);
    EXPECT_EQ(block.Header.Command, cmdNone);
    EXPECT_EQ(logged.size(), 2u);
}

TEST_F(PadmuxTick, ALockLeftTakenSkipsThatRecordAndIsLoggedOnce)
{
    block.Panels[5].Lock = 0; // as if a process died holding it
    sim.Status(5).Card = 55;
    sim.Status(6).Card = 66;
    Heard(5);
    Heard(5);
    Heard(6);
    const TConsoleCounts counts = server->Tick();
    server->Tick();
    EXPECT_EQ(block.Panels[5].Card, -1);
    EXPECT_EQ(block.Panels[6].Card, 66);
    EXPECT_EQ(counts.Found, 1);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_TRUE(logged[0].contains("Пульт 5")) << logged[0].toStdString();

    // Freed again: the console is handled, and a later stuck lock is noted anew.
    block.Panels[5].Lock = 1;
    Heard(5);
    EXPECT_EQ(block.Panels[5].Card, 55);
    block.Panels[5].Lock = 0;
    server->Tick();
    EXPECT_EQ(logged.size(), 2u);
}

TEST_F(PadmuxTick, CountsFoundWithCardsAndLostForTheTrayAndCardCount)
{
    sim.Status(0).Card = 11;
    for (int n : {0, 1, 2})
        Heard(n);
    for (int i = 0; i < 3; ++i)
        server->Tick();
    Heard(0);
    Heard(1);
    const TConsoleCounts counts = server->Tick(); // console 2: fourth silent tick
    EXPECT_EQ(counts, (TConsoleCounts {2, 1, 1}));
    EXPECT_EQ(block.Header.CardCount, 1u);

    padmux::TTrayCounters tray;
    EXPECT_TRUE(tray.Update(counts));
    EXPECT_EQ(tray.FoundCaption(), QStringLiteral("Найдено\t2"));
    EXPECT_EQ(tray.WithCardsCaption(), QStringLiteral("С картами\t1"));
    EXPECT_EQ(tray.LostCaption(), QStringLiteral("Потеряно\t1"));
    EXPECT_FALSE(tray.Update(counts));
    EXPECT_TRUE(tray.Update({0, 0, 0})); // the first tick shows zeros too
    EXPECT_TRUE(padmux::TTrayCounters().Update({0, 0, 0}));
}

// Started again on the block of a Padmux that ended: the initial values, but
// the commands the Server left unsent stay; bytes that are no command go.
TEST_F(PadmuxTick, AStartOnAWrittenBlockKeepsTheCommandsLeftUnsent)
{
    server.reset();
    block.Header.Command = cmdVoteMode;
    block.Panels[3].Command = cmdGreen1;
    block.Panels[4].Command = 0xAA;
    block.Panels[3].Card = 1234;
    block.Panels[3].Alive = 1;
    block.Panels[3].Lock = 0; // left taken by the Padmux that ended
    padmux::TPadmuxServer again(block, padmux::TNetwork {});
    again.InitialiseBlock();
    EXPECT_EQ(block.Header.Command, cmdVoteMode);
    EXPECT_EQ(block.Header.Lock, 1);
    EXPECT_EQ(block.Panels[3].Command, cmdGreen1);
    EXPECT_EQ(block.Panels[3].Card, -1);
    EXPECT_EQ(block.Panels[3].Alive, 0);
    EXPECT_EQ(block.Panels[3].Age, -1);
    EXPECT_EQ(block.Panels[3].Lock, 1);
    EXPECT_EQ(block.Panels[4].Command, cmdNone);
    EXPECT_EQ(block.Panels[4].CycleCount, -1);
}

// An earlier Padmux that is still ending (or any other socket) holds a
// console's port when the new one binds: the console's record says so to the
// Server (Unbound) while the port is held, and the console is heard once the
// port is free, not never.
TEST_F(PadmuxTick, APortStillHeldAtStartIsBoundOnceFreeAndItsConsoleHeard)
{
    constexpr int console = 5;
    server.reset();
    const int held = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(held, 0);
    sockaddr_in at {};
    at.sin_family = AF_INET;
    at.sin_port = htons(padmux::ConsoleBasePort + console);
    ASSERT_EQ(bind(held, reinterpret_cast<const sockaddr*>(&at), sizeof at), 0);
    block.Panels[console + 1].Unbound = 1; // left by a Padmux before
    StartPadmux();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0], QStringLiteral("Порт 33105 занят: пульт №5 не слышен, пока порт не освободится"));
    EXPECT_EQ(block.Panels[console].Unbound, 1);
    EXPECT_EQ(block.Panels[console + 1].Unbound, 0);
    EXPECT_EQ(block.Panels[console - 1].Unbound, 0);

    // Still held: the tick tries again, quietly.
    server->Tick();
    EXPECT_EQ(logged.size(), 1u);
    EXPECT_EQ(block.Panels[console].Unbound, 1);
    close(held);
    block.Header.Changed = 0;
    server->Tick();
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_EQ(logged[1], QStringLiteral("Порт 33105 освободился: пульт №5 слышен"));
    EXPECT_EQ(block.Panels[console].Unbound, 0);
    EXPECT_EQ(block.Header.Changed, 1);
    Heard(console);
    EXPECT_EQ(block.Panels[console].Alive, 1);
}
