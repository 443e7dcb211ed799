// Result, event and seat-event rows: their descriptions, the rows in the
// database, the log row and the replication message that follow a stored
// row, and a row that survives a failing insert.
#include "meeting_db_fixture.h"
#include "recording_out.h"

#include "server/store/meeting_settings.h"
#include "server/meeting/results_rules.h"
#include "server/store/meeting_store.h"
#include "server/store/records.h"

#include <atomic>
#include <thread>

using namespace rudivi::server;
using namespace rudivi::server::testing;
namespace vt = rudivi::link::VarType;

// Every event gets the same figures (100, 2, 3, 4, 5), so only the title and the block differ.
// Registration (2) prints 100 as the total, the fifth argument 4 as the quorum, 2 registered and 3
// not. Full votes print 100 as the base, then 2 for, 3 against, 4 abstained and 5 not voted.
// Rating votes (5, 12) print only 2. Plain events print their title alone, and 200 gives an empty
// string.
TEST(ResultDescriptionText, FiguresBlockOfEachEventGroup)
{
    struct Case {
        uint16_t event;
        QString text;
    } cases[] = {
        {0, "ПУНКТ ПОВЕСТКИ ДНЯ"},
        {1, "ВРЕМЯ ДЛЯ ВЫСТУПЛЕНИЯ"},
        {2, "РЕЗУЛЬТАТЫ РЕГИСТРАЦИИ\n\nВСЕГО ДЕПУТАТОВ - 100\nКВОРУМ - 4\nЗАРЕГИСТРИРОВАНО - 2\nНЕ "
            "ЗАРЕГИСТРИРОВАНО - 3"},
        {3, "ПОИМЕННОЕ ГОЛОСОВАНИЕ БОЛЬШИНСТВО ГОЛОСОВ ОТ УСТАНОВЛЕННОГО ЧИСЛА ДЕПУТАТОВ\n\nПО КОНСТИТУЦИИ - "
            "100\nЗА - 2\nПРОТИВ - 3\nВОЗДЕРЖАЛОСЬ - 4\nНЕ ГОЛОСОВАЛО - 5"},
        {17, "ТАЙНОЕ ГОЛОСОВАНИЕ НЕ МЕНЕЕ 2/3 ГОЛОСОВ ОТ УСТАНОВЛЕННОГО ЧИСЛА ДЕПУТАТОВ\n\nПО КОНСТИТУЦИИ - 100\nЗА "
             "- 2\nПРОТИВ - 3\nВОЗДЕРЖАЛОСЬ - 4\nНЕ ГОЛОСОВАЛО - 5"},
        {5, "ГОЛОСОВАНИЕ РЕЙТИНГОВОЕ\n\nПРОГОЛОСОВАЛО за - 2"},
        {12, "ТАЙНОЕ ГОЛОСОВАНИЕ РЕЙТИНГОВОЕ\n\nПРОГОЛОСОВАЛО за - 2"},
        {6, "ГОЛОСОВАНИЕ НЕ МЕНЕЕ 2/3 ГОЛОСОВ ОТ  ЧИСЛА ИЗБРАННЫХ ДЕПУТАТОВ\n\nИЗБРАННЫХ ДЕПУТАТОВ - 100\nЗА - "
            "2\nПРОТИВ - 3\nВОЗДЕРЖАЛОСЬ - 4\nНЕ ГОЛОСОВАЛО - 5"},
        {15, "ТАЙНОЕ ГОЛОСОВАНИЕ БОЛЬШИНСТВО ГОЛОСОВ ОТ ЧИСЛА ИЗБРАННЫХ ДЕПУТАТОВ\n\nИЗБРАННЫХ ДЕПУТАТОВ - 100\nЗА "
             "- 2\nПРОТИВ - 3\nВОЗДЕРЖАЛОСЬ - 4\nНЕ ГОЛОСОВАЛО - 5"},
        {7, "ГОЛОСОВАНИЕ БОЛЬШИНСТВО ГОЛОСОВ ОТ ЧИСЛА ДЕПУТАТОВ, ПРИНЯВШИХ УЧАСТИЕ В ГОЛОСОВАНИИ\n\nПРОГОЛОСОВАЛО - "
            "100\nЗА - 2\nПРОТИВ - 3\nВОЗДЕРЖАЛОСЬ - 4\nНЕ ГОЛОСОВАЛО - 5"},
        {18, "МИКРОФОН ВКЛЮЧЕН"},
        {24, "ВЫЗОВ КУРЬЕРА"},
        {200, ""}, // outside the event table: no name, no block
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResultDescription(c.event, 100, 2, 3, 4, 5), c.text) << c.event;
}

// The index is the address's last number minus 100, accepted only from 100 to 243, which gives 0
// to 143. An empty, non-numeric or missing last part, or 99 or 244, gives -1.
TEST(ConsoleIndexOfAddress, LastNumberMinusOneHundred)
{
    EXPECT_EQ(ConsoleIndex("10.77.0.112"), 12);
    EXPECT_EQ(ConsoleIndex("10.77.0.100"), 0);
    EXPECT_EQ(ConsoleIndex("10.77.0.243"), 143);
    EXPECT_EQ(ConsoleIndex(""), -1);
    EXPECT_EQ(ConsoleIndex("10.77.0.x"), -1);
    EXPECT_EQ(ConsoleIndex("10.77.0."), -1);
    EXPECT_EQ(ConsoleIndex("10.77.0.99"), -1);
    EXPECT_EQ(ConsoleIndex("10.77.0.244"), -1);
}

// Unlike the store fixture, this one does not mark startup complete, and it fixes the records'
// clock so that stored rows and messages carry a known date and time.
class RecordsTest : public MeetingDb {
protected:
    void SetUp() override
    {
        MeetingDb::SetUp();
        settings.Load(LoadConfiguration(db, {0, 0, 800, 600}));
        records.SetClock([] { return QDateTime(QDate(2026, 12, 16), QTime(10, 11, 12)); });
    }

    // The declaration order is the build order: out and settings must exist before records, which
    // is handed both.
    TRecordingOut out;
    TMeetingSettings settings{db, log, out};
    TRecords records{db, log, settings, out};
};

TEST_F(RecordsTest, RegistrationRowLogRowAndReplication)
{
    settings.TestModeClick(); // a working meeting
    // Only messages queued after this point are kept, so the result's own replication is the
    // single entry checked below.
    out.queued.clear();
    const TArrayOfInteger ids{11, 12, 13};
    // The arguments land in the row as event 2, total 100, positive 70, negative 30, neutral 67
    // and notvote -1, then the deputies, the votes and success. The description reads the same
    // figures as 100 deputies, 70 registered, 30 not registered and a quorum of 67.
    ASSERT_TRUE(records.AddResult(2, 100, 70, 30, 67, -1, ids, {2, 1, 2}, true));
    const QString description = "РЕЗУЛЬТАТЫ РЕГИСТРАЦИИ\n\nВСЕГО ДЕПУТАТОВ - 100\nКВОРУМ - 67\nЗАРЕГИСТРИРОВАНО - "
                                "70\nНЕ ЗАРЕГИСТРИРОВАНО - 30";
    // Session 1, protocol 1 and test false come from the settings after TestModeClick. Deputates
    // and votes are stored as arrays.
    EXPECT_EQ(Query1("select event_date || ' ' || event_time || ' ' || session || ' ' || continue || ' ' || protocol "
                     "|| ' ' || test || ' ' || event || ' ' || total || ' ' || positive || ' ' || negative || ' ' || "
                     "neutral || ' ' || notvote || ' ' || success || ' ' || deputates::text || ' ' || votes::text "
                     "from vote.voting"),
              "2026-12-16 10:11:12 1 false 1 false 2 100 70 30 67 -1 true {11,12,13} {2,1,2}");
    EXPECT_EQ(QString::fromStdString(Query1("select description from vote.voting")), description);
    // A stored result adds a log row at level 3 whose param_str is "Да" when success is true; the
    // rating test shows "Нет" for false.
    EXPECT_EQ(Query1("select log_level || ' ' || param_str from vote.system_log where description like 'РЕЗУЛЬТАТЫ%'"),
              "3 Да");

    ASSERT_EQ(out.queued.size(), 1u);
    const TQueued& m = out.queued[0];
    EXPECT_EQ(m.login, "Clone");
    EXPECT_EQ(m.msg, "VOTING");
    // There are fifteen values: the INSERT statement first, then fourteen bound values in order.
    // The id and vote arrays are not bound but written into the statement as ARRAY literals.
    EXPECT_EQ(TypeCodes(m.params), (std::vector<uint16_t>{vt::UString, vt::Date, vt::Date, vt::Integer, vt::Boolean,
                                                           vt::Integer, vt::Boolean, vt::Word, vt::UString,
                                                           vt::Integer, vt::Integer, vt::Integer, vt::Integer,
                                                           vt::Integer, vt::Boolean}));
    EXPECT_TRUE(m.params[0].AsText().endsWith(":total, :positive, :negative, :neutral, :notvote, :success,ARRAY[11,12,"
                                              "13],\n ARRAY[2,1,2])"));
    EXPECT_EQ(m.params[8].AsText(), description);
    // A notvote of -1 is carried unchanged.
    EXPECT_EQ(m.params[13].AsInteger(), -1);
    EXPECT_TRUE(m.params[14].AsBoolean());
    // The message's statement, bound with its values as a clone binds them,
    // writes the same row.
    EXPECT_NO_THROW(db.Exec(m.params[0].AsText(),
                            {QDate(2026, 12, 16), QTime(10, 11, 12), int16_t(1), false, int16_t(1), false, int16_t(2),
                             description, int16_t(100), int16_t(70), int16_t(30), int16_t(67), int16_t(-1), true}));
    // One distinct (deputates, votes, description) across two rows shows that the replayed
    // statement wrote the same arrays and text as the original.
    EXPECT_EQ(Query1("select count(distinct (deputates, votes, description)) || ' ' || count(*) from vote.voting"),
              "1 2");
}

// There is no TestModeClick here, so the settings start in test mode and both rows carry test
// true.
TEST_F(RecordsTest, RatingVoteInATestMeetingAndAnEvent)
{
    ASSERT_TRUE(settings.Test());
    // A rating vote's description keeps only positive (40), as the count of those who voted for.
    ASSERT_TRUE(records.AddResult(5, 100, 40, 0, 0, 60, {1, 2}, {4, 3}, false));
    ASSERT_TRUE(records.AddEvent(1, "120 сек"));
    EXPECT_EQ(Query1("select string_agg(event || '|' || test || '|' || description, ';' order by voting_id) from "
                     "vote.voting"),
              "5|true|ГОЛОСОВАНИЕ РЕЙТИНГОВОЕ\n\nПРОГОЛОСОВАЛО за - 40;1|true|120 сек");
    // AddEvent stores its text as the description and leaves the figures and arrays null.
    EXPECT_EQ(Query1("select count(*) from vote.voting where event = 1 and total is null and deputates is null"), "1");
    EXPECT_EQ(Query1("select param_str from vote.system_log where description like 'ГОЛОСОВАНИЕ%'"), "Нет");
    ASSERT_EQ(out.Trail(), (std::vector<QString>{"Clone VOTING", "Clone EVENT"}));
    // The EVENT message carries nine values, the last of them the event text.
    EXPECT_EQ(out.queued[1].params.size(), 9);
    EXPECT_EQ(out.queued[1].params[7].Type(), vt::Word);
    EXPECT_EQ(out.queued[1].params[8].AsText(), "120 сек");
    // No log row for an event.
    EXPECT_EQ(Query1("select count(*) from vote.system_log where description like '%сек%'"), "0");
}

// The seat overload stores the given place and takes the panel from the address through
// ConsoleIndex: a last number of 112 gives 12, and an empty address gives -1. The name overload
// leaves place and panel null and queues ADDFIO with six values instead of ADDIDX with eight. Each
// call returns the name it stored.
TEST_F(RecordsTest, SeatEventsBySeatAndByName)
{
    EXPECT_EQ(records.AddCard(24, 12, "Место 12", "10.77.0.112"), "Место 12");
    EXPECT_EQ(records.AddCard(25, 3, "Трибуна", ""), "Трибуна");
    EXPECT_EQ(records.AddCard(24, "Иванов И. И."), "Иванов И. И.");
    EXPECT_EQ(Query1("select string_agg(event || '|' || fio || '|' || coalesce(place::text, '-') || '|' || "
                     "coalesce(panel::text, '-') || '|' || test, ';' order by conference_id) from vote.conference"),
              "24|Место 12|12|12|true;25|Трибуна|3|-1|true;24|Иванов И. И.|-|-|true");
    ASSERT_EQ(out.Trail(), (std::vector<QString>{"Clone ADDIDX", "Clone ADDIDX", "Clone ADDFIO"}));
    EXPECT_EQ(TypeCodes(out.queued[0].params),
              (std::vector<uint16_t>{vt::UString, vt::Date, vt::Date, vt::Word, vt::Boolean, vt::UString, vt::Integer,
                                     vt::Integer}));
    // The seat event with an empty address sends panel -1 as its last value.
    EXPECT_EQ(out.queued[1].params[7].AsInteger(), -1);
    EXPECT_EQ(out.queued[2].params.size(), 6);
}

// With the table renamed, every insert fails. The row and its message are kept pending, each
// failure writes a level-0 log row, and nothing reaches the clone until a retry succeeds.
TEST_F(RecordsTest, FailedInsertKeepsTheRowAndItsMessageForTheNextTry)
{
    db.Exec("ALTER TABLE vote.voting RENAME TO voting_away");
    EXPECT_FALSE(records.AddResult(8, 100, 60, 10, 5, 25, {1}, {4}, true));
    EXPECT_FALSE(records.AddEvent(0, "Пункт 1")); // waits behind the first, in order
    EXPECT_EQ(records.PendingCount(), 2u);
    EXPECT_TRUE(out.queued.empty()); // nothing replicated
    EXPECT_EQ(Query1("select count(*) from vote.system_log where log_level = 0"), "2");
    EXPECT_EQ(Query1("select count(*) from vote.system_log where log_level = 3"), "0");

    db.Exec("ALTER TABLE vote.voting_away RENAME TO voting");
    // RetryPending stores the kept rows in their original order (8, then 0) and only then queues
    // their messages. It also writes the result's level-3 log row; the event adds none.
    EXPECT_TRUE(records.RetryPending());
    EXPECT_EQ(records.PendingCount(), 0u);
    EXPECT_EQ(Query1("select string_agg(event::text, ',' order by voting_id) from vote.voting"), "8,0");
    EXPECT_EQ(out.Trail(), (std::vector<QString>{"Clone VOTING", "Clone EVENT"}));
    EXPECT_EQ(Query1("select count(*) from vote.system_log where log_level = 3"), "1");
}

// A result whose protocol number cannot be stored (the database gone at that
// moment) still moves the number on: the next result never takes the same
// "N.M", and the number's UPDATE is stored in order with the kept rows.
TEST_F(RecordsTest, ProtocolNumberMovesOnWhileItsUpdateWaitsForTheDatabase)
{
    // The meeting-facing store writes through the same records and settings, so its rows and
    // protocol updates join the same pending list.
    TMeetingRecordsToDatabase meeting(records, settings);
    const int first = settings.Protocol();
    db.Exec("ALTER TABLE vote.voting RENAME TO voting_away");
    db.Exec("ALTER TABLE files.configuration RENAME TO configuration_away");
    ResultRecord result;
    result.Event = 8;
    result.Total = 100;
    result.Positive = 60;
    result.Deputies = {1};
    result.Votes = {4};
    for (int i = 0; i < 2; ++i) {
        meeting.AddResult(result);
        meeting.AdvanceProtocolNumber();
        // The number in memory moves on each time, even though its UPDATE cannot be stored: first
        // first+1, then first+2.
        EXPECT_EQ(settings.Protocol(), first + 1 + i);
    }
    // Four entries are kept: the two results and the two protocol updates, interleaved in the
    // order of the calls.
    EXPECT_EQ(records.PendingCount(), 4u);
    EXPECT_TRUE(out.queued.empty());

    db.Exec("ALTER TABLE vote.voting_away RENAME TO voting");
    db.Exec("ALTER TABLE files.configuration_away RENAME TO configuration");
    EXPECT_TRUE(records.RetryPending());
    // After the retry, the stored protocol is the last advanced number, first+2.
    EXPECT_EQ(Query1("select protocol from files.configuration"), std::to_string(first + 2));
    EXPECT_EQ(Query1("select count(*) from vote.voting where event = 8"), "2");
    ASSERT_EQ(out.Trail(), (std::vector<QString>{"Clone VOTING", "Clone SESSION", "Clone VOTING", "Clone SESSION"}));
    // Each "SESSION" carries the settings as they stand when it is sent, so
    // a clone never steps back to a number the master has moved past.
    EXPECT_EQ(out.queued[1].params.value(4).AsInt64(), first + 2);
    EXPECT_EQ(out.queued[3].params.value(4).AsInt64(), first + 2);
}

// A TRecords on its own connection, queue and log checks two things while another thread holds the
// database's turn. A row arriving then must wait and be stored rather than dropped, and the wait
// must be reported in that log.
TEST_F(RecordsTest, RowWaitsForItsTurnInsteadOfBeingLost)
{
    TDbQueue shortQueue(10, std::chrono::milliseconds(10));
    TDatabase shortDb(shortQueue);
    shortDb.Open(ConnectionString());
    TServerLog listLog;
    TRecords waiting(shortDb, listLog, settings, out);
    std::atomic<bool> holding{false};
    std::thread holder([&] {
        // pg_sleep(2) keeps the turn busy for two seconds while AddEvent is called.
        shortDb.InTurn([&](TDbWork& w) {
            holding = true;
            w.Exec("select pg_sleep(2)");
        });
    });
    // Spinning until the holder is inside its turn makes sure AddEvent really has to wait;
    // otherwise it could run first and never contend.
    while (!holding)
        std::this_thread::yield();
    EXPECT_TRUE(waiting.AddEvent(0, "@10:11:12 16.12.2026"));
    // Joining first ensures the holder's turn has ended before the table is read and the
    // connection is closed.
    holder.join();
    EXPECT_EQ(Query1("select count(*) from vote.voting where description like '@%'"), "1");
    bool toldWaiting = false;
    // The waiting notice goes to the records' own log, listLog, not to the fixture's log.
    for (const auto& line : listLog.List().Lines())
        toldWaiting = toldWaiting || line.text.contains("Ожидание очереди базы данных");
    EXPECT_TRUE(toldWaiting);
    shortDb.Close();
}
