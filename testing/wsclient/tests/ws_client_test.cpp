// The scripted workstation against a real link server on loopback: logins,
// typed values both ways, pushes collected by pings, and the program itself.
#include <gtest/gtest.h>

#include <QProcess>
#include <QStringList>

#include <mutex>

#include "link/tcp_server.h"
#include "testing/wsclient/ws_client.h"
#include "testing/wsclient/ws_values.h"

using namespace rudivi::testing;
using rudivi::link::TArrayOfVariant;
using rudivi::link::TTCPserver;
using rudivi::link::TVariant;

namespace {

// A link server that echoes "ECHO" with its values, answers "PUSH" with "OK"
// after queueing two pushes for the sender's login, and leaves every other
// verb unanswered.
class EchoServer {
public:
    // The server is given port 0, and tests connect to whatever Port() reports rather than to a
    // fixed number.
    EchoServer() : FServer(0)
    {
        FServer.SetOnLogon([this](const QString& login, const QString&) {
            // Logins are recorded under FLock because Logins() reads the same list from the test
            // thread.
            std::lock_guard<std::mutex> hold(FLock);
            FLogins << login;
        });
        // Verbs other than ECHO and PUSH get no Send at all, which is how the tests produce the
        // no-reply case.
        FServer.SetOnMessage([this](rudivi::link::TClientSocket& socket, const QString& login, const QString& verb,
                                    const TArrayOfVariant& values) {
            if (verb == QLatin1String("ECHO")) {
                FServer.Send(socket, QStringLiteral("OK"), values);
            } else if (verb == QLatin1String("PUSH")) {
                // OutMessage addresses the login, not the socket. The client sees these pushes
                // only when a later ping fetches them, and the two-login test checks that another
                // login gets none.
                FServer.OutMessage(login, QStringLiteral("VOTE"), {TVariant::Byte(3), TVariant::Integer(81)});
                FServer.OutMessage(login, QStringLiteral("REGIST"), {TVariant::Cardinal(140)});
                // The OK goes out after both pushes are queued, so when the client's PUSH exchange
                // returns, VOTE and REGIST are both waiting, in that order.
                FServer.Send(socket, QStringLiteral("OK"));
            }
        });
    }
    int Port() const { return FServer.Port(); }
    QStringList Logins() const
    {
        std::lock_guard<std::mutex> hold(FLock);
        return FLogins;
    }

private:
    TTCPserver FServer;
    // Mutable so the const Logins() can lock it.
    mutable std::mutex FLock;
    QStringList FLogins;
};

// Covers several kinds, Cyrillic text and an Empty value. It serves both the word round trip and
// the echo over the link.
const TArrayOfVariant kMixedValues{TVariant::Byte(1),      TVariant::Integer(1),  TVariant::Cardinal(7),
                                   TVariant::Boolean(true), TVariant::Text(QStringLiteral("Иванов И.И.")),
                                   TVariant::Double(0.5),  TVariant::Empty()};

} // namespace

TEST(WsValues, WordsRoundTripWithTheirTypeCodes)
{
    // Extra cases reach range ends (Word 65535, UInt64 all ones), bytes including a zero, text
    // with spaces and quotes, empty text, and Null.
    for (const TVariant& v : kMixedValues + TArrayOfVariant{TVariant::SmallInt(-2), TVariant::Word(65535),
                                                            TVariant::Int64(-5), TVariant::UInt64(~0ull),
                                                            TVariant::Bytes(QByteArray("\x00\xff", 2)),
                                                            TVariant::Text(QStringLiteral("две \"части\"")),
                                                            TVariant::Text(QString()), TVariant::Null()}) {
        const QString word = FormatValue(v);
        const auto words = SplitWords(word);
        // Exactly one word back proves the quoting kept the value together; ParseValue must then
        // give an equal value.
        ASSERT_TRUE(words && words->size() == 1) << word.toStdString();
        const auto back = ParseValue(words->first());
        ASSERT_TRUE(back) << word.toStdString();
        EXPECT_EQ(*back, v) << word.toStdString();
    }
}

TEST(WsValues, BadWordsAreRefused)
{
    // Refused: no colon, no digits, a non-number, out of range for the kind, an unknown boolean
    // spelling, non-hex or odd-length bytes, an unknown kind, and a non-finite double.
    for (const char* word : {"5", "int:", "int:x", "byte:256", "byte:-1", "card:-1", "smallint:40000", "bool:yes",
                             "bytes:0g", "bytes:abc", "number:5", "double:nan"})
        EXPECT_FALSE(ParseValue(QString::fromUtf8(word))) << word;
    EXPECT_FALSE(SplitWords(QStringLiteral("send X \"open")));
    // Doubled spaces collapse, and a quoted word loses its quotes but keeps its inner space.
    EXPECT_EQ(*SplitWords(QStringLiteral("send  X \"text:a b\" int:1")),
              (QStringList{"send", "X", "text:a b", "int:1"}));
}

TEST(WsClient, LogsInSendsTypedValuesAndCollectsPushes)
{
    EchoServer server;
    TWsClient client(QStringLiteral("127.0.0.1"), server.Port());
    // With no extra values, LogIn takes the link's Connect(login) path.
    ASSERT_TRUE(client.LogIn(QStringLiteral("Boardex")));
    EXPECT_EQ(server.Logins(), QStringList{"Boardex"});

    const TWsReply echo = client.Send(QStringLiteral("ECHO"), kMixedValues);
    EXPECT_EQ(echo.Header, "OK");
    // The values come back equal, which checks the typed encoding in both directions over the real
    // link.
    EXPECT_EQ(echo.Values, kMixedValues);

    EXPECT_EQ(client.Send(QStringLiteral("PUSH")).Header, "OK");
    // No pinger runs, so WaitForPush pings by itself. REGIST was queued after VOTE, so once it has
    // arrived both pushes are held with VOTE first.
    const auto regist = client.WaitForPush(QStringLiteral("REGIST"), std::chrono::seconds(20));
    ASSERT_TRUE(regist);
    EXPECT_EQ(regist->Values, (TArrayOfVariant{TVariant::Cardinal(140)}));
    const auto pushes = client.Pushes();
    ASSERT_EQ(pushes.size(), 2u);
    EXPECT_EQ(pushes[0].Verb, "VOTE");
    EXPECT_EQ(pushes[0].Values, (TArrayOfVariant{TVariant::Byte(3), TVariant::Integer(81)}));

    // A verb nobody answers gives no reply, and says so.
    client.SetReplyWait(300);
    EXPECT_TRUE(client.Send(QStringLiteral("UNKNOWN")).Header.isEmpty());
}

TEST(WsClient, BackgroundPingerCollectsPushesForAWaitingTest)
{
    EchoServer server;
    TWsClient boardex(QStringLiteral("127.0.0.1"), server.Port());
    TWsClient other(QStringLiteral("127.0.0.1"), server.Port());
    ASSERT_TRUE(boardex.LogIn(QStringLiteral("Boardex")));
    ASSERT_TRUE(other.LogIn(QStringLiteral("Operator")));
    // With the pinger running, WaitForPush only waits on its condition variable and leaves the
    // pinging to that thread.
    boardex.StartPinging(50);
    EXPECT_EQ(boardex.Send(QStringLiteral("PUSH")).Header, "OK");
    const auto vote = boardex.WaitForPush(QStringLiteral("VOTE"), std::chrono::seconds(20),
                                          [](const TWsPush& p) { return p.Values.value(1).AsInteger() == 81; });
    ASSERT_TRUE(vote);
    boardex.StopPinging();
    // Pushes go to the login that was named, not to everybody.
    ASSERT_TRUE(other.PingNow());
    EXPECT_TRUE(other.Pushes().empty());
}

#ifdef RUDIVI_WSCLIENT_PROGRAM
namespace {

struct ProgramRun {
    int exitCode = -1;
    QString out, err;
};

// Runs the built program with the test server's port, a Boardex login and the given lines as
// arguments. It waits up to 60 s and returns the exit code and both streams decoded as UTF-8.
ProgramRun RunProgram(int port, const QStringList& lines)
{
    QProcess program;
    program.start(QStringLiteral(RUDIVI_WSCLIENT_PROGRAM),
                  QStringList{"--port", QString::number(port), "--login", "Boardex"} + lines);
    EXPECT_TRUE(program.waitForFinished(60000));
    return {program.exitCode(), QString::fromUtf8(program.readAllStandardOutput()),
            QString::fromUtf8(program.readAllStandardError())};
}

} // namespace

TEST(WsClientProgram, PrintsRepliesAndPushesAndFailsOnAWrongReply)
{
    EchoServer server;
    // "# done" is a comment line and must pass without error.
    const ProgramRun run = RunProgram(server.Port(), {"send ECHO byte:1 int:1 \"text:Иванов И.И.\"", "expect OK",
                                                      "send PUSH", "wait REGIST 20", "# done"});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    // main turns --login into a login script line, which prints this text.
    EXPECT_TRUE(run.out.contains("logged in as Boardex\n"));
    EXPECT_TRUE(run.out.contains("reply OK byte:1 int:1 \"text:Иванов И.И.\"\n")) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains("push VOTE byte:3 int:81\npush REGIST card:140\n")) << run.out.toStdString();

    // "expect NO" fails against the OK reply and the program exits with 1, so "send ECHO" never
    // runs and no second reply line is printed.
    const ProgramRun refused = RunProgram(server.Port(), {"send PUSH", "expect NO", "send ECHO"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains("the reply was \"OK\"")) << refused.err.toStdString();
    EXPECT_FALSE(refused.out.contains("reply OK\nreply OK"));

    // A bad value word stops the script before anything is sent.
    const ProgramRun bad = RunProgram(server.Port(), {"send ECHO int:x"});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_TRUE(bad.err.contains("not a typed value: int:x"));
}
#endif
