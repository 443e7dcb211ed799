// The first vote after a start while another socket holds a console's port:
// the real Server with the real Padmux and Relayon, the real PostgreSQL and
// 144 simulated consoles that keep sending. Console 5's port is held when the
// Server starts, so Padmux cannot hear that console; a vote is run at once.
// Freed after the countdown's end, the port is bound and the console heard,
// and the result counts its key; never freed, the result waits for it as long
// as the meeting's result wait allows and the protocol names it. Apart from
// that, the Server's own sockets that need no fixed port (the time request,
// the discovery probe), read from outside with `ss`, never sit on one of the
// system's fixed ports, even where the kernel's ephemeral range holds nothing
// else.
#include "runtime/myinifiles.h"
#include "runtime/os/caption_lock.h"
#include "runtime/os/udp_port.h"
#include "server/store/database.h"
#include "server/tests/road_start.h"
#include "testing/consolesim/console_sim.h"
#include "testing/serverfixture/meeting_server.h"
#include "testing/serverfixture/server_probes.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <csignal>
#include <map>
#include <set>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace rudivi::server {
namespace {

using namespace std::chrono_literals;
using link::TVariant;
using testing::TServerFolder;
using testing::TServerRun;

constexpr int kHeldConsole = 5;
constexpr int kCountdown = 2;

// A UDP socket on 0.0.0.0:port, or on 127.0.0.1:port, that never reads.
class THeldPort {
public:
    THeldPort(int port, in_addr_t address = htonl(INADDR_ANY))
    {
        FFd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in local {};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = address;
        local.sin_port = htons(static_cast<std::uint16_t>(port));
        if (FFd >= 0 && ::bind(FFd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
            ::close(FFd);
            FFd = -1;
        }
    }
    ~THeldPort() { Free(); }
    THeldPort(const THeldPort&) = delete;
    THeldPort& operator=(const THeldPort&) = delete;
    bool Held() const { return FFd >= 0; }
    void Free()
    {
        if (FFd >= 0)
            ::close(FFd);
        FFd = -1;
    }

private:
    int FFd = -1;
};

struct HeldCase {
    const char* name;
    bool freed;     // the port is freed after the countdown's end
    int resultWait; // files.configuration.result_wait, seconds
};

std::string HeldCaseName(const ::testing::TestParamInfo<HeldCase>& info)
{
    return info.param.name;
}

class HeldConsolePort : public ::testing::TestWithParam<HeldCase>, protected TRoadStart {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OpenRoad(std::string("road_held_port_") + (GetParam().freed ? "freed" : "held")));
        FDb.Exec(QStringLiteral("update files.configuration set result_wait = %1").arg(GetParam().resultWait));
        ASSERT_GT(FCards.size(), std::size_t(kHeldConsole));
    }
    void TearDown() override { CloseRoad(); }
};

TEST_P(HeldConsolePort, TheFirstVoteWaitsForTheConsoleWhosePortIsHeld)
{
    const HeldCase c = GetParam();
    const std::size_t seated = std::min<std::size_t>(FCards.size(), kConsoles);
    std::vector<Key> keys(seated);
    for (std::size_t i = 0; i < seated; ++i)
        keys[i] = Key(1 + i % 3);
    FHall.With([&](rudivi::testing::TConsoleSim& sim) {
        for (int n = 0; n < kConsoles; ++n) {
            sim.Status(n).Card = n < int(seated) ? FCards[size_t(n)] : -1;
            sim.Status(n).Mode = 1;
            sim.Status(n).Vote = n < int(seated) ? keys[size_t(n)] : None;
        }
    });

    THeldPort held(rudivi::testing::PadmuxBasePort + kHeldConsole);
    ASSERT_TRUE(held.Held());
    TServerRun server(*FFolder);
    const QString busy = QStringLiteral("Порт %1 занят").arg(rudivi::testing::PadmuxBasePort + kHeldConsole);
    ASSERT_TRUE(server.WaitForLine(busy)) << server.Output().toStdString();
    FHall.Start();
    ASSERT_TRUE(testing::ServerAnswersDiscovery()) << server.Output().toStdString();
    auto operatorDesk = testing::TMeetingServer::LogIn(QStringLiteral("Operator"));
    ASSERT_TRUE(operatorDesk->Connected()) << server.Output().toStdString();
    // A working meeting, so that the result goes to the protocol: once the
    // start's question has been answered and the kind it set is logged.
    ASSERT_TRUE(server.WaitForLine(QStringLiteral("«Рабочее заседание?»"))) << server.Output().toStdString();
    const auto kindSet = [&] {
        return server.HasLine(QStringLiteral(",  Рабочее заседание")) ||
               server.HasLine(QStringLiteral(",  Тестовое заседание"));
    };
    for (int i = 0; i < 400 && !kindSet(); ++i)
        server.WaitForLine(QStringLiteral("\x01"), 50); // reads its output meanwhile
    ASSERT_TRUE(kindSet()) << server.Output().toStdString();
    ASSERT_EQ(operatorDesk->Send(QStringLiteral("TEST"), {TVariant::Boolean(false)}).Header, "OK");
    const auto run = operatorDesk->Send(QStringLiteral("RUN"), {TVariant::Integer(3), TVariant::Integer(kCountdown),
                                                               TVariant::Boolean(false)});
    ASSERT_EQ(run.Header, "OK") << server.Output().toStdString();

    if (c.freed) {
        // Once the countdown has ended: a result that did not wait for the
        // console is stored by then, one that waits is still waiting.
        const auto ended = std::chrono::steady_clock::now() + std::chrono::seconds(kCountdown);
        std::this_thread::sleep_until(ended);
        const auto end = std::chrono::steady_clock::now() + 5s;
        while (VoteRows() == 0 && std::chrono::steady_clock::now() < end)
            QThread::msleep(100);
        held.Free();
    }

    const auto waitUntil = std::chrono::steady_clock::now() + kResultWait;
    while (VoteRows() == 0 && std::chrono::steady_clock::now() < waitUntil)
        QThread::msleep(100);
    ASSERT_EQ(VoteRows(), 1) << server.Output().toStdString();

    std::map<std::int32_t, std::int32_t> expected;
    for (std::int32_t id : FIds)
        expected[id] = 0;
    for (std::size_t i = 0; i < seated; ++i)
        expected[FIds[i]] = 3 + keys[i];
    if (!c.freed)
        expected[FIds[kHeldConsole]] = 0; // never heard: absent
    EXPECT_EQ(NewestVote(), expected) << server.Output().toStdString();

    // The wait and its end are logged.
    EXPECT_TRUE(server.WaitForLine(QStringLiteral("итог ждёт пульты"))) << server.Output().toStdString();
    EXPECT_TRUE(server.WaitForLine(QStringLiteral("Итог снят через"))) << server.Output().toStdString();
    const QStringList protocol = testing::ProtocolLines(FFolder->Path());
    const QString console = QStringLiteral("№%1").arg(kHeldConsole);
    EXPECT_EQ(protocol.filter(QStringLiteral("порт был занят у пультов ") + console).size(), 1)
        << protocol.join(QLatin1Char('\n')).toStdString() << "\n"
        << server.Output().toStdString();
    EXPECT_EQ(protocol.filter(QStringLiteral("не ответили пульты ") + console).size(), c.freed ? 0 : 1)
        << protocol.join(QLatin1Char('\n')).toStdString();
    operatorDesk.reset();
    ASSERT_TRUE(server.Signal(SIGTERM));
    EXPECT_EQ(server.WaitForEnd(), std::optional<int>(0)) << server.Output().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Ports, HeldConsolePort,
                         ::testing::Values(HeldCase {"FreedAfterTheCountdown", true, 30},
                                           HeldCase {"NeverFreed", false, 3}),
                         HeldCaseName);

// One UDP socket as `ss -uanp` shows it.
struct TUdpSocketSeen {
    QString Local;   // address
    int LocalPort = 0;
    QString Peer;    // "address:port", "*" parts when not connected
    QString Program; // the first process holding it
};

std::vector<TUdpSocketSeen> UdpSockets()
{
    QProcess ss;
    ss.start(QStringLiteral("ss"), {QStringLiteral("-H"), QStringLiteral("-uanp")});
    if (!ss.waitForFinished(5000))
        return {};
    std::vector<TUdpSocketSeen> sockets;
    static const QRegularExpression program(QStringLiteral("users:\\(\\(\"([^\"]+)\""));
    for (const QString& line : QString::fromUtf8(ss.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const QStringList fields = line.simplified().split(QLatin1Char(' '));
        if (fields.size() < 5)
            continue;
        const QString local = fields[3];
        const qsizetype colon = local.lastIndexOf(QLatin1Char(':'));
        TUdpSocketSeen seen;
        seen.Local = local.left(colon);
        seen.LocalPort = local.mid(colon + 1).toInt();
        seen.Peer = fields[4];
        const QRegularExpressionMatch m = program.match(line);
        seen.Program = m.hasMatch() ? m.captured(1) : QString();
        sockets.push_back(seen);
    }
    return sockets;
}

void WriteProc(const char* path, const QByteArray& value)
{
    QFile file(QString::fromLatin1(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path;
    ASSERT_EQ(file.write(value + '\n'), value.size() + 1) << path;
}

class OwnSocketsOfTheServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto env = rudivi::testing::PgTestEnv::FromEnvironment();
        ASSERT_TRUE(env) << "no PostgreSQL cluster: run the tests through the test command";
        // This test's own namespace only (the test command gives each its own).
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("RUDIVI_NETNS")) << "run it inside testing/netns/isolated.sh";
        FFolder = std::make_unique<TServerFolder>(*env, "road_own_sockets", true);
        TMyIniFile ini(FFolder->Path() + QStringLiteral("Server.cfg"));
        ini.WriteString(QStringLiteral("NTP"), QStringLiteral("Server"), QStringLiteral("127.0.0.1"));
        ini.FlushIni();
    }
    std::unique_ptr<TServerFolder> FFolder;
};

// The kernel's ephemeral range narrowed to ten console ports, none reserved:
// a socket that leaves its port to the kernel gets one of them or none.
TEST_F(OwnSocketsOfTheServer, TheTimeRequestAndTheDiscoveryProbeNeverSitOnAFixedPort)
{
    ASSERT_NO_FATAL_FAILURE(WriteProc("/proc/sys/net/ipv4/ip_local_reserved_ports", ""));
    ASSERT_NO_FATAL_FAILURE(WriteProc("/proc/sys/net/ipv4/ip_local_port_range", "33190 33199"));
    // A time server that never answers: the request waits its five seconds.
    THeldPort silentTimeServer(123, htonl(INADDR_LOOPBACK));
    ASSERT_TRUE(silentTimeServer.Held());

    TServerRun server(*FFolder);
    std::set<QString> misplaced;
    std::optional<int> timeRequest, probe;
    const auto end = std::chrono::steady_clock::now() + 15s;
    while (std::chrono::steady_clock::now() < end && !(timeRequest && probe && server.HasLine(QStringLiteral("Время не получено")))) {
        for (const TUdpSocketSeen& s : UdpSockets()) {
            if (s.Program != QLatin1String("Server") && s.Program != QLatin1String("Padmux") &&
                s.Program != QLatin1String("Relayon"))
                continue;
            if (s.Program == QLatin1String("Server") && s.Peer == QLatin1String("127.0.0.1:123"))
                timeRequest = s.LocalPort;
            if (s.Program == QLatin1String("Server") && s.Local.startsWith(QLatin1String("10.77.0.")))
                probe = s.LocalPort;
            // The fixed ports a program owns by design: the Server's
            // discovery answer and Padmux's consoles, on every address.
            const bool own = (s.Program == QLatin1String("Server") && s.LocalPort == kSystemDiscoveryPort) ||
                             (s.Program == QLatin1String("Padmux") && s.LocalPort >= kSystemConsoleBasePort &&
                              s.LocalPort < kSystemConsoleBasePort + kSystemConsoleCount);
            if (IsSystemPort(s.LocalPort) && !(own && (s.Local == QLatin1String("0.0.0.0") || s.Local == QLatin1String("*"))))
                misplaced.insert(s.Program + QLatin1Char(' ') + s.Local + QLatin1Char(':') +
                                 QString::number(s.LocalPort) + QStringLiteral(" -> ") + s.Peer);
        }
        server.WaitForLine(QStringLiteral("\x01"), 20); // reads its output meanwhile
    }
    ASSERT_TRUE(timeRequest.has_value()) << "no time request seen\n" << server.Output().toStdString();
    ASSERT_TRUE(probe.has_value()) << "no discovery probe seen\n" << server.Output().toStdString();
    EXPECT_FALSE(IsSystemPort(*timeRequest)) << *timeRequest;
    EXPECT_FALSE(IsSystemPort(*probe)) << *probe;
    QStringList list;
    for (const QString& m : misplaced)
        list << m;
    EXPECT_TRUE(misplaced.empty()) << list.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(server.WaitForLine(QStringLiteral("Время не получено от 127.0.0.1"))) << server.Output().toStdString();
}

} // namespace
} // namespace rudivi::server
