// Server discovery across a real veth pair: the test builds a second network
// namespace holding a responder, so that of the test namespace's interfaces
// only the last one's subnet has a Server.
#include "link/discovery.h"
#include "link/udp_thread.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStringList>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <mutex>
#include <thread>

namespace rudivi::link {
namespace {

bool Run(const QString& program, const QStringList& args)
{
    return QProcess::execute(program, args) == 0;
}

// A network namespace of its own, held by a sleeping child process, joined to
// the test's namespace by the veth pair disc0 (here) - disc1 (there).
class PeerNamespace {
public:
    PeerNamespace()
    {
        holder_ = ::fork();
        if (holder_ == 0) {
            ::unshare(CLONE_NEWNET);
            ::pause();
            ::_exit(0);
        }
        // Wait until the child has its own namespace.
        const QString own = QString::fromLatin1("/proc/self/ns/net");
        for (int i = 0; i < 20000 && SameNamespace(); ++i)
            std::this_thread::yield();
        fd_ = ::open(QStringLiteral("/proc/%1/ns/net").arg(holder_).toLatin1().constData(), O_RDONLY | O_CLOEXEC);
        own_ = ::open(own.toLatin1().constData(), O_RDONLY | O_CLOEXEC);
    }
    ~PeerNamespace()
    {
        if (linked_)
            Run("ip", {"link", "del", "disc0"}); // at once, not when the namespace is reaped
        ::kill(holder_, SIGKILL);
        ::waitpid(holder_, nullptr, 0);
        ::close(fd_);
        ::close(own_);
    }

    bool Ready() const { return fd_ >= 0 && !SameNamespace(); }

    // Builds the pair: disc0 10.78.0.1/24 here, disc1 10.78.0.2/24 there.
    bool Link()
    {
        const QString pid = QString::number(holder_);
        linked_ = Run("ip", {"link", "add", "disc0", "type", "veth", "peer", "name", "disc1", "netns", pid});
        return linked_ && Run("ip", {"addr", "add", "10.78.0.1/24", "broadcast", "10.78.0.255", "dev", "disc0"}) &&
               Run("ip", {"link", "set", "disc0", "up"}) &&
               Run("nsenter", {"-t", pid, "-n", "ip", "addr", "add", "10.78.0.2/24", "broadcast", "10.78.0.255",
                               "dev", "disc1"}) &&
               Run("nsenter", {"-t", pid, "-n", "ip", "link", "set", "disc1", "up"});
    }

    // Runs `work` in the calling thread with the peer namespace entered; the
    // sockets it creates stay in that namespace.
    template <class F>
    void Inside(F work)
    {
        ASSERT_EQ(::setns(fd_, CLONE_NEWNET), 0);
        work();
        ASSERT_EQ(::setns(own_, CLONE_NEWNET), 0);
    }

private:
    bool SameNamespace() const
    {
        char a[64] = {}, b[64] = {};
        const QByteArray theirs = QStringLiteral("/proc/%1/ns/net").arg(holder_).toLatin1();
        return ::readlink("/proc/self/ns/net", a, sizeof a - 1) > 0 &&
               ::readlink(theirs.constData(), b, sizeof b - 1) > 0 && QByteArray(a) == QByteArray(b);
    }

    pid_t holder_ = -1;
    bool linked_ = false;
    int fd_ = -1;
    int own_ = -1;
};

// Answers every probe with the given datagrams, in order, and records probes.
class Responder {
public:
    explicit Responder(QList<QByteArray> answers) : answers_(std::move(answers)) {}

    void Start()
    {
        thread_ = std::make_unique<TUDPthread>("", kDiscoveryPort, false,
                                               [this](TUDPthread& s, bool writing, const char* data, std::size_t n,
                                                      const TUdpPeer& peer) {
                                                   if (writing)
                                                       return;
                                                   {
                                                       std::lock_guard<std::mutex> hold(lock_);
                                                       probes_ << QByteArray(data, static_cast<qsizetype>(n));
                                                   }
                                                   for (const QByteArray& a : answers_)
                                                       s.SendTo(peer, a.constData(), static_cast<std::size_t>(a.size()));
                                               });
    }
    QList<QByteArray> Probes()
    {
        std::lock_guard<std::mutex> hold(lock_);
        return probes_;
    }

private:
    QList<QByteArray> answers_;
    std::mutex lock_;
    QList<QByteArray> probes_;
    std::unique_ptr<TUDPthread> thread_;
};

TEST(FindServer, NoInterfaceUpMeansNoAnswerAtOnce)
{
    PeerNamespace peer;
    ASSERT_TRUE(peer.Ready());
    bool found = true;
    QString reply = QStringLiteral("old");
    peer.Inside([&] { found = FindServer(kDiscoveryPort, reply); }); // only a loopback that is down
    EXPECT_FALSE(found);
    EXPECT_TRUE(reply.isEmpty());
}

TEST(FindServer, OnlyTheLastSubnetHasAServer)
{
    PeerNamespace peer;
    ASSERT_TRUE(peer.Ready());
    ASSERT_TRUE(peer.Link());
    // Empty and non-address answers come first and count as none.
    Responder server({QByteArray(), QByteArray("server"), QByteArray("10.78.0.2")});
    peer.Inside([&] { server.Start(); });

    QString reply;
    EXPECT_TRUE(FindServer(kDiscoveryPort, reply, QStringLiteral("server")));
    EXPECT_EQ(reply, QStringLiteral("10.78.0.2"));
    EXPECT_EQ(server.Probes(), QList<QByteArray>{QByteArray("server")});
}

TEST(FindServer, OnlyEmptyOrForeignAnswersAreNoAnswer)
{
    PeerNamespace peer;
    ASSERT_TRUE(peer.Ready());
    ASSERT_TRUE(peer.Link());
    Responder server({QByteArray(), QByteArray("::1"), QByteArray("10.78.0.2 ")});
    peer.Inside([&] { server.Start(); });

    QString reply;
    EXPECT_FALSE(FindServer(kDiscoveryPort, reply, QString(), 300));
    EXPECT_TRUE(reply.isEmpty());
    EXPECT_EQ(server.Probes(), QList<QByteArray>{QByteArray()}); // an empty probe is an empty datagram
}

} // namespace
} // namespace rudivi::link
