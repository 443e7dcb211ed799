// The central unit double, driven through a plain socket with the message
// bytes written out by hand.
#include "testing/unitsim/script.h"
#include "testing/unitsim/unit_sim.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

using namespace rudivi::testing;
using namespace std::chrono_literals;

namespace {

// Blanks are removed so byte strings can be written grouped. A bad string is a non-fatal failure,
// and the test goes on with whatever ParseHex left.
TBytes Hex(const std::string& text)
{
    std::string compact;
    for (char c : text)
        if (c != ' ')
            compact += c;
    TBytes b;
    EXPECT_TRUE(ParseHex(compact, b)) << text;
    return b;
}

// A plain blocking TCP client on UnitPort that connects once in its constructor and closes its
// socket when it goes out of scope.
class Client {
public:
    explicit Client(const char* address = "127.0.0.1")
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(UnitPort);
        ::inet_pton(AF_INET, address, &a.sin_addr);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        // errno is stored even when connect succeeded, so Error means something only when
        // Connected is false.
        error_ = errno;
    }
    ~Client() { ::close(fd_); }
    bool Connected() const { return connected_; }
    int Error() const { return error_; }
    // MSG_NOSIGNAL makes a send on a reset connection return an error rather than raise SIGPIPE in
    // the test process. The ASSERT returns only from Send, so the calling test goes on after a
    // failed send.
    void Send(const TBytes& b) { ASSERT_EQ(::send(fd_, b.data(), b.size(), MSG_NOSIGNAL), static_cast<ssize_t>(b.size())); }
    // Reads until `n` bytes came or the time ran out.
    TBytes Read(std::size_t n, std::chrono::milliseconds limit = 3s)
    {
        TBytes got;
        const auto end = std::chrono::steady_clock::now() + limit;
        // Polls in 20 ms slices so the deadline is rechecked. A closed or failed socket ends the
        // loop early, and a result shorter than n means either that or a timeout.
        while (got.size() < n && std::chrono::steady_clock::now() < end) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            std::uint8_t buf[4096];
            // Never asks for more than is still missing, so bytes past the n-th stay in the socket
            // for the next Read. The flood test relies on this to read one message at a time.
            const ssize_t r = ::recv(fd_, buf, std::min(sizeof buf, n - got.size()), 0);
            if (r <= 0)
                break;
            got.insert(got.end(), buf, buf + r);
        }
        return got;
    }

private:
    int fd_ = -1;
    bool connected_ = false;
    int error_ = 0;
};

} // namespace

TEST(UnitSim, ListensOnlyInsideTheNamespace)
{
    // Each address outside the allowed set must leave the double not Ok, while default options
    // must give a working one.
    for (const char* refused : {"10.1.2.3", "0.0.0.0", "10.77.0.1", "127.0.0.3"}) {
        TUnitSim::Options o;
        o.Address = refused;
        TUnitSim sim(o);
        EXPECT_FALSE(sim.Ok()) << refused;
    }
    TUnitSim sim;
    EXPECT_TRUE(sim.Ok()) << sim.Error();
}

// Messages here have a 16-byte header: the type in byte 0, the FnId from byte 1 and the total
// length from byte 4, little-endian. A call also has 0x43 in byte 3 and its FnId again at 16. For
// example, the 48 call is 0x14 = 16 + 2 + 2 = 20 bytes with parameter 0c00.
TEST(UnitSim, ReadsTheFormatsExamples)
{
    TUnitSim sim;
    Client c;
    ASSERT_TRUE(c.Connected());
    c.Send(Hex("27 70 44 00 10 00 00 00 00 00 00 00 00 00 00 00"));
    c.Send(Hex("03 30 00 43 14 00 00 00 00 00 00 00 00 00 00 00 30 00 0C 00"));
    c.Send(Hex("03 2A 00 43 1C 00 00 00 00 00 00 00 00 00 00 00 2A 00 02 00 05 00 02 00 07 00 02 00"));
    ASSERT_TRUE(sim.WaitUntil([](const TUnitSim& s) { return s.Calls().size() >= 3; }));
    const auto calls = sim.Calls();
    EXPECT_TRUE(calls[0].KeepAlive);
    EXPECT_TRUE(calls[0].WellFormed);
    EXPECT_EQ(calls[1].FnId, 48);
    EXPECT_EQ(ToHex(calls[1].Params), "0c00");
    EXPECT_EQ(calls[2].FnId, 42);
    EXPECT_EQ(ToHex(calls[2].Params), "02000500020007000200");
    EXPECT_EQ(sim.Malformed(), 0u);
    // The double applies the calls: 48 with parameter 12 leaves On as {12}, and 42's count of 2
    // fills two notebook entries.
    EXPECT_EQ(sim.StateCopy().On, (std::vector<std::uint16_t>{12}));
    EXPECT_EQ(sim.StateCopy().Notebook.size(), 2u);
    // Each call is answered: type 4, its FnId twice, error word 0, no body.
    EXPECT_EQ(ToHex(c.Read(40)), "04300000140000000000000000000000300000000"
                                 "42a00001400000000000000000000002a000000");
}

TEST(UnitSim, FlagsCallsThatAreNotWellFormed)
{
    // Each of the three calls breaks the format in one place. Each is still recorded as a call and
    // counted as malformed.
    TUnitSim sim;
    Client c;
    c.Send(Hex("03 30 00 00 12 00 00 00 00 00 00 00 00 00 00 00 30 00")); // no 0x43
    c.Send(Hex("03 30 00 43 12 00 00 00 00 00 00 00 00 00 00 00 31 00")); // another repeated FnId
    c.Send(Hex("27 70 44 00 10 00 00 00 01 00 00 00 00 00 00 00"));       // reserved word not zero
    ASSERT_TRUE(sim.WaitUntil([](const TUnitSim& s) { return s.Calls().size() >= 3; }));
    EXPECT_EQ(sim.Malformed(), 3u);
}

TEST(UnitSim, AnswersTheStartSequenceFromItsState)
{
    TUnitSim sim;
    std::string error;
    // Sets the state that the calls below are answered from.
    ASSERT_TRUE(RunUnitScriptLine(sim, "state connected=5:1,9:2 on=5 requests=7 notebook=3:1 version=9.9", error))
        << error;
    Client c;
    // 4147 with a word 0: 4 bytes not read, the count, 5-byte entries.
    c.Send(Hex("03 33 10 43 14 00 00 00 00 00 00 00 00 00 00 00 33 10 00 00"));
    // 4147 is 0x1033. Its reply is 0x24 = 36 bytes: 20 for the header, FnId and error word, then 4
    // unread bytes, the count 2, and two 5-byte entries for microphones 5 and 9.
    EXPECT_EQ(ToHex(c.Read(36)), "0433100024000000000000000000000033100000" "00000000" "0200" "0500010000" "0900020000");
    // 4102: 150 bytes, the version text in the last 11.
    c.Send(Hex("03 06 10 43 12 00 00 00 00 00 00 00 00 00 00 00 06 10"));
    const TBytes version = c.Read(170);
    ASSERT_EQ(version.size(), 170u);
    EXPECT_EQ(GetU16(version, 4), 170);
    // The text starts at 159, the first of the last 11 bytes (170 - 11).
    EXPECT_EQ(std::string(version.begin() + 159, version.begin() + 162), "9.9");
    // 46, 37 and 43 list the state.
    c.Send(Hex("03 2E 00 43 12 00 00 00 00 00 00 00 00 00 00 00 2E 00"));
    // Each length is 20 plus its payload: 25 for a count and a 3-byte entry for microphone 5, 26
    // for a count, microphone 7 and two zero bytes, and 27 for notebook entry 3 with flag 1.
    EXPECT_EQ(ToHex(c.Read(25)), "042e0000190000000000000000000000" "2e000000" "0100" "050000");
    c.Send(Hex("03 25 00 43 12 00 00 00 00 00 00 00 00 00 00 00 25 00"));
    EXPECT_EQ(ToHex(c.Read(26)), "042500001a0000000000000000000000" "25000000" "0100" "0700" "0000");
    c.Send(Hex("03 2B 00 43 12 00 00 00 00 00 00 00 00 00 00 00 2B 00"));
    EXPECT_EQ(ToHex(c.Read(27)), "042b00001b0000000000000000000000" "2b000000" "0100" "0300" "0000" "01");
}

TEST(UnitSim, ScriptedRepliesEventsAndWrites)
{
    TUnitSim sim;
    std::string error;
    // reply 32 err=9 puts 9 in that reply's error word. The on line sends a type-3 event 14 after
    // each 48 call. split 1 cuts the next write into 1-byte pieces, which Read reassembles.
    for (const char* line : {"reply 32 err=9", "on 48 event 14 type=3 body=0c00", "split 1"})
        ASSERT_TRUE(RunUnitScriptLine(sim, line, error)) << line << ": " << error;
    Client c;
    ASSERT_TRUE(sim.WaitUntil([](const TUnitSim& s) { return s.ClientConnected(); }));
    c.Send(Hex("03 20 00 43 12 00 00 00 00 00 00 00 00 00 00 00 20 00"));
    // The reply's last four bytes are FnId 0x20 and error word 9.
    EXPECT_EQ(ToHex(c.Read(20)), "04200000140000000000000000000000" "20000900");
    c.Send(Hex("03 30 00 43 14 00 00 00 00 00 00 00 00 00 00 00 30 00 0C 00"));
    EXPECT_EQ(ToHex(c.Read(40)), "0430000014000000000000000000000030000000"
                                 "030e0000140000000000000000000000" "0e000c00");
    ASSERT_TRUE(RunUnitScriptLine(sim, "alive extra=4", error));
    // extra=4 adds four zero bytes after the 16-byte header, so the keep-alive is 0x14 = 20 bytes
    // long.
    EXPECT_EQ(ToHex(c.Read(20)), "2770440014000000000000000000000000000000");
    ASSERT_TRUE(RunUnitScriptLine(sim, "raw 0102", error));
    // raw bytes go out without any header.
    EXPECT_EQ(ToHex(c.Read(2)), "0102");
}

TEST(UnitSim, ScriptLinesThatAreNotValid)
{
    TUnitSim sim;
    std::string error;
    // Each line fails for its own reason, in order: a missing FNID, an option without '=', a FNID
    // that is not a number, a piece size below 1, an odd hex length, a flag other than on/off, a
    // negative count, a microphone that is not a number, an unknown command, and on without a
    // line.
    for (const char* line : {"reply", "reply 32 err", "event x", "split 0", "raw 0", "silence maybe", "merge -1",
                             "state on=x", "nonsense", "on 48"})
        EXPECT_FALSE(RunUnitScriptLine(sim, line, error)) << line;
    // Comments and empty lines are accepted and do nothing.
    EXPECT_TRUE(RunUnitScriptLine(sim, "# a comment", error));
    EXPECT_TRUE(RunUnitScriptLine(sim, "", error));
}

TEST(UnitSim, SilenceRefusalAndResets)
{
    TUnitSim sim;
    std::string error;
    {
        Client c;
        ASSERT_TRUE(RunUnitScriptLine(sim, "silence on", error));
        c.Send(Hex("03 20 00 43 12 00 00 00 00 00 00 00 00 00 00 00 20 00"));
        // 200 ms without a byte counts as no answer.
        EXPECT_TRUE(c.Read(1, 200ms).empty()) << "a silent unit answers nothing";
        ASSERT_TRUE(RunUnitScriptLine(sim, "silence off", error));
        ASSERT_TRUE(sim.WaitUntil([](const TUnitSim& s) { return s.ClientConnected(); }));
        ASSERT_TRUE(RunUnitScriptLine(sim, "reset", error));
        // After the reset, Read gets nothing: either the socket ends at once or the 500 ms run
        // out.
        EXPECT_TRUE(c.Read(1, 500ms).empty());
    }
    ASSERT_TRUE(RunUnitScriptLine(sim, "refuse on", error));
    Client refused;
    EXPECT_FALSE(refused.Connected());
    // Both are the kernel's word for a unit that refused: a connect racing
    // the listener's end may see its handshake reset rather than refused.
    EXPECT_TRUE(refused.Error() == ECONNREFUSED || refused.Error() == ECONNRESET) << std::strerror(refused.Error());
    ASSERT_TRUE(RunUnitScriptLine(sim, "refuse off", error));
    // After refuse off the double listens again, so a new connect succeeds.
    Client again;
    EXPECT_TRUE(again.Connected());
}

// A client that reads slowly: the flood fills its socket, the double goes on
// reading what the client sends, and a reply the client asks for comes
// between two whole flood messages.
TEST(UnitSim, FloodsWhileStillReadingTheClient)
{
    TUnitSim sim;
    std::string error;
    Client c;
    ASSERT_TRUE(sim.WaitUntil([](const TUnitSim& s) { return s.ClientConnected(); }));
    ASSERT_TRUE(RunUnitScriptLine(sim, "flood 14 type=3 body=0500", error)) << error;
    // More than a thousand flood messages, while the client reads nothing, show the flood is
    // running and the client's socket is filling before the client sends.
    ASSERT_TRUE(sim.WaitUntil([](const TUnitSim& s) { return s.Flooded() > 1000; }));
    const TBytes alive = Hex("27 70 44 00 10 00 00 00 00 00 00 00 00 00 00 00");
    c.Send(alive);
    c.Send(Hex("03 20 00 43 12 00 00 00 00 00 00 00 00 00 00 00 20 00"));
    // The keep-alive and the call must both be read while the flood goes on.
    ASSERT_TRUE(sim.WaitUntil([](const TUnitSim& s) { return s.KeepAliveCount() == 1 && s.CallFnIds().size() == 1; }));
    ASSERT_TRUE(RunUnitScriptLine(sim, "flood off", error));

    // What came is whole messages: flood events, and the reply among them.
    const TBytes event = UnitMessage(3, 14, {5, 0});
    bool replied = false;
    // Drains the socket one message at a time: the header gives the length, the rest is read up to
    // it, and flood events are skipped. The loop ends when no full header arrives within Read's 3
    // s.
    for (;;) {
        const TBytes header = c.Read(16);
        if (header.size() < 16)
            break;
        // Only bytes 4 and 5 of the length are read, which is enough for these short messages.
        const std::uint32_t len = header[4] | header[5] << 8;
        TBytes message = header;
        const TBytes rest = c.Read(len - 16);
        message.insert(message.end(), rest.begin(), rest.end());
        if (message == event)
            continue;
        // A reply spliced into a flood event would make that message differ from the event and
        // land here with a wrong header.
        ASSERT_EQ(header[0], 4) << ToHex(message);
        ASSERT_EQ(GetU16(header, 1), 32);
        replied = true;
        break;
    }
    EXPECT_TRUE(replied);
    EXPECT_EQ(sim.Malformed(), 0u);
}

// As the hall's unit: a deputy's request and the operator's switch-on are
// told as the unit's own messages after the reply; one active microphone
// means the one already on goes off first.
TEST(UnitSim, ReportsWhatACallChangesAsTheHallsUnitDoes)
{
    TUnitSim sim;
    std::string error;
    // Microphone 5 starts on and active=1 allows only one active microphone. report on enables the
    // unasked messages checked below.
    for (const char* line : {"state on=5 active=1", "report on"})
        ASSERT_TRUE(RunUnitScriptLine(sim, line, error)) << error;
    Client c;
    ASSERT_TRUE(sim.WaitUntil([](const TUnitSim& s) { return s.ClientConnected(); }));
    // The expected 26 bytes are the 16-byte header plus 2 + 4 + 2 + 2.
    ASSERT_TRUE(RunUnitScriptLine(sim, "request 7", error)) << error;
    // Message 7: 4 bytes not read, the microphone, 2 bytes not read.
    EXPECT_EQ(ToHex(c.Read(26)), "030700001a0000000000000000000000" "0700" "00000000" "0700" "0000");
    // MicShift of 7: the reply, then 7 leaves the requests, 5 goes off, 7 goes on.
    c.Send(Hex("03 23 00 43 16 00 00 00 00 00 00 00 00 00 00 00 23 00 07 00 FF FF"));
    // The MicShift call (35) is 0x16 = 22 bytes: the header, FnId 0x23, microphone 7 and ffff. The
    // 82 bytes read back are a 20-byte reply, a 22-byte message 6, and two 20-byte messages, 15
    // and 14.
    EXPECT_EQ(ToHex(c.Read(20 + 22 + 20 + 20)),
              "04230000140000000000000000000000" "23000000"
              "03060000160000000000000000000000" "0600" "0700" "0000"
              "030f0000140000000000000000000000" "0f00" "0500"
              "030e0000140000000000000000000000" "0e00" "0700");
    // The state follows the messages: only 7 is on and no request remains.
    EXPECT_EQ(sim.StateCopy().On, (std::vector<std::uint16_t>{7}));
    EXPECT_TRUE(sim.StateCopy().Requests.empty());
    // "Выключить все" (47): one message 13.
    c.Send(Hex("03 2F 00 43 12 00 00 00 00 00 00 00 00 00 00 00 2F 00"));
    // Message 13 carries only its FnId: 16 + 2 = 18 bytes.
    EXPECT_EQ(ToHex(c.Read(20 + 18)), "042f0000140000000000000000000000" "2f000000"
                                      "030d0000120000000000000000000000" "0d00");
}

TEST(UnitSim, TellsNothingUnaskedWithoutReporting)
{
    TUnitSim sim;
    std::string error;
    // The same call as above on a state with a request for 7, but reporting is left off.
    ASSERT_TRUE(RunUnitScriptLine(sim, "state requests=7", error)) << error;
    Client c;
    c.Send(Hex("03 23 00 43 16 00 00 00 00 00 00 00 00 00 00 00 23 00 07 00 FF FF"));
    // Asks for 40 bytes but expects only the 20-byte reply, since nothing else arrives within the
    // second.
    EXPECT_EQ(ToHex(c.Read(40, 1s)), "04230000140000000000000000000000" "23000000");
}
