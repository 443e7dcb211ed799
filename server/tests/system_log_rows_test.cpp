// Rows of vote.system_log as the real master Server writes them: the line of
// its database connection, the message server's socket reports and the
// speaker of the meeting, read back from the real PostgreSQL.
#include "server/store/database.h"
#include "testing/serverfixture/meeting_server.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace rudivi::server {
namespace {

using link::TVariant;
using testing::TMeetingServer;

struct TLogRow {
    int level = -1;
    QString description, paramStr;
    int paramInt = 0;
};

class SystemLogRows : public ::testing::Test {
protected:
    void Start(const std::string& dbName)
    {
        auto env = rudivi::testing::PgTestEnv::FromEnvironment();
        ASSERT_TRUE(env) << "no PostgreSQL cluster: run the tests through the test command";
        FServer = std::make_unique<TMeetingServer>(dbName);
        ASSERT_TRUE(FServer->Running());
        FDb.Open(env->ConnectionString(dbName));
    }
    void TearDown() override
    {
        if (FDb.IsOpen())
            FDb.Close();
    }

    // The rows whose description matches `like`, in the order written.
    std::vector<TLogRow> Rows(const QString& like)
    {
        std::vector<TLogRow> rows;
        for (const TDbRow& r : FDb.Exec(QStringLiteral("select log_level, description, param_str, param_int "
                                                       "from vote.system_log where description like :d "
                                                       "order by log_id"),
                                        {like})
                                   .rows)
            rows.push_back({static_cast<int>(r.Int("log_level")), r.Text("description"), r.Text("param_str"),
                            static_cast<int>(r.Int("param_int"))});
        return rows;
    }
    // Waits until at least `count` rows match.
    std::vector<TLogRow> WaitForRows(const QString& like, size_t count = 1)
    {
        QElapsedTimer waited;
        waited.start();
        std::vector<TLogRow> rows = Rows(like);
        while (rows.size() < count && waited.elapsed() < testing::kPatienceMs) {
            QThread::msleep(100);
            rows = Rows(like);
        }
        return rows;
    }

    std::unique_ptr<TMeetingServer> FServer;
    TDbQueue FQueue;
    TDatabase FDb{FQueue};
};

TEST_F(SystemLogRows, TheConnectionLineAndTheBindAreRows)
{
    Start("log_rows_start");
    const auto connected = WaitForRows(QStringLiteral("Есть связь с сервером PostgreSQL"));
    ASSERT_EQ(connected.size(), 1u) << FServer->Run().Output().toStdString();
    EXPECT_EQ(connected[0].level, 2);

    // The bind as the socket reports it, then the bound address and port as
    // the row's values.
    const auto bind = WaitForRows(QStringLiteral("Socket bind%"), 2);
    ASSERT_EQ(bind.size(), 2u) << FServer->Run().Output().toStdString();
    EXPECT_EQ(bind[0].level, 4);
    EXPECT_EQ(bind[0].description, QStringLiteral("Socket bind 0.0.0.0:33000"));
    EXPECT_EQ(bind[0].paramStr, QStringLiteral("0.0.0.0:33000"));
    EXPECT_EQ(bind[1].level, 4);
    EXPECT_TRUE(bind[1].description.startsWith(QStringLiteral("Socket bind"))) << bind[1].description.toStdString();
    EXPECT_EQ(bind[1].paramStr, QStringLiteral("0.0.0.0"));
    EXPECT_EQ(bind[1].paramInt, 33000);
    EXPECT_EQ(Rows(QStringLiteral("Socket listen")).size(), 1u);
}

TEST_F(SystemLogRows, TheSpeakerIsTheRowsTextValue)
{
    Start("log_rows_speaker");
    auto op = TMeetingServer::LogIn(QStringLiteral("Operator"));
    const auto reply = op->Send(QStringLiteral("SPEAKER"), {TVariant::Text(QStringLiteral(" Иванов Иван\r\n")),
                                                            TVariant::Text(QStringLiteral("Ivanov Ivan"))});
    ASSERT_EQ(reply.Header, QStringLiteral("OK"));
    const auto rows = WaitForRows(QStringLiteral("Выступает%"));
    ASSERT_EQ(rows.size(), 1u) << FServer->Run().Output().toStdString();
    EXPECT_EQ(rows[0].level, 3);
    EXPECT_EQ(rows[0].description, QStringLiteral("Выступает "));
    EXPECT_EQ(rows[0].paramStr, QStringLiteral("Иванов Иван"));
}

// A workstation that reads slower than the Server answers: the answer waits
// for it, and the wait is a row.
TEST_F(SystemLogRows, AnAnswerThatWaitsForItsReaderIsLogged)
{
    Start("log_rows_wait");
    auto mixer = TMeetingServer::LogIn(QStringLiteral("Mixer"));
    const QString text(1000 * 1000, u'ж');
    ASSERT_EQ(mixer->Send(QStringLiteral("SAVETEXT"), {TVariant::Text(QStringLiteral("big.txt")), TVariant::Text(text)})
                  .Header,
              QStringLiteral("OK"));
    EXPECT_TRUE(Rows(QStringLiteral("Socket wait")).empty());

    // A reader with a small receive buffer that asks for the text ten times
    // and reads nothing: ten answers of two megabytes cannot all be taken.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    const int small = 4096;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(33000);
    ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    QByteArray asks = link::FramedMessage(QStringLiteral("LOGIN"), {TVariant::Text(QStringLiteral("Mixer"))});
    for (int i = 0; i < 10; ++i)
        asks += link::FramedMessage(QStringLiteral("LOADTEXT"), {TVariant::Text(QStringLiteral("big.txt"))});
    ASSERT_EQ(::send(fd, asks.constData(), static_cast<size_t>(asks.size()), MSG_NOSIGNAL), asks.size());
    const auto waits = WaitForRows(QStringLiteral("Socket wait"));
    ::close(fd);
    ASSERT_FALSE(waits.empty()) << FServer->Run().Output().toStdString();
    EXPECT_EQ(waits[0].level, 4);
    EXPECT_EQ(waits[0].description, QStringLiteral("Socket wait"));
}

} // namespace
} // namespace rudivi::server
