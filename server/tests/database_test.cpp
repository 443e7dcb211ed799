// The connection, its first-come turns and its statements against the real
// PostgreSQL, with the project's definition and demo data.
#include "meeting_db_fixture.h"

#include "server/store/schema_check.h"
#include "server/store/sql_text.h"

#include <atomic>
#include <chrono>
#include <thread>

// The leak checker exists only in a build with the address sanitizer.
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
using TLeakCheckPause = __lsan::ScopedDisabler;
#else
// Without the address sanitizer the pause is an empty type, so the scoped object in the
// lost-connection test still compiles and does nothing.
struct TLeakCheckPause {
};
#endif

using namespace rudivi::server;
using rudivi::server::testing::EmptyMeetingDb;
using rudivi::server::testing::MeetingDb;
using namespace std::chrono_literals;

using DatabaseTest = MeetingDb;
using EmptyDatabaseTest = EmptyMeetingDb;

// The demo data must hold at least 95 active deputies with portraits, exactly one deputy and one
// temporary card with the named numbers, and one configuration row.
TEST_F(DatabaseTest, DemoDataHoldsDeputiesWithCardsAndPhotosAndTheDefaultRow)
{
    EXPECT_GE(std::stoi(Query1("select count(*) from vote.deputate where active and photo is not null")), 95);
    EXPECT_EQ(Query1("select count(*) from vote.deputate where card = 13912528"), "1");
    EXPECT_EQ(Query1("select count(*) from files.tmpcards where card = 105"), "1");
    // The six configuration columns are joined with spaces into one text, so a single comparison
    // checks them all; in PostgreSQL a null in any one of them makes the whole text null and fails
    // the match.
    EXPECT_EQ(Query1("select hung_delay || ' ' || vote_interval || ' ' || session || ' ' || continue || ' ' || "
                     "protocol || ' ' || print_request from files.configuration"),
              "15 0 1 false 1 false");
    // Portraits are pictures told by their first bytes (JPEG).
    EXPECT_EQ(Query1("select count(*) from vote.deputate where photo is not null and "
                     "substring(photo from 1 for 3) <> '\\xffd8ff'::bytea"),
              "0");
}

TEST_F(DatabaseTest, DeputyListStatementGivesShortNamesInNameOrder)
{
    // The short name is the surname, then the first letter of each of the other two names followed
    // by a point; ordering by all three names fixes the order of deputies who share a surname.
    const TDbResult r = db.Exec(
        "select *,(surname_rus || ' ' || substr(name_rus, 1, 1) || '. ' || substr(sec_name_rus, 1, 1) || '.') as fio \n"
        "from vote.deputate\n"
        "where active=True\n"
        "order by surname_rus, name_rus, sec_name_rus");
    ASSERT_GE(r.rows.size(), 100u);
    bool found = false;
    for (const auto& row : r.rows)
        if (row.Int("card") == 13912528) {
            EXPECT_EQ(row.Text("fio"), "Абрамов А. А.");
            found = true;
        }
    EXPECT_TRUE(found);
    // Only surnames are compared, with the locale's collation; neighbours with the same surname
    // compare as zero and so pass.
    for (size_t i = 1; i < r.rows.size(); ++i)
        EXPECT_LE(r.rows[i - 1].Text("surname_rus").localeAwareCompare(r.rows[i].Text("surname_rus")), 0);
}

TEST_F(EmptyDatabaseTest, ValuesOfEveryKindRoundTripAsBoundParameters)
{
    // One column per kind of value; n is left for the null that std::monostate binds.
    db.Exec("CREATE TABLE vote.kinds (b boolean, s smallint, i integer, l bigint, t text, y bytea, d date, "
            "tm time, ts timestamp(3), n integer)");
    QByteArray bytes;
    // Every byte value from 0 to 255, so the bytea must carry zero bytes and high bytes unchanged.
    for (int i = 0; i < 256; ++i)
        bytes.append(static_cast<char>(i));
    // Quote, backslash, a colon name and %s make the round trip fail if a value is ever spliced
    // into the statement text or searched for placeholders; the emoji lies outside the Basic
    // Multilingual Plane.
    const QString text = QStringLiteral("Кавычка ' и \\ и :name и %s и 😀");
    db.Exec("INSERT INTO vote.kinds VALUES (:b, :s, :i, :l, :t, :y, :d, :tm, :ts, :n)",
            {true, int16_t(-7), int32_t(13912528), int64_t(1) << 40, text, bytes, QDate(2026, 12, 16),
             QTime(1, 2, 3), QDateTime(QDate(2026, 12, 16), QTime(4, 5, 6, 789)), std::monostate{}});
    const TDbRow row = db.Exec("select * from vote.kinds").rows.at(0);
    EXPECT_TRUE(row.Bool("b"));
    EXPECT_EQ(row.Int("s"), -7);
    EXPECT_EQ(row.Int("i"), 13912528);
    EXPECT_EQ(row.Int64("l"), int64_t(1) << 40);
    EXPECT_EQ(row.Text("t"), text);
    EXPECT_EQ(row.Bytes("y"), bytes);
    EXPECT_EQ(row.Text("d"), "2026-12-16");
    EXPECT_EQ(row.Text("tm"), "01:02:03");
    // timestamp(3) keeps the milliseconds, so 789 must come back as .789.
    EXPECT_EQ(row.Text("ts"), "2026-12-16 04:05:06.789");
    EXPECT_TRUE(row.IsNull("n"));
}

TEST_F(EmptyDatabaseTest, ArrayTextsOfIntegerListsAreStored)
{
    db.Exec("CREATE TABLE vote.lists (a integer[], v smallint[])");
    // The array texts are spliced into the statement, not bound as parameters.
    db.Exec("INSERT INTO vote.lists VALUES (" + IntArrayToSql({5, -1, 7}) + ", " + SmallIntArrayToSql({4, 6}) + ")");
    db.Exec("INSERT INTO vote.lists VALUES (" + IntArrayToSql({}) + ", " + SmallIntArrayToSql({}) + ")");
    // Ordering by element count descending puts the three-element row first and the empty lists
    // second, whose cardinality is 0.
    const TDbResult r = db.Exec("select a, v, cardinality(a) as n from vote.lists order by n desc");
    ASSERT_EQ(r.rows.size(), 2u);
    EXPECT_EQ(r.rows[0].IntArray("a"), (std::vector<int32_t>{5, -1, 7}));
    EXPECT_EQ(r.rows[0].IntArray("v"), (std::vector<int32_t>{4, 6}));
    EXPECT_EQ(r.rows[1].Int("n"), 0);
}

TEST_F(DatabaseTest, TurnIsOneTransactionCommittedAtItsEnd)
{
    // Work that fails half way leaves nothing behind.
    EXPECT_THROW(db.InTurn([](TDbWork& w) {
        w.Exec("INSERT INTO files.tmpcards (card) VALUES (:card)", {int32_t(5001)});
        // card is unique in files.tmpcards, so this second insert throws and the whole turn is
        // rolled back, the first insert with it.
        w.Exec("INSERT INTO files.tmpcards (card) VALUES (:card)", {int32_t(5001)}); // duplicate key
    }),
                 std::exception);
    EXPECT_EQ(Query1("select count(*) from files.tmpcards where card = 5001"), "0");

    // Work that returns is visible to another connection at once, whatever the
    // AutoCommit and CachedUpdates settings say.
    rudivi::TConnectionSettings settings = Settings();
    settings.autoCommit = false;
    settings.cachedUpdates = true;
    db.Close();
    db.Open(settings);
    // Query1 checks from another connection, so the row being there proves the turn committed
    // despite autoCommit off and cachedUpdates on.
    db.InTurn([](TDbWork& w) { w.Exec("INSERT INTO files.tmpcards (card) VALUES (:card)", {int32_t(5002)}); });
    EXPECT_EQ(Query1("select count(*) from files.tmpcards where card = 5002"), "1");
}

TEST_F(DatabaseTest, NestedTurnOfTheHolderNeitherWaitsNorSpoilsTheOuterWork)
{
    db.InTurn([&](TDbWork& w) {
        w.Exec("INSERT INTO files.tmpcards (card) VALUES (:card)", {int32_t(6001)});
        // The holder logs inside its turn: no wait on itself.
        log.AddLog(LogEvent, "inside a turn");
        // A failing nested statement is rolled back to its savepoint only.
        EXPECT_THROW(db.Exec("INSERT INTO files.tmpcards (card) VALUES (:card)", {int32_t(6001)}), std::exception);
        w.Exec("INSERT INTO files.tmpcards (card) VALUES (:card)", {int32_t(6002)});
    });
    EXPECT_EQ(Query1("select count(*) from files.tmpcards where card in (6001, 6002)"), "2");
    EXPECT_EQ(Query1("select count(*) from vote.system_log where description = 'inside a turn'"), "1");
    // Neither the turn nor the nested statements leave a ticket in the queue.
    EXPECT_EQ(queue.Waiting(), 0u);
}

// What the database refuses comes out as one kind of error whose text names
// what is missing; the connection is usable at once after it.
TEST_F(DatabaseTest, RefusalsNameWhatIsMissing)
{
    const struct {
        const char* sql;
        // missing is true where a table or column is absent, false for a bad value or any other
        // refusal.
        const char* column; // read from the first row; null: none
        const char* text;
        bool missing;
    } cases[] = {
        {"select * from vote.nowhere", nullptr, "в базе данных нет таблицы vote.nowhere", true},
        {"select nothing from vote.deputate", nullptr, "в базе данных нет столбца nothing", true},
        {"select 1 as one", "two", "в ответе базы данных нет столбца two", true},
        {"select 'x' as n", "n", "значение столбца n не число: x", false},
        {"select 1/0 as n", nullptr, "ошибка базы данных: division by zero", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        try {
            const TDbResult r = db.Exec(QString::fromLatin1(c.sql));
            // Reading the column from the first row is what raises for an absent or non-numeric
            // column.
            if (c.column)
                r.rows.at(0).Int(c.column);
            ADD_FAILURE() << "no error";
        } catch (const TDbStatementError& e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), QString::fromUtf8(c.text));
            EXPECT_EQ(e.Missing(), c.missing);
        }
        // After each refusal the same connection must answer at once.
        EXPECT_EQ(db.Exec("select 1 as one").rows.at(0).Int("one"), 1);
    }
    EXPECT_TRUE(MissingSchemaObjects(db).isEmpty());
    db.Exec("ALTER TABLE vote.conference DROP COLUMN panel");
    db.Exec("DROP TABLE files.tablets");
    // After dropping a column and a table, the schema check names both, the column first.
    EXPECT_EQ(MissingSchemaObjects(db),
              (QStringList{QStringLiteral("столбца panel таблицы vote.conference"), QStringLiteral("таблицы files.tablets")}));
}

TEST_F(DatabaseTest, ClosedConnectionRaisesAndLostOneIsOpenedAgain)
{
    // The server ends this connection; the next turn connects again.
    const std::string pid = db.Exec("select pg_backend_pid() as pid").rows.at(0).Text("pid").toStdString();
    // pg_terminate_backend ends this connection's server process, breaking it from the server
    // side.
    Query1("select pg_terminate_backend(" + pid + ")");
    {
        // libpqxx 6.4 leaks the last result of a broken connection.
        [[maybe_unused]] TLeakCheckPause libraryLeak;
        EXPECT_ANY_THROW(db.Exec("select 1 as one"));
    }
    // The failed statement leaves the connection lost, and this next one connects again and
    // succeeds.
    EXPECT_EQ(db.Exec("select 1 as one").rows.at(0).Int("one"), 1);
    db.Close();
    // After Close the connection is not opened again; the call raises TDbClosed instead.
    EXPECT_THROW(db.Exec("select 1"), TDbClosed);
}

TEST(DbQueue, TicketsAreServedFirstComeAcrossThreads)
{
    TDbQueue q;
    uint32_t first = 0;
    // The test holds the first ticket, so each thread queues behind it.
    ASSERT_TRUE(q.DbQueueEnter(first));
    std::vector<int> served;
    std::mutex servedLock;
    std::vector<std::thread> threads;
    for (int i = 0; i < 5; ++i) {
        // Each thread appends its ticket only after the one before it did.
        const size_t before = q.Waiting();
        threads.emplace_back([&, i] {
            TDbTurn turn(q, TDbTurn::TWait::Patiently);
            std::lock_guard lock(servedLock);
            served.push_back(i);
        });
        // Waiting until the queue grows makes thread i take its ticket before thread i+1 starts;
        // otherwise the order of tickets, and so of serving, would depend on the scheduler.
        while (q.Waiting() == before)
            std::this_thread::yield();
    }
    // Leaving the first place lets the threads go in ticket order, giving 0 to 4.
    q.DbQueueLeave(first);
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(served, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(q.Waiting(), 0u);
}

TEST(DbQueue, TicketsOfWaitingCallersAreDistinct)
{
    TDbQueue q(1, 1ms);
    uint32_t a = 0, b = 0;
    ASSERT_TRUE(q.DbQueueEnter(a));
    // The other caller gives up while a holds the first place, yet it was given its own number.
    std::thread other([&] { EXPECT_FALSE(q.DbQueueEnter(b)); });
    other.join();
    EXPECT_NE(a, b);
    EXPECT_TRUE(q.DbQueueNotFirst(b));
    EXPECT_FALSE(q.DbQueueNotFirst(a));
    q.DbQueueLeave(a);
    q.DbQueueLeave(12345); // not in the list: nothing happens
    // Once a leaves, the list is empty, so the caller that gave up left no ticket behind.
    EXPECT_EQ(q.Waiting(), 0u);
}

TEST_F(DatabaseTest, CallerGivesUpWhileTheHolderSleepsInTheDatabaseAndLeavesNoTicket)
{
    // A short wait keeps the test quick; the holder sleeps far longer.
    TDbQueue shortQueue(20, 10ms);
    TDatabase shortDb(shortQueue);
    shortDb.Open(ConnectionString());
    std::atomic<bool> holding{false};
    std::thread holder([&] {
        shortDb.InTurn([&](TDbWork& w) {
            holding = true;
            // pg_sleep(3) keeps the turn held far longer than the queue's short wait.
            w.Exec("select pg_sleep(3)");
        });
    });
    // The impatient call below must start only after the holder is inside its turn.
    while (!holding)
        std::this_thread::yield();
    // A caller that does not wait patiently raises TDbBusy when the wait passes, and its insert
    // never runs.
    EXPECT_THROW(shortDb.Exec("INSERT INTO files.tmpcards (card) VALUES (7001)"), TDbBusy);
    EXPECT_EQ(shortQueue.Waiting(), 1u); // the holder's ticket only
    // A patient caller keeps its place and is told every time a wait passes.
    std::atomic<int> rounds{0};
    // The patient call blocks until the holder's sleep ends, calling the callback each time a wait
    // passes, so rounds counts at least one.
    shortDb.InTurn([](TDbWork& w) { w.Exec("INSERT INTO files.tmpcards (card) VALUES (7002)"); },
                   TDbTurn::TWait::Patiently, [&] { ++rounds; });
    holder.join();
    EXPECT_GE(rounds.load(), 1);
    EXPECT_EQ(Query1("select count(*) from files.tmpcards where card = 7001"), "0");
    EXPECT_EQ(Query1("select count(*) from files.tmpcards where card = 7002"), "1");
    EXPECT_EQ(shortQueue.Waiting(), 0u);
    shortDb.Close();
}
