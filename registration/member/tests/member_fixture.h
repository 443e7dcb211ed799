/*
 * WriteFixture opens a new file through TMemberDb, which creates the tables, and then fills them
 * through a separate SQLite connection with ExecOn. TFixtureDb does both in a temporary folder of
 * its own, then opens the file for the test and gives it rows by card. TRecordingLink replaces the
 * desk's link to the Server: it stores each request, and answers through a test's function or with
 * a plain "OK".
 */
#pragma once
// A small member.db for the desk's tests: five deputies (two of them
// namesakes with different cards), tablets 0, 3 and 7, in a folder of its
// own; and a link that records what the desk sends.
#include "registration/member/member_db.h"
#include "registration/member/member_desk.h"

#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <vector>

namespace rudivi::member::testing {

// These values are repeated as literals in WriteFixture's inserts, so changing one means changing
// the SQL too.
inline constexpr int kIvanov = 1001;
inline constexpr int kPetrov = 1002;
inline constexpr int kSidorov = 1003;
inline constexpr int kSmirnov = 1004;
inline constexpr int kSmirnov2 = 1005;
inline constexpr int kTablet3Card = 5003;
inline constexpr int kTablet7Card = 5007;
// A card in neither the deputy nor the tablet table.
inline constexpr int kForeign = 777777;

// Runs one statement on the file through a connection of its own.
inline void ExecOn(const QString& fileName, const char* statement)
{
    // One fixed connection name, added and removed on each call, so calls must not overlap.
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "fixture-writer");
    {
        db.setDatabaseName(fileName);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QString::fromUtf8(statement))) << statement;
    }
    // The query has died in the block above, and this drops the last handle, so removeDatabase
    // finds the connection unused.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase("fixture-writer");
}

// The five deputies and three tablets in a new file.
inline void WriteFixture(const QString& fileName)
{
    {
        // Opening through TMemberDb lays down the tables the inserts below need. The object goes
        // out of scope before ExecOn writes.
        TMemberDb db;
        QString error;
        ASSERT_TRUE(db.Open(fileName, error)) << error.toStdString();
    }
    // registered is stored as the text 'True' or 'False'. The reasons cover null, a text and the
    // empty string.
    ExecOn(fileName, "insert into deputate(card, deputate, registered, tablet, tcard, reason) values "
                     "(1001, 'Иванов Иван Иванович', 'False', NULL, NULL, NULL),"
                     "(1002, 'Петров Петр Петрович', 'True', 7, 5007, NULL),"
                     "(1003, 'Сидоров Сидор Сидорович', 'False', NULL, NULL, 'болен'),"
                     "(1004, 'Смирнов Олег Ильич', 'False', NULL, NULL, ''),"
                     "(1005, 'Смирнов Олег Ильич', 'False', NULL, NULL, NULL)");
    // Tablet 0 with card 0 is the same first row ReplaceTablets creates.
    ExecOn(fileName, "insert into tablet(card, number) values (0, 0), (5003, 3), (5007, 7)");
}

// FDir is declared before FDb, so the folder outlives the database opened in it. FileName sits
// under Data, which WriteFixture's Open creates.
class TFixtureDb {
public:
    TFixtureDb()
    {
        WriteFixture(FileName());
        QString error;
        EXPECT_TRUE(FDb.Open(FileName(), error)) << error.toStdString();
    }

    TMemberDb& Db() { return FDb; }
    // Ends with a slash, so callers append file names directly.
    QString Folder() const { return FDir.path() + QLatin1Char('/'); }
    QString FileName() const { return FDir.filePath("Data/member.db"); }

    void Exec(const char* statement) { ExecOn(FileName(), statement); }

    // A missing card fails the test, but still returns an empty TDeputy so the checks after it can
    // run.
    TDeputy Row(int card)
    {
        const std::optional<TDeputy> d = FDb.Deputy(card);
        EXPECT_TRUE(d.has_value()) << card;
        return d.value_or(TDeputy{});
    }

private:
    QTemporaryDir FDir;
    TMemberDb FDb;
};

struct TSent {
    QString verb;
    link::TArrayOfVariant params;
};

// Request records every call, even while up is false; what the desk does with a down link is
// decided by Up().
class TRecordingLink : public TDeskLink {
public:
    bool up = true;
    std::vector<TSent> sent;
    // Replies by verb; "OK" without values otherwise.
    std::function<QString(const QString&, const link::TArrayOfVariant&, link::TArrayOfVariant*)> answer;

    bool Up() const override { return up; }
    QString Request(const QString& verb, const link::TArrayOfVariant& params, link::TArrayOfVariant* reply) override
    {
        sent.push_back({verb, params});
        // With a function set, it alone fills the reply and chooses the answer string.
        if (answer)
            return answer(verb, params, reply);
        if (reply)
            reply->clear();
        return QStringLiteral("OK");
    }
    // Number of recorded requests with exactly this verb.
    int Count(const QString& verb) const
    {
        int n = 0;
        for (const TSent& s : sent)
            n += s.verb == verb;
        return n;
    }
};

} // namespace rudivi::member::testing
