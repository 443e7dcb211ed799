// The real Server on a database it cannot use: at start it ends in order
// with a message naming what is missing and how such a database is made
// ready; during a meeting a statement the database refuses refuses its verb
// and the Server goes on answering.
#include "link/tests/link_peer.h"
#include "server/roles/startup_server.h"
#include "testing/serverfixture/server_fixture.h"

#include <gtest/gtest.h>

#include <pqxx/pqxx>

namespace rudivi::server {
namespace {

using testing::TServerFolder;
using testing::TServerRun;

// Changes the scratch database as its owner, as a technician would.
void Alter(const rudivi::testing::PgTestEnv& env, const std::string& dbName, const std::string& sql)
{
    pqxx::connection c(env.ConnectionString(dbName));
    pqxx::nontransaction tx(c);
    tx.exec(sql);
}

std::optional<link::TMessage> LoggedIn(link::testing::RawPeer& peer, const char* login)
{
    return peer.Ask(QStringLiteral("LOGIN"), {link::TVariant::Text(QString::fromLatin1(login))});
}

TEST(ServerDatabase, ADatabaseItCannotUseEndsTheStartWithWhatIsMissing)
{
    RUDIVI_REQUIRE_PG(env);
    const struct {
        const char* db;
        const char* sql;
        const char* missing;
    } cases[] = {
        {"dbedge_empty", "DROP SCHEMA vote CASCADE; DROP SCHEMA files CASCADE",
         "в базе данных нет схемы vote, схемы files"},
        {"dbedge_column", "ALTER TABLE vote.deputate DROP COLUMN photo",
         "в базе данных нет столбца photo таблицы vote.deputate"},
        {"dbedge_table", "DROP TABLE files.tmpcards", "в базе данных нет таблицы files.tmpcards"},
        // What the catalogue shows is there, but the statement is refused.
        {"dbedge_right", "REVOKE SELECT ON files.blankcards FROM CURRENT_USER",
         "нет прав в базе данных: permission denied for table blankcards"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.db);
        TServerFolder folder(env, c.db, true);
        Alter(env, c.db, c.sql);
        TServerRun server(folder);
        const std::optional<int> code = server.WaitForEnd();
        ASSERT_TRUE(code.has_value()) << server.Output().toStdString();
        EXPECT_FALSE(server.EndedBySignal()) << server.Output().toStdString();
        EXPECT_EQ(*code, 1) << server.Output().toStdString();
        // The log line, then the message box with its way out.
        EXPECT_TRUE(server.HasLine(QStringLiteral("База данных не готова к работе сервера: ") +
                                   QString::fromUtf8(c.missing)))
            << server.Output().toStdString();
        EXPECT_TRUE(server.HasLine(QStringLiteral("Без оператора: ")));
        EXPECT_TRUE(server.HasLine(QStringLiteral("Пустую базу данных готовит файл server/sql/schema.sql "
                                                  "(psql -d %1 -f schema.sql)")
                                       .arg(QString::fromLatin1(c.db))))
            << server.Output().toStdString();
        EXPECT_TRUE(server.HasLine(QStringLiteral("Работа будет прервана")));
        EXPECT_FALSE(server.HasLine(QStringLiteral("terminate called")));
    }
}

// A start that ends for its database leaves the configuration row as it was.
TEST(ServerDatabase, AStartThatEndsForItsDatabaseWritesNothingOverTheConfiguration)
{
    RUDIVI_REQUIRE_PG(env);
    TServerFolder folder(env, "dbedge_keep", true);
    Alter(env, "dbedge_keep",
          "UPDATE files.configuration SET session=7, protocol=12; ALTER TABLE vote.deputate DROP COLUMN bigphoto");
    {
        TServerRun server(folder);
        EXPECT_EQ(server.WaitForEnd(), std::optional<int>(1)) << server.Output().toStdString();
    }
    pqxx::connection c(env.ConnectionString("dbedge_keep"));
    pqxx::nontransaction tx(c);
    const pqxx::row row = tx.exec1("SELECT session, protocol FROM files.configuration");
    EXPECT_EQ(row[0].as<int>(), 7);
    EXPECT_EQ(row[1].as<int>(), 12);
}

TEST(ServerDatabase, AStatementThatFailsInTheMeetingRefusesItsVerbAndTheServerGoesOn)
{
    RUDIVI_REQUIRE_PG(env);
    TServerFolder folder(env, "dbedge_meeting", true);
    TServerRun server(folder);
    ASSERT_TRUE(server.WaitForLine(QStringLiteral("Рабочее заседание"))) << server.Output().toStdString();
    link::testing::RawPeer mixer(kMessagePort), member(kMessagePort), operatorDesk(kMessagePort);
    ASSERT_TRUE(LoggedIn(mixer, "Mixer"));
    ASSERT_TRUE(LoggedIn(member, "Member"));
    ASSERT_TRUE(LoggedIn(operatorDesk, "Operator"));
    ASSERT_EQ(member.Ask(QStringLiteral("TABLETS"))->header, QStringLiteral("OK"));

    // The tables break under the running Server.
    Alter(env, "dbedge_meeting",
          "REVOKE ALL ON files.dbfs FROM CURRENT_USER; ALTER TABLE files.tablets DROP COLUMN card; "
          "ALTER TABLE vote.voting DROP COLUMN description");
    const struct {
        link::testing::RawPeer& peer;
        const char* verb;
        link::TArrayOfVariant values;
        const char* logged;
    } verbs[] = {
        {mixer, "LOADTEXT", {link::TVariant::Text(QStringLiteral("notebook.lst"))},
         "Команда LOADTEXT отклонена: нет прав в базе данных"},
        {mixer, "FILELIST", {link::TVariant::Text(QStringLiteral("*.sch"))},
         "Команда FILELIST отклонена: нет прав в базе данных"},
        {mixer, "SAVEFILE",
         {link::TVariant::Text(QStringLiteral("a.sch")), link::TVariant::Bytes(QByteArrayLiteral("схема"))},
         "Команда SAVEFILE: не записано в базу: нет прав в базе данных"},
        {member, "TABLETS", {}, "Команда TABLETS отклонена: в ответе базы данных нет столбца card"},
    };
    for (const auto& v : verbs) {
        SCOPED_TRACE(v.verb);
        const std::optional<link::TMessage> reply = v.peer.Ask(QString::fromLatin1(v.verb), v.values);
        ASSERT_TRUE(reply) << "no answer: the connection ended\n" << server.Output().toStdString();
        EXPECT_EQ(reply->header, QStringLiteral("NO"));
        EXPECT_TRUE(server.WaitForLine(QString::fromUtf8(v.logged))) << server.Output().toStdString();
    }

    // A result row the database refuses is logged; the meeting goes on.
    const std::optional<link::TMessage> run = operatorDesk.Ask(
        QStringLiteral("RUN"), {link::TVariant::Integer(2), link::TVariant::Integer(1), link::TVariant::Boolean(false)});
    ASSERT_TRUE(run);
    ASSERT_EQ(run->header, QStringLiteral("OK")) << server.Output().toStdString();
    EXPECT_TRUE(server.WaitForLine(QStringLiteral("в базе данных нет столбца description"))) << server.Output().toStdString();

    // The same links are answered still, and the verbs again once the
    // database is mended.
    EXPECT_EQ(mixer.Ask(QStringLiteral("ASKFIRST"))->header, QStringLiteral("OK"));
    EXPECT_EQ(operatorDesk.Ask(QStringLiteral("PING"))->header, QStringLiteral("OK"));
    Alter(env, "dbedge_meeting", "GRANT ALL ON files.dbfs TO CURRENT_USER");
    EXPECT_EQ(mixer.Ask(QStringLiteral("SAVEFILE"), {link::TVariant::Text(QStringLiteral("a.sch")),
                                                     link::TVariant::Bytes(QByteArrayLiteral("схема"))})
                  ->header,
              QStringLiteral("OK"));
    EXPECT_TRUE(server.Signal(SIGTERM));
    EXPECT_EQ(server.WaitForEnd(), std::optional<int>(0)) << server.Output().toStdString();
}

} // namespace
} // namespace rudivi::server
