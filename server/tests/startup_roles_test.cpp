// The Server's start-up with real processes: the role table (Padmux beside it
// or not, a running Server answering or not), the discovery answers of each
// role, the logons and logoffs with their pushes, and the busy port.
#include "link/tests/link_peer.h"
#include "link/discovery.h"
#include "server/roles/startup_server.h"
#include "testing/serverfixture/server_fixture.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace rudivi::server {
namespace {

using testing::TServerFolder;
using testing::TServerRun;

// The line a Server logs when it takes the master role; several tests wait for it.
const QString kMasterText = QStringLiteral("Режим основного сервера");

// Sends one discovery request with the given payload to kDiscoveryPort and returns the reply, the
// address the answering Server announces, or nullopt when FindServer gets no answer; the tests use
// "server" for a Server's probe and an empty payload for a workstation's.
std::optional<QString> Probe(const char* payload)
{
    QString reply;
    if (!link::FindServer(kDiscoveryPort, reply, QString::fromLatin1(payload)))
        return std::nullopt;
    return reply;
}

TEST(ServerRoles, FullServerAloneIsMasterAndAnswersEveryProbe)
{
    RUDIVI_REQUIRE_PG(env);
    // The last argument picks a full Server folder (true) or a reduced one without Padmux (false).
    TServerFolder folder(env, "startup_roles_master", true);
    // The address given here is what the Server announces; the probes below expect it back
    // unchanged.
    TServerRun master(folder, QStringLiteral("10.78.0.1"));
    ASSERT_TRUE(master.WaitForLine(kMasterText)) << master.Output().toStdString();
    // Waiting for the meeting line as well means start-up has finished before discovery is probed.
    ASSERT_TRUE(master.WaitForLine(QStringLiteral("Рабочее заседание"))) << master.Output().toStdString();
    EXPECT_EQ(Probe("server"), QStringLiteral("10.78.0.1"));
    EXPECT_EQ(Probe(""), QStringLiteral("10.78.0.1"));
    // This text begins the missing-Padmux line that a reduced Server logs; a full Server must log
    // no such line.
    EXPECT_FALSE(master.HasLine(QStringLiteral("Не найден")));
}

TEST(ServerRoles, FullServerMeetingAMasterBecomesClone)
{
    RUDIVI_REQUIRE_PG(env);
    // Each Server gets its own folder and database name, so the two processes share no files.
    TServerFolder masterFolder(env, "startup_roles_m1", true);
    TServerFolder cloneFolder(env, "startup_roles_c1", true);
    TServerRun master(masterFolder, QStringLiteral("10.78.0.1"));
    ASSERT_TRUE(master.WaitForLine(QStringLiteral("Рабочее заседание"))) << master.Output().toStdString();
    // The clone starts only after the master is in its meeting, so its discovery probe is sure to
    // be answered.
    TServerRun clone(cloneFolder, QStringLiteral("10.78.0.2"));
    ASSERT_TRUE(clone.WaitForLine(QStringLiteral("Найден сервер по адресу 10.78.0.1. Режим дублера")))
        << clone.Output().toStdString();
    ASSERT_TRUE(clone.WaitForLine(QStringLiteral("Есть связь с сервером PostgreSQL")));
    // A clone never answers discovery and never asks about the meeting.
    EXPECT_EQ(Probe("server"), QStringLiteral("10.78.0.1"));
    EXPECT_FALSE(clone.HasLine(QStringLiteral("Рабочее заседание")));
}

TEST(ServerRoles, ReducedServerMeetingAMasterEnds)
{
    RUDIVI_REQUIRE_PG(env);
    TServerFolder masterFolder(env, "startup_roles_m2", true);
    // This folder has no Padmux, so the Server started from it runs reduced.
    TServerFolder reducedFolder(env, "startup_roles_r2", false);
    TServerRun master(masterFolder, QStringLiteral("10.78.0.1"));
    ASSERT_TRUE(master.WaitForLine(QStringLiteral("Рабочее заседание"))) << master.Output().toStdString();
    TServerRun reduced(reducedFolder, QStringLiteral("10.78.0.3"));
    // The reduced Server must end by itself; the nonzero code below marks a refused start.
    const std::optional<int> code = reduced.WaitForEnd();
    ASSERT_TRUE(code.has_value());
    EXPECT_NE(*code, 0);
    EXPECT_TRUE(reduced.HasLine(QStringLiteral("Не найден Padmux. Работа продолжится в усеченном режиме")));
    EXPECT_TRUE(reduced.HasLine(QStringLiteral("Найден сервер по адресу 10.78.0.1. Запуск усеченного сервера невозможен")))
        << reduced.Output().toStdString();
    // It ends before reaching the database, so no connection line is logged.
    EXPECT_FALSE(reduced.HasLine(QStringLiteral("Есть связь с сервером PostgreSQL")));
}

TEST(ServerRoles, ReducedServerAnswersWorkstationsOnlyAndWarnsOfAMaster)
{
    RUDIVI_REQUIRE_PG(env);
    TServerFolder reducedFolder(env, "startup_roles_r3", false);
    TServerFolder fullFolder(env, "startup_roles_m3", true);
    // The reduced Server starts first with no master running, so it logs the master text.
    TServerRun reduced(reducedFolder, QStringLiteral("10.78.0.3"));
    ASSERT_TRUE(reduced.WaitForLine(kMasterText)) << reduced.Output().toStdString();
    ASSERT_TRUE(reduced.WaitForLine(QStringLiteral("Socket listen")));
    EXPECT_EQ(Probe(""), QStringLiteral("10.78.0.3"));
    // A reduced Server ignores Server probes, which is why the full Server started next gets no
    // answer and takes the master role itself.
    EXPECT_EQ(Probe("server"), std::nullopt);
    // A full Server started now finds no answer and becomes master; the
    // reduced one warns once.
    TServerRun full(fullFolder, QStringLiteral("10.78.0.1"));
    ASSERT_TRUE(full.WaitForLine(kMasterText)) << full.Output().toStdString();
    const QString warning = QStringLiteral("Обнаружен основной сервер ЮКС. Рекомендуется завершить работу");
    ASSERT_TRUE(reduced.WaitForLine(warning)) << reduced.Output().toStdString();
    ASSERT_TRUE(full.WaitForLine(QStringLiteral("Рабочее заседание")));
    // The full Server stays up, yet the warning appears exactly once.
    EXPECT_EQ(reduced.CountLines(warning), 1);
}

TEST(ServerRoles, BusyMessagePortEndsTheStartAfterItsWait)
{
    RUDIVI_REQUIRE_PG(env);
    TServerFolder folder(env, "startup_roles_port", false);
    // A plain socket that is bound to kMessagePort and listening holds the port, so the Server
    // cannot bind it.
    const int taken = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(kMessagePort);
    ASSERT_EQ(::bind(taken, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(taken, 1), 0);
    // The timer starts before the Server does, so elapsed covers its whole start, including its
    // wait for the port.
    QElapsedTimer timer;
    timer.start();
    TServerRun server(folder);
    const std::optional<int> code = server.WaitForEnd();
    const qint64 elapsed = timer.elapsed();
    ::close(taken);
    ASSERT_TRUE(code.has_value());
    EXPECT_NE(*code, 0);
    EXPECT_TRUE(server.HasLine(QStringLiteral("Порт TCP занят. Загрузка сервера не возможна")))
        << server.Output().toStdString();
    // It waited for the port, not gave up at once.
    EXPECT_GE(elapsed, 9000);
}

TEST(ServerRoles, LogonsAndLogoffsAreLoggedAndPushed)
{
    RUDIVI_REQUIRE_PG(env);
    TServerFolder folder(env, "startup_roles_logon", false);
    TServerRun server(folder);
    ASSERT_TRUE(server.WaitForLine(QStringLiteral("Socket listen"))) << server.Output().toStdString();
    using link::testing::RawPeer;
    // Sends LOGIN with the role name and counts it a success only when the reply header is OK.
    auto login = [](RawPeer& peer, const char* name) {
        peer.Send(QStringLiteral("LOGIN"), {link::TVariant::Text(QString::fromLatin1(name))});
        const auto reply = peer.Read();
        return reply && reply->header == QStringLiteral("OK");
    };
    // Messages PINGs collect, as verbs with their values: the pushes follow
    // the log line, so a few pings may come before them.
    auto collect = [](RawPeer& peer) {
        // Sends PING until a reply carries parseable messages or patience runs out, sleeping 50 ms
        // after each empty round; each reply parameter holds one encoded message, and the loop
        // stops at the first non-empty round, so later pushes are left for the next collect.
        std::vector<link::TMessage> got;
        QElapsedTimer timer;
        timer.start();
        while (got.empty() && timer.elapsed() < testing::kPatienceMs) {
            peer.Send(QStringLiteral("PING"));
            if (auto reply = peer.Read())
                for (const link::TVariant& v : reply->params)
                    if (auto m = link::ParseMessage(v.AsBytes()))
                        got.push_back(*m);
            if (got.empty())
                ::usleep(50000);
        }
        return got;
    };
    // Two Mixers log in so that one can leave while the other still receives the pushes about that
    // logoff.
    RawPeer mixer1(kMessagePort), mixer2(kMessagePort), member(kMessagePort), chairman(kMessagePort);
    ASSERT_TRUE(login(mixer1, "Mixer"));
    ASSERT_TRUE(login(mixer2, "Mixer"));
    ASSERT_TRUE(login(member, "Member"));
    ASSERT_TRUE(login(chairman, "Chairman"));
    // Chairman logs in last, so its log line means all four logons were handled.
    ASSERT_TRUE(server.WaitForLine(QStringLiteral("Login Chairman/127.0.0.1")));
    EXPECT_TRUE(server.HasLine(QStringLiteral("Login Mixer/127.0.0.1")));
    // What each was told at its logon (the entrance list and cards, the
    // meeting settings) comes first.
    const auto mixerLogon = collect(mixer2);
    // Only the first message is checked, since more can follow it for a Mixer.
    ASSERT_FALSE(mixerLogon.empty());
    EXPECT_EQ(mixerLogon[0].header, QStringLiteral("ENTRANCE"));
    const auto chairmanLogon = collect(chairman);
    // Chairman is told exactly one thing at its logon, SESSION.
    ASSERT_EQ(chairmanLogon.size(), 1u);
    EXPECT_EQ(chairmanLogon[0].header, QStringLiteral("SESSION"));

    // mixer1 says BYE before closing while member just closes; each must still produce a
    // Disconnect line.
    mixer1.Send(QStringLiteral("BYE"));
    mixer1.Close();
    member.Close();
    ASSERT_TRUE(server.WaitForLine(QStringLiteral("Disconnect Mixer/127.0.0.1")));
    ASSERT_TRUE(server.WaitForLine(QStringLiteral("Disconnect Member/127.0.0.1")));
    const auto toMixer = collect(mixer2);
    // After the logoffs the remaining Mixer gets exactly one push, a SETFIRST with no parameters.
    ASSERT_EQ(toMixer.size(), 1u);
    EXPECT_EQ(toMixer[0].header, QStringLiteral("SETFIRST"));
    EXPECT_TRUE(toMixer[0].params.isEmpty());
    const auto toChairman = collect(chairman);
    ASSERT_EQ(toChairman.size(), 1u);
    // Chairman gets one ENTRANCE push whose single parameter is Byte(0).
    EXPECT_EQ(toChairman[0].header, QStringLiteral("ENTRANCE"));
    ASSERT_EQ(toChairman[0].params.size(), 1);
    EXPECT_EQ(toChairman[0].params[0], link::TVariant::Byte(0));
}

// A Server without Padmux beside it still serves the workstations: the
// verbs are answered in every role, and a verb that needs the consoles is
// refused with a log line.
TEST(ServerRoles, AReducedServerAnswersTheWorkstationsVerbs)
{
    RUDIVI_REQUIRE_PG(env);
    TServerFolder folder(env, "startup_roles_verbs", false);
    TServerRun server(folder);
    ASSERT_TRUE(server.WaitForLine(QStringLiteral("Socket listen"))) << server.Output().toStdString();
    EXPECT_EQ(server.CountLines(QStringLiteral("Socket bind")), 2) << server.Output().toStdString();
    // A workstation finds the Server by discovery, answered once the start-up is through.
    QElapsedTimer found;
    found.start();
    // Busy-waits until discovery answers or patience runs out; the result is not asserted, so a
    // Server that never finishes starting fails at the LOGIN asserts instead.
    while (!Probe("").has_value() && found.elapsed() < testing::kPatienceMs) {
    }
    using link::testing::RawPeer;
    RawPeer mixer(kMessagePort), op(kMessagePort);
    // Ask sends the verb and returns the reply, and an empty result fails the ASSERT.
    ASSERT_TRUE(mixer.Ask(QStringLiteral("LOGIN"), {link::TVariant::Text(QStringLiteral("Mixer"))}));
    ASSERT_TRUE(op.Ask(QStringLiteral("LOGIN"), {link::TVariant::Text(QStringLiteral("Operator"))}));

    const auto session = mixer.Ask(QStringLiteral("SESSION"));
    ASSERT_TRUE(session) << server.Output().toStdString();
    EXPECT_EQ(session->header, QStringLiteral("OK"));
    // Only the number of SESSION's parameters is checked here, not their values.
    EXPECT_EQ(session->params.size(), 4);
    const auto plan = mixer.Ask(QStringLiteral("LOADPLAN"));
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->header, QStringLiteral("OK")) << server.Output().toStdString();
    ASSERT_EQ(plan->params.size(), 2);
    // The second LOADPLAN parameter must be non-empty text.
    EXPECT_FALSE(plan->params[1].AsText().isEmpty());
    const auto deputies = mixer.Ask(QStringLiteral("DEPUTATES"));
    ASSERT_TRUE(deputies);
    EXPECT_EQ(deputies->header, QStringLiteral("OK"));
    ASSERT_EQ(deputies->params.size(), 2);
    EXPECT_FALSE(deputies->params[0].AsText().isEmpty()) << "the demo deputies' cards";

    // The file store answers too: a text saved is read back.
    const auto saved = op.Ask(QStringLiteral("SAVETEXT"), {link::TVariant::Text(QStringLiteral("reduced.txt")),
                                                          link::TVariant::Text(QStringLiteral("Текст без пультов"))});
    ASSERT_TRUE(saved) << server.Output().toStdString();
    EXPECT_EQ(saved->header, QStringLiteral("OK"));
    const auto loaded = op.Ask(QStringLiteral("LOADTEXT"), {link::TVariant::Text(QStringLiteral("reduced.txt"))});
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->header, QStringLiteral("OK"));
    ASSERT_EQ(loaded->params.size(), 1);
    // The non-ASCII text saved above comes back unchanged.
    EXPECT_EQ(loaded->params[0].AsText(), QStringLiteral("Текст без пультов"));

    // RUN needs the consoles, so with no Padmux the Server answers NO and logs why.
    const auto run = op.Ask(QStringLiteral("RUN"), {link::TVariant::Integer(3), link::TVariant::Integer(10),
                                                    link::TVariant::Boolean(false)});
    ASSERT_TRUE(run);
    EXPECT_EQ(run->header, QStringLiteral("NO"));
    EXPECT_TRUE(server.WaitForLine(QStringLiteral("Пульты не переведены в режим голосования. Режим не запущен")))
        << server.Output().toStdString();
}

} // namespace
} // namespace rudivi::server
