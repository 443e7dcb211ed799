// Failover with real processes, master and clone each a computer of its own:
// the clone logs in to the master as "Clone"; a master killed outright is
// taken over (the clone answers discovery and accepts logins); a master that
// ends in order says "BYE" and the clone closes without taking over. The time
// from the kill to the first discovery answer of the new master is printed.
#include "link/tests/link_peer.h"
#include "server/roles/discovery_answer.h"
#include "server/roles/startup_server.h"
#include "testing/serverfixture/server_fixture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <arpa/inet.h>
#include <csignal>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace rudivi::server {
namespace {

using testing::TServerFolder;
using testing::TServerRun;

// The network namespace a process is in.
QString NamespaceOf(pid_t pid)
{
    // Reads the target of the process's network namespace link under /proc. QFile::symLinkTarget
    // gives an empty string when the link cannot be read, for example when the process is already
    // gone.
    return QFile::symLinkTarget(QStringLiteral("/proc/%1/ns/net").arg(pid));
}

// Ends every process left in a namespace (a killed Server's services).
void EndNamespace(const QString& ns)
{
    // An empty namespace would match every process whose link cannot be read, so nothing is killed
    // in that case.
    if (ns.isEmpty())
        return;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        // Only numeric entries under /proc are processes. Any other entry fails toInt and is
        // skipped.
        const pid_t pid = static_cast<pid_t>(entry.toInt(&number));
        // The test's own process is spared even when it shares the namespace.
        if (number && pid != ::getpid() && NamespaceOf(pid) == ns)
            ::kill(pid, SIGKILL);
    }
}

// One discovery probe to the hall bridge's broadcast address; the answer.
QString ProbeBridge(int waitMs)
{
    // A UDP socket needs SO_BROADCAST before it may send to a broadcast address.
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(kDiscoveryPort);
    ::inet_pton(AF_INET, "10.78.0.255", &to.sin_addr);
    QString answer;
    // The probe is an empty datagram, so a successful sendto returns 0 bytes sent.
    if (::sendto(fd, "", 0, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) {
        pollfd p{fd, POLLIN, 0};
        char buffer[64];
        // Waits at most waitMs for an answer. On timeout or error the answer stays empty.
        if (::poll(&p, 1, waitMs) > 0) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n > 0)
                answer = QString::fromLatin1(buffer, static_cast<int>(n));
        }
    }
    ::close(fd);
    return answer;
}

// Connects to the message port, sends LOGIN and returns true only when the reply's header is OK.
bool LogsIn(const char* address, const char* login, const QString& key = {})
{
    link::testing::RawPeer peer(kMessagePort, address);
    if (!peer.Connected())
        return false;
    link::TArrayOfVariant values {link::TVariant::Text(QString::fromLatin1(login))};
    // A null key sends no second value, while an empty but non-null key is sent as empty text. The
    // Boardex case relies on that difference.
    if (!key.isNull())
        values << link::TVariant::Text(key);
    peer.Send(QStringLiteral("LOGIN"), values);
    const auto reply = peer.Read();
    // BYE is sent whatever the reply was, so the server ends the session.
    peer.Send(QStringLiteral("BYE"));
    return reply && reply->header == QStringLiteral("OK");
}

// Logs in as the Operator and sends one meeting verb: the reply's header.
QString OperatorVerb(const char* address, const QString& verb, const link::TArrayOfVariant& values)
{
    // Each failing step returns its own text, so a failed expectation shows where the exchange
    // stopped.
    link::testing::RawPeer peer(kMessagePort, address);
    if (!peer.Connected())
        return QStringLiteral("no connection");
    peer.Send(QStringLiteral("LOGIN"), {link::TVariant::Text(QStringLiteral("Operator"))});
    const auto login = peer.Read();
    if (!login || login->header != QStringLiteral("OK"))
        return QStringLiteral("login refused");
    peer.Send(verb, values);
    const auto reply = peer.Read();
    peer.Send(QStringLiteral("BYE"));
    return reply ? reply->header : QStringLiteral("no reply");
}

class Failover : public ::testing::Test {
protected:
    // Starts the master and waits for its meeting line before starting the clone, so the clone
    // finds a running master. It then waits for the master to log the clone's login and for the
    // clone to report the link.
    void StartPair(const char* masterDb, const char* cloneDb)
    {
        RUDIVI_REQUIRE_PG(env);
        FMasterFolder = std::make_unique<TServerFolder>(env, masterDb, true);
        FCloneFolder = std::make_unique<TServerFolder>(env, cloneDb, true);
        master = std::make_unique<TServerRun>(*FMasterFolder, QStringLiteral("10.78.0.1"));
        ASSERT_TRUE(master->WaitForLine(QStringLiteral("Рабочее заседание"))) << master->Output().toStdString();
        // Kept so TearDown can end the services a master leaves behind when it is killed with
        // SIGKILL.
        FMasterNs = NamespaceOf(master->Pid());
        clone = std::make_unique<TServerRun>(*FCloneFolder, QStringLiteral("10.78.0.2"));
        ASSERT_TRUE(clone->WaitForLine(QStringLiteral("Режим дублера"))) << clone->Output().toStdString();
        ASSERT_TRUE(master->WaitForLine(QStringLiteral("Login Clone/10.78.0.2"))) << master->Output().toStdString();
        ASSERT_TRUE(clone->WaitForLine(QStringLiteral("Связь с основным сервером установлена")))
            << clone->Output().toStdString();
    }
    void TearDown() override
    {
        // Clone first, then master, then whatever is still running in the master's namespace.
        clone.reset();
        master.reset();
        EndNamespace(FMasterNs);
    }

    std::unique_ptr<TServerRun> master, clone;

private:
    std::unique_ptr<TServerFolder> FMasterFolder, FCloneFolder;
    QString FMasterNs;
};

TEST_F(Failover, KilledMasterIsTakenOverByTheClone)
{
    StartPair("failover_kill_m", "failover_kill_c");
    // Before the kill, the bridge's discovery answer is the master's address.
    ASSERT_EQ(ProbeBridge(2000), QStringLiteral("10.78.0.1"));
    QElapsedTimer sinceKill;
    ASSERT_TRUE(master->Signal(SIGKILL));
    // The timer starts right after the signal is sent.
    sinceKill.start();
    QString answer;
    // Probes every 50 ms until the clone's address answers or the patience runs out. The elapsed
    // time is the takeover time that gets printed.
    while (answer != QStringLiteral("10.78.0.2") && sinceKill.elapsed() < testing::kPatienceMs)
        answer = ProbeBridge(50);
    const qint64 discoveryMs = sinceKill.elapsed();
    ASSERT_EQ(answer, QStringLiteral("10.78.0.2")) << clone->Output().toStdString();
    QElapsedTimer login;
    login.start();
    // The login time is measured on its own, after discovery has answered.
    EXPECT_TRUE(LogsIn("10.78.0.2", "Operator"));
    const qint64 loginMs = login.elapsed();
    ASSERT_TRUE(clone->WaitForLine(QStringLiteral("Login Operator/10.78.0.254"))) << clone->Output().toStdString();
    // Exactly one takeover line means the clone took over once.
    EXPECT_EQ(clone->CountLines(QStringLiteral("Потерян сервер. Режим основного сервера")), 1);
    EXPECT_FALSE(clone->HasLine(QStringLiteral("Не удалось запустить")));
    // The new master runs the meeting: the Operator's verbs are answered.
    EXPECT_EQ(OperatorVerb("10.78.0.2", QStringLiteral("TEST"), {link::TVariant::Boolean(true)}),
              QStringLiteral("OK"))
        << clone->Output().toStdString();
    // printf shows the times on the console, and RecordProperty adds them to Google Test's report
    // output.
    std::printf("failover: kill to discovery answer %lld ms, login %lld ms\n", static_cast<long long>(discoveryMs),
                static_cast<long long>(loginMs));
    RecordProperty("kill_to_discovery_ms", static_cast<int>(discoveryMs));
    RecordProperty("login_ms", static_cast<int>(loginMs));
}

TEST_F(Failover, OrderlyEndOfTheMasterClosesTheClone)
{
    StartPair("failover_bye_m", "failover_bye_c");
    // SIGTERM lets the master end in order, which sends BYE to the clone.
    ASSERT_TRUE(master->Signal(SIGTERM));
    EXPECT_EQ(master->WaitForEnd(), std::optional<int>(0)) << master->Output().toStdString();
    // The clone also exits with 0 instead of taking over.
    EXPECT_EQ(clone->WaitForEnd(), std::optional<int>(0)) << clone->Output().toStdString();
    EXPECT_TRUE(clone->HasLine(QStringLiteral("BYE 0")));
    EXPECT_FALSE(clone->HasLine(QStringLiteral("Потерян сервер")));
}

TEST(CloneKey, AMasterWithAKeyTakesOnlyTheCloneThatCarriesIt)
{
    RUDIVI_REQUIRE_PG(env);
    TServerFolder masterFolder(env, "clonekey_m", true);
    TServerFolder wrongFolder(env, "clonekey_w", true);
    TServerFolder rightFolder(env, "clonekey_r", true);
    // The master and one clone share a key, and the other clone's key differs.
    masterFolder.SetCloneKey(QStringLiteral("ключ дублера 1"));
    wrongFolder.SetCloneKey(QStringLiteral("ключ дублера 2"));
    rightFolder.SetCloneKey(QStringLiteral("ключ дублера 1"));
    TServerRun master(masterFolder, QStringLiteral("10.78.0.1"));
    ASSERT_TRUE(master.WaitForLine(QStringLiteral("Рабочее заседание"))) << master.Output().toStdString();
    {
        TServerRun wrong(wrongFolder, QStringLiteral("10.78.0.2"));
        // The clone with the wrong key exits with a nonzero code and logs the refusal, naming the
        // setting to fix.
        EXPECT_NE(wrong.WaitForEnd(), std::optional<int>(0));
        EXPECT_TRUE(wrong.HasLine(QStringLiteral("Загрузка модуля невозможна: сервер отказал во входе: "
                                                 "неверный ключ дублера [Main] CloneKey")))
            << wrong.Output().toStdString();
    }
    EXPECT_TRUE(master.WaitForLine(QStringLiteral("Отказано в подключении дублера: неверный ключ")));
    // A workstation that says it is the clone, without the key, is refused too.
    EXPECT_FALSE(LogsIn("10.78.0.1", "Clone"));
    // Other logins are still taken after a clone is refused.
    EXPECT_TRUE(LogsIn("10.78.0.1", "Operator")) << master.Output().toStdString();
    TServerRun right(rightFolder, QStringLiteral("10.78.0.3"));
    EXPECT_TRUE(master.WaitForLine(QStringLiteral("Login Clone/10.78.0.3"))) << master.Output().toStdString();
    // The text that both key values begin with appears in neither output, so no key is written to
    // a log.
    EXPECT_FALSE(master.HasLine(QStringLiteral("ключ дублера")));
    EXPECT_FALSE(right.HasLine(QStringLiteral("ключ дублера")));
}

// Without a key of its own a master takes no clone at all: whoever says
// "Clone" would receive every deputy's data and could take its role.
TEST(CloneKey, AMasterWithoutAKeyTakesNoClone)
{
    RUDIVI_REQUIRE_PG(env);
    TServerFolder masterFolder(env, "clonekey_none_m", true);
    TServerFolder cloneFolder(env, "clonekey_none_c", true);
    // Removes CloneKey from the master's configuration only.
    masterFolder.ClearMainKey(QStringLiteral("CloneKey"));
    TServerRun master(masterFolder, QStringLiteral("10.78.0.1"));
    ASSERT_TRUE(master.WaitForLine(QStringLiteral("Рабочее заседание"))) << master.Output().toStdString();
    {
        TServerRun clone(cloneFolder, QStringLiteral("10.78.0.2"));
        EXPECT_NE(clone.WaitForEnd(), std::optional<int>(0));
        EXPECT_TRUE(clone.HasLine(QStringLiteral("Загрузка модуля невозможна: сервер отказал во входе: "
                                                 "на основном сервере не задан ключ дублера [Main] CloneKey")))
            << clone.Output().toStdString();
    }
    EXPECT_TRUE(master.WaitForLine(QStringLiteral("Отказано в подключении дублера: ключ не задан. "
                                                  "Задайте один ключ [Main] CloneKey в Server.cfg обоих серверов")))
        << master.Output().toStdString();
    EXPECT_FALSE(master.HasLine(QStringLiteral("Login Clone/")));
    // Even the test key is refused when the master has no key of its own.
    EXPECT_FALSE(LogsIn("10.78.0.1", "Clone", testing::kCloneKey));
    EXPECT_TRUE(LogsIn("10.78.0.1", "Operator"));
}

// With a workstation key every login but the clone's carries it as its
// second value; without one, as before.
TEST(WorkstationKey, EveryOtherLoginCarriesIt)
{
    RUDIVI_REQUIRE_PG(env);
    TServerFolder folder(env, "wskey", true);
    folder.SetWorkstationKey(QStringLiteral("ключ модулей"));
    TServerRun master(folder, QStringLiteral("10.78.0.1"));
    ASSERT_TRUE(master.WaitForLine(QStringLiteral("Рабочее заседание"))) << master.Output().toStdString();
    // Each case gives a login name, the key sent as its second value (a null key sends none), and
    // whether the master should take the login.
    const struct {
        const char* login;
        QString key;
        bool taken;
    } cases[] = {
        {"Operator", QString(), false},
        {"Operator", QStringLiteral("ключ модуле"), false},
        {"Operator", QStringLiteral("ключ модулей "), false},
        {"Operator", QStringLiteral("ключ модулей"), true},
        {"Chairman", QStringLiteral("ключ модулей"), true},
        {"Boardex", QStringLiteral(""), false},
        {"Clone", QStringLiteral("ключ модулей"), false},
    };
    // SCOPED_TRACE names the case in any failure inside the loop.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.login) + " " + c.key.toStdString());
        EXPECT_EQ(LogsIn("10.78.0.1", c.login, c.key), c.taken) << master.Output().toStdString();
    }
    // The last refusal logged means every earlier one is in the output too.
    EXPECT_TRUE(master.WaitForLine(QStringLiteral("Отказано в подключении дублера: неверный ключ")));
    // Three Operator refusals: no key, a key one letter short, and a key with a trailing space.
    EXPECT_EQ(master.CountLines(QStringLiteral("Отказано в подключении модуля Operator: неверный ключ")), 3);
    EXPECT_TRUE(master.HasLine(QStringLiteral("Отказано в подключении модуля Boardex: неверный ключ")));
    // The key's text never reaches the master's output.
    EXPECT_FALSE(master.HasLine(QStringLiteral("ключ модулей")));
}

} // namespace
} // namespace rudivi::server
