/*
 * Tests the console simulator against a real UDP receiver bound where Padmux would listen for
 * console 3, and checks the script parser's console lists, its error paths and how a datagram is
 * printed.
 */
#include "testing/consolesim/console_sim.h"
#include "testing/consolesim/script.h"

#include "link/udp_thread.h"

#include <gtest/gtest.h>

using namespace rudivi::testing;
using rudivi::link::TUDPthread;
using rudivi::link::TUdpPeer;

// A stand-in for Padmux's port of console 3: a real receive thread that
// answers "Ok" and keeps what it got.
TEST(ConsoleSim, SendsStatusDatagramsAndRecordsTheAnswers)
{
    std::mutex m;
    std::vector<std::string> got;
    TUdpPeer console;
    // Port 33103 is PadmuxBasePort + 3, so console 3's datagrams arrive here. The sender's address
    // is kept so the test can answer console 3 directly.
    TUDPthread port("127.0.0.1", 33103, true, [&](TUDPthread&, bool writing, const char* d, std::size_t n, const TUdpPeer& p) {
        if (writing)
            return;
        std::lock_guard lock(m);
        got.emplace_back(d, n);
        console = p;
    });
    ASSERT_TRUE(port.Bound());

    TConsoleSim sim;
    std::string error;
    ASSERT_TRUE(RunScriptLine(sim, "set 3 card=1234 mode=2 for=0x11 vote=1 lamp=0x40 counter=7", error)) << error;
    ASSERT_TRUE(RunScriptLine(sim, "send 3 2", error)) << error;
    ASSERT_TRUE(RunScriptLine(sim, "raw 3 DEADBEEF", error)) << error;
    // Two statuses and one raw datagram each get an "Ok", which makes three.
    ASSERT_TRUE(sim.WaitUntil([](const TConsoleSim& s) { return s.Count(3, "Ok") == 3; }));

    std::lock_guard lock(m);
    ASSERT_EQ(got.size(), 3u);
    rudivi::link::TPanelStatus first, second;
    ASSERT_TRUE(rudivi::link::DecodePanelStatus(got[0].data(), got[0].size(), first));
    ASSERT_TRUE(rudivi::link::DecodePanelStatus(got[1].data(), got[1].size(), second));
    EXPECT_EQ(first.Card, 1234);
    EXPECT_EQ(first.Mode, 2);
    EXPECT_EQ(first.KeyFor, 0x11);
    EXPECT_EQ(first.Lamp, 0x40);
    EXPECT_EQ(first.Counter, 7u);
    // Counter 7 was sent first, and the send advanced it, so the second datagram carries 8.
    EXPECT_EQ(second.Counter, 8u);
    EXPECT_EQ(got[2], std::string("\xDE\xAD\xBE\xEF", 4));

    // What the port sends the console is recorded under its number.
    port.SendTo(console, "Vote", 4);
    ASSERT_TRUE(sim.WaitUntil([](const TConsoleSim& s) { return s.Count(3, "Vote") == 1; }));
    EXPECT_EQ(sim.ReceivedBy(3), (std::vector<std::string> {"Ok", "Ok", "Ok", "Vote"}));
}

TEST(ConsoleSim, ScriptConsolesAndErrors)
{
    EXPECT_EQ(ParseConsoles("all").size(), 144u);
    EXPECT_EQ(ParseConsoles("0,3,10-12"), (std::vector<int> {0, 3, 10, 11, 12}));
    // Out of range, negative, reversed, non-numeric and empty items each make the whole list
    // empty.
    for (const char* bad : {"", "144", "-1", "5-2", "x", "1,,"})
        EXPECT_TRUE(ParseConsoles(bad).empty()) << bad;

    // Without the broadcast listener, only the console sockets are opened.
    TConsoleSim sim(TConsoleSim::Options {.ListenBroadcast = false});
    std::string error;
    EXPECT_TRUE(RunScriptLine(sim, "# comment", error));
    EXPECT_TRUE(RunScriptLine(sim, "", error));
    // A bare "send" has no CONSOLES word, and "ABC" has an odd number of hex digits.
    for (const char* bad : {"send", "set 1 colour=3", "set 1 card=x", "raw 1 ABC", "wait x", "jump 1"})
        EXPECT_FALSE(RunScriptLine(sim, bad, error)) << bad;
    EXPECT_EQ(DescribeDatagram({BroadcastListener, std::string("?\x01", 2), {}}), "* ?\\x01");
}
