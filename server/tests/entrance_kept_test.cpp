// The entrance list kept with the meeting settings: Member's list survives a
// Server that is killed and started again (the Chairman's count and the
// Mixer's list are there before Member sends anything), and a clone that
// logs in after the list was sent has it, so that it takes over with it.
#include "link/discovery.h"
#include "link/tests/link_peer.h"
#include "runtime/myfuncs.h"
#include "server/roles/startup_server.h"
#include "testing/serverfixture/server_fixture.h"
#include "testing/serverfixture/server_probes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <csignal>
#include <unistd.h>

namespace rudivi::server {
namespace {

using link::TVariant;
using link::testing::RawPeer;
using testing::TServerFolder;
using testing::TServerRun;

// Logs in as the given role on a fresh connection to the message port; a missing or non-OK login
// reply gives nullopt, otherwise the verb's reply, which may itself be empty, is returned after
// BYE is sent.
std::optional<link::TMessage> AskAs(const char* address, const char* login, const QString& verb,
                                    const link::TArrayOfVariant& values = {})
{
    RawPeer peer(kMessagePort, address);
    const auto in = peer.Ask(QStringLiteral("LOGIN"), {TVariant::Text(QString::fromLatin1(login))});
    if (!in || in->header != QStringLiteral("OK"))
        return std::nullopt;
    auto reply = peer.Ask(verb, values);
    peer.Send(QStringLiteral("BYE"));
    return reply;
}

// Ends every process left in the namespace of a killed Server (its services).
class TNamespaceEnd {
public:
    // Records the network-namespace link of the given process; an unreadable link leaves it empty,
    // and then the destructor does nothing.
    explicit TNamespaceEnd(pid_t pid) : FNs(Of(pid)) {}
    ~TNamespaceEnd()
    {
        if (FNs.isEmpty())
            return;
        // Walks the numeric entries of /proc and kills with SIGKILL every process, except the test
        // itself, whose network namespace matches the recorded one.
        for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            bool number = false;
            // Non-numeric entries such as "self" fail toInt and are skipped.
            const pid_t pid = static_cast<pid_t>(entry.toInt(&number));
            if (number && pid != ::getpid() && Of(pid) == FNs)
                ::kill(pid, SIGKILL);
        }
    }

private:
    static QString Of(pid_t pid) { return QFile::symLinkTarget(QStringLiteral("/proc/%1/ns/net").arg(pid)); }
    QString FNs;
};

// The same three cards are sent and later expected back byte for byte.
const QByteArray kCards = PackInts({1001, 1002, 1003});

// The Chairman must get one Integer equal to the number of cards (3), and the Mixer one Bytes
// value equal to kCards.
void ExpectTheList(const char* address)
{
    const auto count = AskAs(address, "Chairman", QStringLiteral("GETENTRANCENUM"));
    ASSERT_TRUE(count);
    ASSERT_EQ(count->params.size(), 1);
    EXPECT_EQ(count->params[0].AsInteger(), 3);
    const auto list = AskAs(address, "Mixer", QStringLiteral("GETENTRANCE"));
    ASSERT_TRUE(list);
    ASSERT_EQ(list->params.size(), 1);
    EXPECT_EQ(list->params[0].AsBytes(), kCards);
}

TEST(EntranceKept, AKilledServerStartedAgainHasTheListAtOnce)
{
    RUDIVI_REQUIRE_PG(env);
    TServerFolder folder(env, "entrance_kept", false);
    {
        TServerRun server(folder);
        ASSERT_TRUE(testing::ServerAnswersDiscovery()) << server.Output().toStdString();
        const auto sent = AskAs("127.0.0.1", "Member", QStringLiteral("ENTRANCE"), {TVariant::Bytes(kCards)});
        ASSERT_TRUE(sent && sent->header == QStringLiteral("OK")) << server.Output().toStdString();
        // The list is checked before the kill, so a failure after the restart points to what was
        // kept rather than to what was received.
        ExpectTheList("127.0.0.1");
        ASSERT_TRUE(server.Signal(SIGKILL)); // no orderly end: the list was kept when it came
        server.WaitForEnd();
    }
    // The second run uses the same folder and is asked for the list at once, with no new ENTRANCE
    // sent.
    TServerRun again(folder);
    ASSERT_TRUE(testing::ServerAnswersDiscovery()) << again.Output().toStdString();
    ExpectTheList("127.0.0.1");
}

TEST(EntranceKept, ACloneThatLogsInLaterHasTheListAndTakesOverWithIt)
{
    RUDIVI_REQUIRE_PG(env);
    TServerFolder masterFolder(env, "entrance_clone_m", true);
    TServerFolder cloneFolder(env, "entrance_clone_c", true);
    TServerRun master(masterFolder, QStringLiteral("10.78.0.1"));
    ASSERT_TRUE(master.WaitForLine(QStringLiteral("Рабочее заседание"))) << master.Output().toStdString();
    // Taken while the master still runs; at the end of the test it kills whatever is left in the
    // master's namespace after the master's own SIGKILL.
    const TNamespaceEnd masterServices(master.Pid());
    const auto sent = AskAs("10.78.0.1", "Member", QStringLiteral("ENTRANCE"), {TVariant::Bytes(kCards)});
    ASSERT_TRUE(sent && sent->header == QStringLiteral("OK")) << master.Output().toStdString();
    TServerRun clone(cloneFolder, QStringLiteral("10.78.0.2"));
    ASSERT_TRUE(clone.WaitForLine(QStringLiteral("Связь с основным сервером установлена"))) << clone.Output().toStdString();
    // Waiting for this line makes sure the clone holds the list before the master is killed, so
    // the takeover starts with it.
    ASSERT_TRUE(clone.WaitForLine(QStringLiteral("ENTRANCE 1"))) << clone.Output().toStdString();
    ASSERT_TRUE(master.Signal(SIGKILL));
    ASSERT_TRUE(clone.WaitForLine(QStringLiteral("Потерян сервер. Режим основного сервера")))
        << clone.Output().toStdString();
    // The list is asked of the clone's address, now that the clone serves as the main server.
    ExpectTheList("10.78.0.2");
}

} // namespace
} // namespace rudivi::server
