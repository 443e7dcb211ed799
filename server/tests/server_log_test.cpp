// The system log: list lines with their colours, rows of vote.system_log on
// the master, and a log call that never throws into its caller.
#include "meeting_db_fixture.h"

#include <QRegularExpression>
#include <atomic>
#include <cstdlib>
#include <chrono>
#include <thread>
#include <vector>

// libpqxx 6.4 leaks the last result of a connection the server ended; the
// log's writer thread meets one in the outage test.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __lsan_default_suppressions()
{
    // LeakSanitizer reads this string of newline-separated rules when the process starts; this one
    // rule hides any leak whose allocation stack passes through the named libpq function, so only
    // that leak is kept out of the report.
    return "leak:PQmakeEmptyPGresult\n";
}
#endif

using namespace rudivi::server;
using rudivi::server::testing::MeetingDb;

using ServerLogTest = MeetingDb;

namespace {
// Keeps the text of every line the list's observer is given.
void CollectSeen(TServerLog& log, std::vector<QString>& seen)
{
    // The observer is handed a batch of lines at a time, so `seen` may grow by several entries per
    // call. It keeps every line handed on, including ones the list later drops. `seen` is captured
    // by reference and must outlive every call the log makes to the observer.
    log.List().SetObserver([&seen](const std::vector<TLogLine>& lines) {
        for (const TLogLine& line : lines)
            seen.push_back(line.text);
    });
}
} // namespace

// Each %d or %s takes the next value in order. For example, "%d из %d" with the single value 1
// gives "1 из %d", because a placeholder with no value left stays as written. %% becomes a single
// %, and a lone % at the end is kept.
TEST(ServerLogFormat, PlaceholdersTakeTheValuesInOrder)
{
    struct Case {
        QString format;
        TLogParams params;
        QString text;
    } cases[] = {
        {"Пульт №%d потерян", {int32_t(17)}, "Пульт №17 потерян"},
        {"Login %s %s", {QString("Mixer"), QString("10.77.0.2")}, "Login Mixer 10.77.0.2"},
        {"%d из %d", {int32_t(1)}, "1 из %d"},                  // a missing value leaves the placeholder
        {"итог %d", {int32_t(7), QString("Да")}, "итог 7"},      // surplus values are ignored
        {"100%% готово", {}, "100% готово"},
        {"имя %s", {QString("a%sb%d")}, "имя a%sb%d"},           // a value is never a format
        {"конец %", {}, "конец %"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatLogText(c.format, c.params), c.text) << c.format.toStdString();
}

// A record's level is its place in this array, from LogError at 0 to LogNotice at 4. The rows
// stored in vote.system_log below use the same numbers: LogSuccess as 2, LogEvent as 3 and
// LogNotice as 4.
TEST(ServerLogList, LevelsAndColoursOfTheFiveRecords)
{
    const TLogRec* recs[] = {&LogError, &LogWarning, &LogSuccess, &LogEvent, &LogNotice};
    const QColor colours[] = {{254, 176, 176}, {254, 208, 208}, {178, 254, 178}, {255, 255, 255}, {254, 254, 178}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(recs[i]->level, i);
        EXPECT_EQ(recs[i]->color, colours[i]);
    }
}

TEST(ServerLogList, TheThousandAndFirstLineRemovesTheOldest)
{
    TServerLog log; // no database: list lines only
    std::vector<QString> seen;
    CollectSeen(log, seen);
    for (int i = 1; i <= 1001; ++i)
        log.AddLog(i % 2 ? LogEvent : LogError, "line %d", {int32_t(i)});
    const auto lines = log.List().Lines();
    ASSERT_EQ(lines.size(), 1000u);
    // The text begins with a timestamp and ",  ", so only its ending is compared.
    EXPECT_TRUE(lines.front().text.endsWith(",  line 2"));
    EXPECT_TRUE(lines.back().text.endsWith(",  line 1001"));
    EXPECT_EQ(lines.back().color, LogEvent.color);
    EXPECT_EQ(seen.size(), 1001u);
    // "dd.mm.yyyy hh:nn:ss,  " before the text.
    EXPECT_TRUE(QRegularExpression("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d,  line 1001$")
                    .match(lines.back().text)
                    .hasMatch());
}

TEST(ServerLogList, LinesOfManyThreadsAreAllShownEachThreadsInItsOrder)
{
    TServerLog log; // no database: list lines only
    std::vector<QString> seen;
    CollectSeen(log, seen);
    constexpr int kThreads = 8;
    constexpr int kLines = 3000; // more than the hand-on takes at once
    std::vector<std::thread> threads;
    // The format keeps a literal %d after QString::arg fills %1 with the thread number. Each line
    // therefore reads "tN i", with FormatLogText supplying i, and this is what the check below
    // parses back.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&log, t] {
            for (int i = 0; i < kLines; ++i)
                log.AddLog(LogEvent, QStringLiteral("t%1 %d").arg(t), {int32_t(i)});
        });
    for (auto& t : threads)
        t.join();
    // Every line logged before the call is in the list when it is read.
    const auto lines = log.List().Lines();
    // 8 threads × 3000 lines gives 24000 lines, far past the cap, so the list must be exactly full
    // while the observer holds all 24000.
    ASSERT_EQ(lines.size(), TLogList::kMaxLines);
    ASSERT_EQ(seen.size(), size_t(kThreads * kLines));
    std::vector<int> next(kThreads, 0);
    for (const QString& text : seen) {
        // The part after the first ",  " splits on the space into two words, for example "t3" and
        // "41". mid(1) then drops the "t" to leave the thread number.
        const QStringList words = text.section(QStringLiteral(",  "), 1).split(u' ');
        ASSERT_EQ(words.size(), 2) << text.toStdString();
        const int t = words[0].mid(1).toInt();
        // Within one thread the values must run 0, 1, 2, … with no gap or swap; lines of different
        // threads may interleave freely.
        ASSERT_EQ(words[1].toInt(), next[t]) << text.toStdString();
        ++next[t];
    }
    // The list and the observer must agree on which line came last.
    EXPECT_EQ(lines.back().text, seen.back());
}

TEST(ServerLogList, LineTextFormat)
{
    // Day, month, hour, minute and second are zero-padded to two digits, so 7:08:09 on the 5th of
    // the 3rd month appears as "05.03.… 07:08:09".
    EXPECT_EQ(LogLineText(QDateTime(QDate(2026, 3, 5), QTime(7, 8, 9)), "Начало работы"),
              "05.03.2026 07:08:09,  Начало работы");
}

TEST_F(ServerLogTest, MasterStoresARowWithTheLastTextAndIntegerValues)
{
    log.SetMachineAddr("10.77.0.1");
    log.AddLog(LogSuccess, "Начало работы");
    log.AddLog(LogEvent, "итог %d %s", {int32_t(7), QString("Да")});
    log.AddLog(LogNotice, "Login %s", {QString("Mixer"), int32_t(3), QString("Call"), int32_t(9)});
    // A NULL column would make the whole || chain NULL, and string_agg would then skip that row.
    // The expected string therefore also proves that a line without values stores an empty
    // param_str and a param_int of 0. The third call shows that param_str and param_int take the
    // last text and last integer ("Call", 9), while the description uses only the first %s.
    EXPECT_EQ(Query1("select string_agg(log_level || '|' || description || '|' || param_str || '|' || param_int || "
                     "'|' || machine_addr || '|' || module_id, ';' order by log_id) from vote.system_log"),
              "2|Начало работы||0|10.77.0.1|0;3|итог 7 Да|Да|7|10.77.0.1|0;4|Login Mixer|Call|9|10.77.0.1|0");
    // Checks that log_time lies within an hour of the database's local time, which leaves room for
    // a slow run.
    EXPECT_EQ(Query1("select count(*) from vote.system_log where abs(extract(epoch from log_time - localtimestamp)) "
                     "< 3600"),
              "3");
}

TEST_F(ServerLogTest, RowCarriesTheFirstInterfaceAddress)
{
    // The test namespace's interfaces other than loopback are hall0 and hall1.
    const QString address = GetLocalIP();
    EXPECT_TRUE(address == "10.77.0.1" || address == "10.77.0.2") << address.toStdString();
    log.AddLog(LogNotice, "Режим основного сервера");
    // No address is set in this test, so the stored machine_addr must match the one GetLocalIP
    // reports.
    EXPECT_EQ(QString::fromStdString(Query1("select machine_addr from vote.system_log")), address);
}

TEST_F(ServerLogTest, TheAddressIsReadAgainWhenTheInterfacesChange)
{
    // This test case's own namespace: its interfaces are the test's to change.
    const QString first = GetLocalIP();
    ASSERT_TRUE(first == "10.77.0.1" || first == "10.77.0.2") << first.toStdString();
    const bool hall0 = first == "10.77.0.1";
    const std::string second = hall0 ? "10.77.0.2" : "10.77.0.1";
    log.AddLog(LogNotice, "первая");
    // The first row is stored before the interface goes down, so it keeps the first address.
    ASSERT_TRUE(log.Flush());
    ASSERT_EQ(std::system(hall0 ? "ip link set hall0 down" : "ip link set hall1 down"), 0);
    ASSERT_EQ(GetLocalIP().toStdString(), second);
    // Gives the interface change time to be noticed before the second line is logged; the second
    // row must then carry the other hall address.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    log.AddLog(LogNotice, "вторая");
    EXPECT_EQ(Query1("select string_agg(machine_addr, ';' order by log_id) from vote.system_log"),
              first.toStdString() + ";" + second);
}

TEST(InterfaceWatch, SaysOnceThatAnAddressWasAdded)
{
    TInterfaceWatch watch;
    // Changed() reports a change only once: it is true after the address is added, then false
    // again until the next change.
    EXPECT_FALSE(watch.Changed());
    ASSERT_EQ(std::system("ip addr add 10.77.0.9/32 dev hall0"), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(watch.Changed());
    EXPECT_FALSE(watch.Changed());
}

TEST_F(ServerLogTest, CloneAndClosedConnectionWriteTheListLineOnly)
{
    log.SetMaster(false);
    log.AddLog(LogNotice, "Режим резервного сервера");
    log.SetMaster(true);
    db.Close();
    log.AddLog(LogError, "Нет связи с сервером PostgreSQL");
    db.Open(ConnectionString());
    EXPECT_EQ(Query1("select count(*) from vote.system_log"), "0");
    EXPECT_EQ(log.List().Count(), 2u);
}

TEST_F(ServerLogTest, RowsThatCannotBeStoredAreKeptUntilTheTableIsBack)
{
    db.Exec("ALTER TABLE vote.system_log RENAME TO system_log_away");
    EXPECT_NO_THROW(log.AddLog(LogWarning, "Время не получено от %s", {QString("127.0.0.1")}));
    log.AddLog(LogEvent, "второй %d", {int32_t(2)});
    // With the table renamed away, the flush cannot finish within 300 ms and returns false, while
    // both rows are kept as pending.
    EXPECT_FALSE(log.Flush(std::chrono::milliseconds(300)));
    EXPECT_EQ(log.PendingRows(), 2u);
    // The list shows the lines at once, and says once that the rows wait.
    const auto lines = log.List().Lines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_TRUE(lines[0].text.endsWith("Время не получено от 127.0.0.1"));
    // lines[0] and lines[1] are the two logged lines; the single notice that rows are waiting
    // comes third.
    EXPECT_TRUE(lines[2].text.contains("Журнал не записан в базу данных"));
    db.Exec("ALTER TABLE vote.system_log_away RENAME TO system_log");
    EXPECT_TRUE(log.Flush(std::chrono::seconds(10)));
    EXPECT_EQ(Query1("select string_agg(description, ';' order by log_id) from vote.system_log"),
              "Время не получено от 127.0.0.1;второй 2");
}

TEST_F(ServerLogTest, ALogCallDoesNotWaitForTheDatabase)
{
    // Another session holds the table: the rows cannot go in until it lets go.
    pqxx::connection other(ConnectionString());
    // The transaction is held in a unique_ptr so it can be committed and destroyed in the middle
    // of the test while `other` stays open.
    auto holding = std::make_unique<pqxx::work>(other);
    // ACCESS EXCLUSIVE blocks even reads of the table, so no insert by the log can finish until
    // the commit below.
    holding->exec("LOCK TABLE vote.system_log IN ACCESS EXCLUSIVE MODE");
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 100; ++i)
        log.AddLog(LogEvent, "строка %d", {int32_t(i)});
    // A call that waited for the table would not be back.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_FALSE(log.Flush(std::chrono::milliseconds(300)));
    EXPECT_EQ(log.PendingRows(), 100u);
    holding->commit();
    holding.reset();
    EXPECT_TRUE(log.Flush());
    EXPECT_EQ(Query1("select count(*) from vote.system_log where description like 'строка %'"), "100");
    // param_int equals its row number minus 1 only if the 100 rows were stored in exactly the
    // order they were logged.
    EXPECT_EQ(Query1("select bool_and(ok) from (select param_int = row_number() over (order by log_id) - 1 as ok "
                     "from vote.system_log) s"),
              "t");
}

TEST_F(ServerLogTest, RowsAreStoredWhileAVerbHoldsTheServersConnection)
{
    // The rows go over a connection of the log's own: a turn of the Server's
    // connection held meanwhile keeps none of them back.
    std::atomic<bool> release{false};
    std::atomic<bool> holding{false};
    std::thread holder([&] {
        // The Patiently turn holds the Server's shared queue until `release` is set. `holding`
        // tells the main thread the turn is taken before it logs anything.
        TDbTurn turn(queue, TDbTurn::TWait::Patiently);
        holding = true;
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    while (!holding)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    for (int i = 0; i < 100; ++i)
        log.AddLog(LogEvent, "строка %d", {int32_t(i)});
    // Flush runs while the turn is still held. Had the rows needed the queue's connection, they
    // would still be waiting and `stored` would be false.
    const bool stored = log.Flush();
    release = true;
    holder.join();
    EXPECT_TRUE(stored);
    EXPECT_EQ(Query1("select count(*) from vote.system_log where description like 'строка %'"), "100");
}

TEST_F(ServerLogTest, ManyRowsAreStoredInBatchesInOrder)
{
    // Three full batches plus a last one of seven rows. The order check below fails if batches
    // were stored out of turn.
    const int n = static_cast<int>(TServerLog::kBatchRows) * 3 + 7;
    for (int i = 0; i < n; ++i)
        log.AddLog(LogNotice, "r %d", {int32_t(i)});
    EXPECT_EQ(Query1("select count(*) || ' ' || bool_and(ok) from (select param_int = row_number() over (order by "
                     "log_id) - 1 as ok from vote.system_log) s"),
              std::to_string(n) + " true");
}

TEST_F(ServerLogTest, DetachingTheDatabaseStoresTheRowsFirst)
{
    for (int i = 0; i < 50; ++i)
        log.AddLog(LogEvent, "конец %d", {int32_t(i)});
    // Detaching returns only after the pending rows are written, so nothing is left pending and
    // all 50 rows are in the table.
    log.AttachDatabase(nullptr);
    EXPECT_EQ(log.PendingRows(), 0u);
    EXPECT_EQ(Query1("select count(*) from vote.system_log"), "50");
}

TEST_F(ServerLogTest, TwoThreadsLoggingAtOnceBothStoreTheirRows)
{
    std::thread a([&] {
        for (int i = 0; i < 20; ++i)
            log.AddLog(LogEvent, "a %d", {int32_t(i)});
    });
    std::thread b([&] {
        for (int i = 0; i < 20; ++i)
            log.AddLog(LogEvent, "b %d", {int32_t(i)});
    });
    a.join();
    b.join();
    // Each thread's rows are stored in the order it asked.
    for (const char* who : {"a", "b"})
        EXPECT_EQ(Query1(std::string("select bool_and(ok) from (select param_int = row_number() over (order by "
                                     "log_id) - 1 as ok from vote.system_log where description like '") +
                         who + " %') s"),
                  "t");
    // 2 × 20 rows; the per-thread checks above hold even when the two threads' rows interleave.
    EXPECT_EQ(Query1("select count(*) from vote.system_log"), "40");
}

TEST_F(ServerLogTest, TextsAreStoredAsLoggedWhateverTheyHold)
{
    // Every character that means something inside an array or a statement,
    // and text outside the basic plane.
    const QString texts[] = {
        QString("\"кавычки\" и 'апострофы'"),
        QString("обратная \\ косая \\\\ и \\\" вместе"),
        QString("{скобки},запятые,{\"a\",\"b\"}"),
        QString("NULL"),
        QString(""),
        QString("таб\tи\nперевод строки\r"),
        QString("Сессия № 5 — «итог» 日本語 😀"),
        QString(") ; DROP TABLE vote.system_log; --"),
    };
    // With "%s" as the format, the text becomes both the description and param_str, so each must
    // come back unchanged in both columns.
    for (const QString& text : texts)
        log.AddLog(LogEvent, "%s", {text});
    int i = 0;
    for (const QString& text : texts) {
        const std::string where = " from vote.system_log order by log_id offset " + std::to_string(i++) + " limit 1";
        // i was already incremented in `where`, so a failure message shows the 1-based position.
        EXPECT_EQ(QString::fromStdString(Query1("select description" + where)), text) << i;
        EXPECT_EQ(QString::fromStdString(Query1("select param_str" + where)), text) << i;
    }
}

TEST_F(ServerLogTest, ANulCharacterIsLeftOutAndKeepsNoOtherRowFromTheDatabase)
{
    log.AddLog(LogEvent, "перед");
    log.AddLog(LogEvent, "%s", {QString("до") + QChar(0) + QString("после")});
    log.AddLog(LogEvent, "за");
    EXPECT_TRUE(log.Flush());
    // The NUL is dropped inside the text ("допосле"), and the rows before and after it are stored
    // in order.
    EXPECT_EQ(Query1("select string_agg(description, ';' order by log_id) from vote.system_log"), "перед;допосле;за");
}

TEST_F(ServerLogTest, RowsLoggedWhileTheConnectionIsLostAreStoredInOrderWhenItIsBack)
{
    // A connection of the test's own to the cluster, to end the Server's
    // one and to keep it from connecting again.
    const std::string name = Query1("select current_database()");
    // The admin session is opened on the postgres database, so terminating every session of the
    // test database does not end it.
    pqxx::connection admin(ConnectionString() + " dbname=postgres");
    pqxx::nontransaction sql(admin);
    log.AddLog(LogEvent, "до обрыва");
    ASSERT_TRUE(log.Flush());
    sql.exec("ALTER DATABASE " + sql.quote_name(name) + " ALLOW_CONNECTIONS false");
    // After connections are forbidden, this ends the sessions already open, so the log cannot
    // reconnect until they are allowed again.
    sql.exec("select pg_terminate_backend(pid) from pg_stat_activity where datname = " + sql.quote(name));
    // More rows than one batch are logged during the outage, so the later store has to span
    // several batches.
    const int n = static_cast<int>(TServerLog::kBatchRows) + 500;
    for (int i = 0; i < n; ++i)
        log.AddLog(LogNotice, "в обрыве %d", {int32_t(i)});
    EXPECT_FALSE(log.Flush(std::chrono::milliseconds(1500)));
    EXPECT_EQ(log.PendingRows(), static_cast<size_t>(n));
    sql.exec("ALTER DATABASE " + sql.quote_name(name) + " ALLOW_CONNECTIONS true");
    EXPECT_TRUE(log.Flush(std::chrono::seconds(10)));
    EXPECT_EQ(log.PendingRows(), 0u);
    const auto r = Query1("select count(*) || ' ' || bool_and(ok) from (select param_int = row_number() over "
                          "(order by log_id) - 1 as ok from vote.system_log where description like 'в обрыве %') s");
    EXPECT_EQ(r, std::to_string(n) + " true");
}

TEST_F(ServerLogTest, AnOutageKeepsTheNewestRowsUpToTheBoundAndCountsTheOthers)
{
    db.Exec("ALTER TABLE vote.system_log RENAME TO system_log_away");
    const int n = static_cast<int>(TServerLog::kMaxPendingRows) + 5;
    for (int i = 0; i < n; ++i)
        log.AddLog(LogNotice, "r %d", {int32_t(i)});
    // The number of pending rows stops at the bound; the five rows past it are not kept.
    EXPECT_EQ(log.PendingRows(), TServerLog::kMaxPendingRows);
    db.Exec("ALTER TABLE vote.system_log_away RENAME TO system_log");
    EXPECT_TRUE(log.Flush(std::chrono::seconds(60)));
    EXPECT_EQ(Query1("select count(*) from vote.system_log where description like 'r %'"),
              std::to_string(TServerLog::kMaxPendingRows));
    // lag with a default of -1 lets the first row pass; every later param_int must exceed the one
    // stored before it.
    EXPECT_EQ(Query1("select bool_and(ok) from (select param_int > lag(param_int, 1, -1) over (order by log_id) as ok "
                     "from vote.system_log where description like 'r %') s"),
              "t");
    // The rows dropped in the outage are reported by one row whose text and param_int both give
    // their count, 5.
    EXPECT_EQ(Query1("select string_agg(param_int::text, ',') from vote.system_log where description = "
                     "'Строк журнала не записано в базу данных: 5'"),
              "5");
}
