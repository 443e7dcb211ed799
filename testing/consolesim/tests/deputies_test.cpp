// The simulated deputies against a stand-in for Padmux: real receive threads
// on the consoles' ports that answer "Ok" as Padmux does, keep each console's
// last status and send it commands; broadcast commands go to the consoles'
// broadcast port, as Padmux sends them.
#include "testing/consolesim/deputies.h"
#include "testing/consolesim/script.h"

#include "link/panels.h"
#include "link/udp_thread.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

using namespace rudivi::testing;
using rudivi::link::TPanelStatus;
using rudivi::link::TUDPthread;
using rudivi::link::TUdpPeer;

namespace {

constexpr int kConsoles = 10;
constexpr int kWithCards = 8; // consoles 0..7 hold a card, 8 and 9 none

class FakePadmux {
public:
    FakePadmux()
    {
        for (int n = 0; n < kConsoles; ++n)
            FPorts.push_back(std::make_unique<TUDPthread>(
                "127.0.0.1", PadmuxBasePort + n, true,
                [this, n](TUDPthread&, bool writing, const char* d, std::size_t size, const TUdpPeer& peer) {
                    TPanelStatus s;
                    if (writing || !rudivi::link::DecodePanelStatus(d, size, s))
                        return;
                    std::lock_guard lock(FLock);
                    FLast[n] = s;
                    FPeer[n] = peer;
                }));
    }
    ~FakePadmux()
    {
        // The receive threads first: they write into the maps below.
        FPorts.clear();
        if (FBroadcast >= 0)
            ::close(FBroadcast);
    }

    std::optional<TPanelStatus> Last(int n) const
    {
        std::lock_guard lock(FLock);
        const auto found = FLast.find(n);
        return found == FLast.end() ? std::nullopt : std::optional(found->second);
    }
    void SendTo(int n, const std::string& text)
    {
        TUdpPeer peer;
        {
            std::lock_guard lock(FLock);
            peer = FPeer[n];
        }
        FPorts[n]->SendTo(peer, text.data(), text.size());
    }
    void Broadcast(const std::string& text)
    {
        if (FBroadcast < 0)
            FBroadcast = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(ConsoleBroadcastPort);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::sendto(FBroadcast, text.data(), text.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
    // Waits until every console's last status satisfies `ok`.
    bool WaitAll(const std::function<bool(int, const TPanelStatus&)>& ok, std::chrono::milliseconds limit)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            bool all = true;
            for (int n = 0; n < kConsoles && all; ++n) {
                const auto s = Last(n);
                all = s && ok(n, *s);
            }
            if (all)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

private:
    std::vector<std::unique_ptr<TUDPthread>> FPorts;
    mutable std::mutex FLock;
    std::map<int, TPanelStatus> FLast;
    std::map<int, TUdpPeer> FPeer;
    int FBroadcast = -1;
};

struct Hall {
    explicit Hall(TDeputiesOptions options)
    {
        for (int n = 0; n < kWithCards; ++n)
            sim.Status(n).Card = 1000 + n;
        std::vector<int> consoles;
        for (int n = 0; n < kConsoles; ++n)
            consoles.push_back(n);
        options.Interval = std::chrono::milliseconds(100);
        deputies = std::make_unique<TDeputies>(sim, consoles, options);
        deputies->Start();
    }
    FakePadmux padmux;
    TConsoleSim sim{TConsoleSim::Options{.KeepDatagrams = false}};
    std::unique_ptr<TDeputies> deputies;
};

TDeputiesOptions Quick(int silent)
{
    TDeputiesOptions o;
    o.KeyDelayMin = std::chrono::milliseconds(100);
    o.KeyDelayMax = std::chrono::milliseconds(600);
    o.SilentPercent = silent;
    o.Seed = 7;
    return o;
}

} // namespace

TEST(Deputies, PressAKeyInVoteModeAndStopInWorkMode)
{
    Hall hall(Quick(0));
    ASSERT_TRUE(hall.padmux.WaitAll([](int, const TPanelStatus& s) { return s.Mode == 1; }, std::chrono::seconds(5)));

    hall.padmux.Broadcast("Vote");
    // Every deputy presses one of the three keys; a console without a card
    // goes into vote mode but nobody presses there.
    EXPECT_TRUE(hall.padmux.WaitAll(
        [](int n, const TPanelStatus& s) { return s.Mode == 2 && (n < kWithCards ? s.Vote >= 1 && s.Vote <= 3 : s.Vote == 0); },
        std::chrono::seconds(5)));
    EXPECT_EQ(hall.deputies->Counts().Votes, kWithCards);
    EXPECT_EQ(hall.deputies->Counts().KeysPressed, kWithCards);

    hall.padmux.Broadcast("Work");
    EXPECT_TRUE(hall.padmux.WaitAll([](int, const TPanelStatus& s) { return s.Mode == 1 && s.Vote == 0; },
                                    std::chrono::seconds(5)));

    // A command for one console: vote mode there only.
    hall.padmux.SendTo(2, "Vote");
    EXPECT_TRUE(hall.padmux.WaitAll([](int n, const TPanelStatus& s) { return (s.Mode == 2) == (n == 2); },
                                    std::chrono::seconds(5)));
}

TEST(Deputies, SilentDeputiesPressNothing)
{
    Hall hall(Quick(100));
    ASSERT_TRUE(hall.padmux.WaitAll([](int, const TPanelStatus& s) { return s.Mode == 1; }, std::chrono::seconds(5)));
    hall.padmux.Broadcast("Vote");
    ASSERT_TRUE(hall.padmux.WaitAll([](int, const TPanelStatus& s) { return s.Mode == 2; }, std::chrono::seconds(5)));
    std::this_thread::sleep_for(std::chrono::milliseconds(900));
    EXPECT_TRUE(hall.padmux.WaitAll([](int, const TPanelStatus& s) { return s.Vote == 0; }, std::chrono::seconds(1)));
    EXPECT_EQ(hall.deputies->Counts().KeysPressed, 0);
}

TEST(Deputies, CourierLampFollowsCommandsAndDeputiesCall)
{
    Hall hall(Quick(0));
    ASSERT_TRUE(hall.padmux.WaitAll([](int, const TPanelStatus& s) { return s.Mode == 1; }, std::chrono::seconds(5)));
    hall.padmux.SendTo(3, "Yellow Courier");
    EXPECT_TRUE(hall.padmux.WaitAll([](int n, const TPanelStatus& s) { return (s.Lamp == 0x04) == (n == 3); },
                                    std::chrono::seconds(5)));
    hall.padmux.SendTo(3, "Black Courier");
    EXPECT_TRUE(hall.padmux.WaitAll([](int, const TPanelStatus& s) { return s.Lamp == 0; }, std::chrono::seconds(5)));

    // A call in every round: the calls come from deputies' seats only.
    TDeputiesOptions often = Quick(0);
    often.CourierEvery = std::chrono::milliseconds(100);
    hall.deputies.reset();
    hall.deputies = std::make_unique<TDeputies>(hall.sim, std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, often);
    hall.deputies->Start();
    EXPECT_TRUE(hall.padmux.WaitAll([](int n, const TPanelStatus& s) { return (s.Lamp == 0x40) == (n < kWithCards); },
                                    std::chrono::seconds(10)));
    EXPECT_EQ(hall.deputies->Counts().CourierCalls, kWithCards);
}

// A secret vote: each deputy votes with the seat's blank card and takes the
// own card back after it; without the announcement the own card stays in.
TEST(Deputies, VoteWithBlankCardsInASecretVote)
{
    char folder[] = "/tmp/deputies-secret.XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string flag = std::string(folder) + "/secret";
    TDeputiesOptions o = Quick(0);
    o.SecretFlag = flag;
    o.FirstBlankCard = 900001;
    Hall hall(o);
    ASSERT_TRUE(hall.padmux.WaitAll([](int, const TPanelStatus& s) { return s.Mode == 1; }, std::chrono::seconds(5)));

    hall.padmux.Broadcast("Vote");
    EXPECT_TRUE(hall.padmux.WaitAll([](int n, const TPanelStatus& s) {
        return s.Mode == 2 && s.Card == (n < kWithCards ? 1000 + n : -1) && (n >= kWithCards || s.Vote >= 1);
    }, std::chrono::seconds(5)));
    hall.padmux.Broadcast("Work");
    ASSERT_TRUE(hall.padmux.WaitAll([](int, const TPanelStatus& s) { return s.Mode == 1; }, std::chrono::seconds(5)));

    ::close(::creat(flag.c_str(), 0600));
    hall.padmux.Broadcast("Vote");
    EXPECT_TRUE(hall.padmux.WaitAll([](int n, const TPanelStatus& s) {
        return s.Mode == 2 && s.Card == (n < kWithCards ? 900001 + n : -1) && (n >= kWithCards || s.Vote >= 1);
    }, std::chrono::seconds(5)));
    hall.padmux.Broadcast("Work");
    EXPECT_TRUE(hall.padmux.WaitAll([](int n, const TPanelStatus& s) {
        return s.Mode == 1 && s.Card == (n < kWithCards ? 1000 + n : -1);
    }, std::chrono::seconds(5)));
    // The announcement held for that vote only.
    EXPECT_NE(::access(flag.c_str(), F_OK), 0);
    ::unlink(flag.c_str());
    ::rmdir(folder);
}

// A hall entered through the entrance desk: a seat stays empty until its
// deputy's card is in the arrivals file; then the deputy sits and votes, and
// those still outside cast no vote.
TEST(Deputies, SitDownAndVoteOnlyAfterTheEntrance)
{
    char folder[] = "/tmp/deputies-arrivals.XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string arrivals = std::string(folder) + "/arrivals";
    TDeputiesOptions o = Quick(0);
    o.Arrivals = arrivals;
    Hall hall(o);
    ASSERT_TRUE(hall.padmux.WaitAll([](int, const TPanelStatus& s) { return s.Mode == 1 && s.Card == -1; },
                                    std::chrono::seconds(5)));

    // Deputies 1 and 4 pass the desk; a card nobody holds and a word that is
    // no card change nothing.
    {
        std::ofstream file(arrivals);
        file << "1001\n999999 x12 1004\n";
    }
    auto inHall = [](int n) { return n == 1 || n == 4; };
    EXPECT_TRUE(hall.padmux.WaitAll([&](int n, const TPanelStatus& s) { return s.Card == (inHall(n) ? 1000 + n : -1); },
                                    std::chrono::seconds(5)));
    hall.padmux.Broadcast("Vote");
    EXPECT_TRUE(hall.padmux.WaitAll([&](int n, const TPanelStatus& s) {
        return s.Mode == 2 && (inHall(n) ? s.Vote >= 1 && s.Vote <= 3 : s.Vote == 0);
    }, std::chrono::seconds(5)));
    EXPECT_EQ(hall.deputies->Counts().Votes, 2);
    hall.padmux.Broadcast("Work");
    ASSERT_TRUE(hall.padmux.WaitAll([](int, const TPanelStatus& s) { return s.Mode == 1; }, std::chrono::seconds(5)));

    // The rest come in later; the file grows as the desk reads their cards.
    {
        std::ofstream file(arrivals, std::ios::app);
        for (int n = 0; n < kWithCards; ++n)
            file << 1000 + n << "\n";
    }
    EXPECT_TRUE(hall.padmux.WaitAll([](int n, const TPanelStatus& s) { return s.Card == (n < kWithCards ? 1000 + n : -1); },
                                    std::chrono::seconds(5)));
    ::unlink(arrivals.c_str());
    ::rmdir(folder);
}

TEST(Deputies, ScriptLine)
{
    TConsoleSim sim(TConsoleSim::Options{.ListenBroadcast = false, .KeepDatagrams = false});
    std::string error;
    for (const char* bad : {"deputies all", "deputies all x", "deputies all 10 silent=101", "deputies all 10 delay=5-2",
                            "deputies all 10 colour=1", "deputies none 10"})
        EXPECT_FALSE(RunScriptLine(sim, bad, error)) << bad;
    EXPECT_TRUE(RunScriptLine(sim, "deputies 0-3 50 delay=10-20 silent=5 courier=1000 every=20 seed=3", error)) << error;
    EXPECT_TRUE(RunScriptLine(sim, "deputies 0-3 50 secret=/nonexistent/flag blank=900001", error)) << error;
    EXPECT_FALSE(RunScriptLine(sim, "deputies 0-3 50 blank=0", error));
    EXPECT_TRUE(RunScriptLine(sim, "deputies 0-3 50 arrivals=/nonexistent/arrivals", error)) << error;
    EXPECT_FALSE(RunScriptLine(sim, "deputies 0-3 50 arrivals=", error));
}
