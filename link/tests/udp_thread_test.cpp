/*
 * Exercises TUDPthread against a plain loopback socket that plays the remote side. Peer binds to a
 * kernel-chosen port, then sends datagrams or polls for them. Seen records what the monitor hook
 * reports, split into received and sent, and lets the test thread block until enough datagrams
 * arrive. The tests cover the automatic Ok answer, sending without it, a second bind on a taken
 * port, teardown of a thread blocked in its receive, and datagrams that queued while the hook
 * stalled.
 */
#include "link/udp_thread.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <condition_variable>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

using rudivi::link::TUDPthread;
using rudivi::link::TUdpPeer;

namespace {

// A plain UDP socket on loopback playing the other side.
class Peer {
public:
    Peer()
    {
        FSock = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Binding to port 0 lets the kernel pick a free port; getsockname then reads back which
        // one, so tests do not clash on a fixed port.
        bind(FSock, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        getsockname(FSock, reinterpret_cast<sockaddr*>(&a), &len);
        FPort = ntohs(a.sin_port);
    }
    ~Peer() { close(FSock); }

    void SendTo(int port, const std::string& data)
    {
        const TUdpPeer to = TUdpPeer::FromText("127.0.0.1", port);
        sendto(FSock, data.data(), data.size(), 0, reinterpret_cast<const sockaddr*>(&to.Addr), sizeof to.Addr);
    }

    // The next datagram, or nullopt-like empty flag when none came in waitMs.
    bool Receive(std::string& data, int& fromPort, int waitMs = 5000)
    {
        pollfd p {FSock, POLLIN, 0};
        if (poll(&p, 1, waitMs) != 1)
            return false;
        char buf[2048];
        sockaddr_in from {};
        socklen_t len = sizeof from;
        const ssize_t n = recvfrom(FSock, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
        // A negative recvfrom result is turned into an empty string rather than used as a length.
        data.assign(buf, n > 0 ? static_cast<size_t>(n) : 0);
        fromPort = ntohs(from.sin_port);
        return true;
    }

    int Port() const { return FPort; }

private:
    int FSock;
    int FPort;
};

// What a monitor hook saw, for the test thread to wait on.
struct Seen {
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::string> received;
    std::vector<std::string> sent;
    std::vector<int> fromPorts;

    rudivi::link::TUdpMonitor Hook()
    {
        // The hook is called on the UDP thread for incoming data and on the caller's thread for
        // SendTo, so every access goes through m; ports are recorded only for incoming datagrams.
        return [this](TUDPthread&, bool writing, const char* data, std::size_t length, const TUdpPeer& peer) {
            std::lock_guard lock(m);
            (writing ? sent : received).emplace_back(data, length);
            if (!writing)
                fromPorts.push_back(peer.Port());
            cv.notify_all();
        };
    }

    bool WaitReceived(std::size_t count)
    {
        std::unique_lock lock(m);
        // Gives up after 5 s and returns false, so a missing datagram fails the ASSERT instead of
        // hanging the test.
        return cv.wait_for(lock, std::chrono::seconds(5), [&] { return received.size() >= count; });
    }
};

} // namespace

TEST(UDPthread, AnswersAnyDatagramWithExactlyOkToItsSender)
{
    Seen seen;
    TUDPthread thread("127.0.0.1", 0, true, seen.Hook());
    ASSERT_TRUE(thread.Bound());
    Peer peer;
    // Empty, short, binary and the largest datagram UDP carries: each one is
    // seen whole and answered with the two bytes 4F 6B.
    const std::vector<std::string> datagrams = {"", "x", std::string("\0\xff\x01", 3), std::string(65507, 'z')};
    for (const std::string& d : datagrams) {
        peer.SendTo(thread.LocalPort(), d);
        std::string answer;
        int fromPort = 0;
        ASSERT_TRUE(peer.Receive(answer, fromPort));
        EXPECT_EQ(answer, "Ok");
        // The answer must come from the thread's own bound port, so answers leave through the
        // receiving socket.
        EXPECT_EQ(fromPort, thread.LocalPort());
    }
    ASSERT_TRUE(seen.WaitReceived(datagrams.size()));
    std::lock_guard lock(seen.m);
    // The hooked data must equal what was sent byte for byte, including the embedded zero byte and
    // the empty datagram.
    EXPECT_EQ(seen.received, datagrams);
    EXPECT_EQ(seen.fromPorts, std::vector<int>(datagrams.size(), peer.Port()));
    EXPECT_EQ(seen.sent, std::vector<std::string>(datagrams.size(), "Ok"));
}

TEST(UDPthread, WithoutOkSendsNothingByItself)
{
    Seen seen;
    // With ok set to false the thread still reports datagrams to the hook but must not answer
    // them.
    TUDPthread thread("127.0.0.1", 0, false, seen.Hook());
    Peer peer;
    peer.SendTo(thread.LocalPort(), "hello");
    ASSERT_TRUE(seen.WaitReceived(1));
    std::string answer;
    int fromPort = 0;
    // 300 ms of silence is taken as showing that no automatic answer went out.
    EXPECT_FALSE(peer.Receive(answer, fromPort, 300));
    // The owner may still send through the thread's socket.
    const std::string text = "Vote";
    EXPECT_TRUE(thread.SendTo(TUdpPeer::FromText("127.0.0.1", peer.Port()), text.data(), text.size()));
    ASSERT_TRUE(peer.Receive(answer, fromPort));
    EXPECT_EQ(answer, "Vote");
    EXPECT_EQ(fromPort, thread.LocalPort());
}

TEST(UDPthread, SecondThreadOnTheSamePortEndsAndTheFirstGoesOn)
{
    Seen seen;
    // An empty address binds to all interfaces; a fixed port is used so that the second thread
    // collides with the first.
    TUDPthread first("", 33100, true, seen.Hook());
    ASSERT_TRUE(first.Bound());
    {
        TUDPthread second("", 33100, true);
        EXPECT_FALSE(second.Bound());
        // Execute returns at once when the bind failed, so this join completes without any
        // Terminate call.
        second.WaitFor(); // it has ended on its own
    }
    Peer peer;
    peer.SendTo(33100, "after");
    std::string answer;
    int fromPort = 0;
    ASSERT_TRUE(peer.Receive(answer, fromPort));
    EXPECT_EQ(answer, "Ok");
    EXPECT_EQ(fromPort, 33100);
}

TEST(UDPthread, DestroyingAWaitingThreadReturns)
{
    // The thread sits in its receive; ending it must not hang.
    for (int i = 0; i < 20; ++i) {
        // Each object binds, starts its thread and is destroyed at the end of the iteration while
        // its thread waits for data; twenty rounds make a hang in teardown likely to show.
        TUDPthread thread("127.0.0.1", 0, true);
        ASSERT_TRUE(thread.Bound());
    }
}

TEST(UDPthread, DatagramsThatWaitedAreEachSeenAndAnsweredOnceInOrder)
{
    // The first datagram's hook holds the thread while 40 more arrive; they
    // are then read together, each seen before its own "Ok" goes out.
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    std::vector<std::string> received;
    std::vector<size_t> seenBeforeAnswer;
    // For incoming data the hook records it and then blocks until open is set, which stalls the
    // UDP thread; for an outgoing Ok it notes how many datagrams had been received by then.
    TUDPthread thread("127.0.0.1", 0, true,
                      [&](TUDPthread&, bool writing, const char* data, std::size_t length, const TUdpPeer&) {
                          std::unique_lock lock(m);
                          if (writing) {
                              seenBeforeAnswer.push_back(received.size());
                              return;
                          }
                          received.emplace_back(data, length);
                          cv.notify_all();
                          cv.wait(lock, [&] { return open; });
                      });
    Peer peer;
    peer.SendTo(thread.LocalPort(), "0");
    {
        std::unique_lock lock(m);
        // Waiting for the first datagram ensures the thread is stalled in the hook before the
        // other 40 are sent, so they pile up in the socket.
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(5), [&] { return received.size() == 1; }));
    }
    std::vector<std::string> expected{"0"};
    for (int i = 1; i <= 40; ++i) {
        expected.push_back(std::to_string(i));
        peer.SendTo(thread.LocalPort(), expected.back());
    }
    {
        std::lock_guard lock(m);
        // open is set under the lock and never cleared, so this notify releases the stalled hook
        // and lets every later hook pass at once.
        open = true;
    }
    cv.notify_all();
    for (size_t i = 0; i < expected.size(); ++i) {
        std::string answer;
        int fromPort = 0;
        ASSERT_TRUE(peer.Receive(answer, fromPort)) << i;
        EXPECT_EQ(answer, "Ok");
    }
    std::string extra;
    int fromPort = 0;
    // No 42nd answer arrives, which shows each datagram was answered once.
    EXPECT_FALSE(peer.Receive(extra, fromPort, 200));
    std::lock_guard lock(m);
    EXPECT_EQ(received, expected);
    ASSERT_EQ(seenBeforeAnswer.size(), expected.size());
    // The i-th answer must follow at least i + 1 received datagrams, so the Ok for datagram 0 sees
    // 1; within a batch the count is often higher, because every datagram is hooked before any
    // answer goes out.
    for (size_t i = 0; i < seenBeforeAnswer.size(); ++i)
        EXPECT_GE(seenBeforeAnswer[i], i + 1) << i;
}
