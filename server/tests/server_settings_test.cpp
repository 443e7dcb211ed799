// The Server connects with what the connection dialog wrote into Server.cfg,
// the password stored protected.
#include "meeting_db_fixture.h"

#include "server/store/server_settings.h"
#include "runtime/myinifiles.h"
#include "runtime/secret_store.h"

#include <QFile>
#include <QTemporaryDir>

using namespace rudivi::server;
using rudivi::server::testing::MeetingDb;

using ServerSettingsTest = MeetingDb;

TEST_F(ServerSettingsTest, ConnectsWithTheDialogsSettingsAndProtectedPassword)
{
    // The temporary directory holds both the key file and Server.cfg, so the test touches nothing
    // outside it, and both go away with dir.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // One TSecretStore both writes and reads, so ReadServerSettings can recover the password that
    // WriteConnectionSettings protected with the same key.
    rudivi::TSecretStore secrets(dir.filePath("secret.key"));
    const QString cfg = dir.filePath("Server.cfg");
    {
        // The writer is scoped so it is gone before the file is read raw and reopened below.
        rudivi::TMyIniFile file(cfg);
        ASSERT_TRUE(rudivi::WriteConnectionSettings(file, Settings(), secrets));
        // Panels/Reread sits outside the connection settings; writing "1" lets the test see reread
        // come back as 1.
        file.WriteString("Panels", "Reread", "1");
    }
    QFile raw(cfg);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    // The check passes only if no line holds the fixture's password in plain text with a CRLF
    // ending.
    EXPECT_FALSE(raw.readAll().contains("Password=" + Settings().password.toUtf8() + "\r\n")); // not in clear

    rudivi::TMyIniFile file(cfg);
    QString problems;
    // problems gathers any complaints from reading; an empty string means every value was
    // accepted.
    const TServerSettings s = ReadServerSettings(file, secrets, &problems);
    EXPECT_TRUE(problems.isEmpty()) << problems.toStdString();
    EXPECT_EQ(s.reread, 1);
    TDbQueue q;
    // A separate database object with its own queue, so the connection comes only from the
    // settings read back.
    TDatabase other(q);
    other.Open(s.connection);
    // Reading the fixture's 12 tmpcards rows proves the connection reaches the same database the
    // fixture set up.
    EXPECT_EQ(other.Exec("select count(*) as n from files.tmpcards").rows.at(0).Int("n"), 12);
    other.Close();
}

TEST(ServerSettingsDefaults, MissingFileGivesTheDefaults)
{
    QTemporaryDir dir;
    rudivi::TSecretStore secrets(dir.filePath("secret.key"));
    // No file is written, so every value checked below is the reader's default.
    rudivi::TMyIniFile file(dir.filePath("Server.cfg"));
    const TServerSettings s = ReadServerSettings(file, secrets);
    EXPECT_EQ(s.connection.server, "localhost");
    EXPECT_EQ(s.connection.port, 5432);
    EXPECT_EQ(s.connection.username, "postgres");
    EXPECT_TRUE(s.connection.autoCommit);
    // reread falls back to 0 when Panels/Reread is absent.
    EXPECT_EQ(s.reread, 0);
    // The Server's database defaults to the administrative one.
    EXPECT_NE(ConnectionString(s.connection).find("dbname='postgres'"), std::string::npos);
}
