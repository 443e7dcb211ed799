// The clone's side of replication against two real databases: what the master
// stores and sends, the clone stores as the same rows, with the master's date
// and time and arrays; a message of the wrong shape is refused and logged and
// changes nothing; "BYE" and "TEST" act once.
#include "meeting_db_fixture.h"
#include "recording_out.h"

#include "server/store/deputies.h"
#include "server/store/file_store.h"
#include "server/meeting/meeting_calls.h"
#include "server/meeting/meeting_model.h"
#include "server/store/meeting_settings.h"
#include "server/store/records.h"
#include "server/roles/replication_apply.h"

#include <QDateTime>

using namespace rudivi::server;
using namespace rudivi::server::testing;
using rudivi::link::TVariant;

namespace {

// Every row of a query as "field|field|...\n", NULL as "<null>".
std::string Rows(const std::string& connection, const std::string& sql)
{
    // Each call opens its own connection and transaction, so it reads whatever either database has
    // committed. The transaction is never committed, so pqxx rolls it back when it leaves scope,
    // which does no harm to a read.
    pqxx::connection c(connection);
    pqxx::work tx(c);
    std::string out;
    for (const auto& row : tx.exec(sql)) {
        for (const auto& field : row)
            out += (field.is_null() ? std::string("<null>") : std::string(field.c_str())) + "|";
        out += "\n";
    }
    return out;
}

// The clone: a database of its own with the stores the receiver applies to.
struct TCloneSide {
    // Opens the clone's database and loads its deputies and temporary cards before any message
    // arrives, so TMPCARD and the deputy verbs find a list to change.
    explicit TCloneSide(const std::string& connection)
    {
        db.Open(connection);
        deputies.LoadTmpCards();
        deputies.Reopen(true);
    }
    // Closes the clone's connection so the fixture can drop the database afterwards.
    ~TCloneSide() { db.Close(); }

    // Works only once the fixture has set connectionString, which the constructor leaves empty.
    std::string Query(const std::string& sql) const { return Rows(connectionString, sql); }

    std::string connectionString;
    // Members are built in declaration order. The queue comes before the database that takes it,
    // and the receiver comes last because it holds references to every store above it.
    TDbQueue queue;
    TDatabase db{queue};
    TServerLog log;
    TRecordingOut out;
    MeetingModel meeting;
    TMeetingSettings settings{db, log, out};
    TDeputies deputies{db, log, out, meeting};
    TFileStore files{db};
    TReplicationReceiver receiver{db, log, settings, meeting, deputies, files};
};

class ReplicationApply : public MeetingDb {
protected:
    void SetUp() override
    {
        // The master's database comes first, because the clone's database name is derived from it.
        MeetingDb::SetUp();
        auto env = rudivi::testing::PgTestEnv::FromEnvironment();
        // The suffix keeps the clone's database apart from the master's on the same server.
        FCloneName = DatabaseName() + "_clone";
        const std::string connection = rudivi::testing::CreateMeetingDatabase(*env, FCloneName, true);
        clone = std::make_unique<TCloneSide>(connection);
        // Set after construction, so Query can reach the clone's database.
        clone->connectionString = connection;
        // A copy of the environment is kept so TearDown can drop the clone's database.
        FEnv = *env;
    }
    void TearDown() override
    {
        // The clone's connection is closed first, because PostgreSQL refuses to drop a database
        // that still has sessions open.
        clone.reset();
        FEnv.DropDatabase(FCloneName);
        MeetingDb::TearDown();
    }

    // Hands every message queued for the clone to its receiver, in order.
    void Deliver()
    {
        // Only messages for the "Clone" login reach the receiver. Anything else the master queued
        // is dropped here.
        for (const TQueued& q : masterOut.queued)
            if (q.login == "Clone")
                clone->receiver.NewMessage(q.msg, q.params);
        // Cleared so a later Deliver does not hand the same messages over a second time.
        masterOut.queued.clear();
    }

    std::string MasterQuery(const std::string& sql) { return Rows(ConnectionString(), sql); }

    // Matches a substring of any logged line, not a whole line.
    bool CloneLogged(const QString& text) const
    {
        for (const TLogLine& line : clone->log.List().Lines())
            if (line.text.contains(text))
                return true;
        return false;
    }

    // The master's stores queue what they send here, and Deliver takes it from here.
    TRecordingOut masterOut;
    MeetingModel masterMeeting;
    // Uses the fixture's own database and log, so MasterQuery reads what these master stores
    // wrote.
    TMeetingSettings masterSettings{db, log, masterOut};
    std::unique_ptr<TCloneSide> clone;

private:
    rudivi::testing::PgTestEnv FEnv;
    std::string FCloneName;
};

// Ordered by id, so both databases list votes in the order they were added. Dates, times and
// arrays are selected so that their exact text is compared.
const char* kVotingRows = "select event_date, event_time, session, continue, protocol, test, event, description, "
                          "total, positive, negative, neutral, notvote, success, deputates, votes "
                          "from vote.voting order by voting_id";
// None of the selected columns is an id, so rows are sorted by date, time, event and name to make
// the two outputs comparable.
const char* kConferenceRows = "select event_date, event_time, event, test, fio, place, panel "
                              "from vote.conference order by 1, 2, 3, 5";

TEST_F(ReplicationApply, ResultEventAndSeatRowsAreTheMastersRows)
{
    // Writes to the master's database and queues each change for the clone through masterOut.
    TRecords records(db, log, masterSettings, masterOut);
    // The master's clock: the clone must take its date and time, not its own.
    records.SetClock([] { return QDateTime(QDate(2026, 3, 14), QTime(9, 26, 53, 589)); });
    // The first result carries two arrays and true, and the second carries empty arrays and false,
    // so both shapes of a result cross over.
    ASSERT_TRUE(records.AddResult(3, 100, 61, 20, 9, 10, {5, 17, 3000}, {4, 5, 6}, true));
    ASSERT_TRUE(records.AddResult(2, 100, 0, 0, 0, 0, {}, {}, false));
    // Quotes, a semicolon and a comment marker in the event text must arrive as plain text and
    // match byte for byte.
    ASSERT_TRUE(records.AddEvent(0, QStringLiteral("Пункт «первый»; ' -- ")));
    records.AddCard(24, 7, QStringLiteral("Место 7"), QStringLiteral("10.77.0.107"));
    records.AddCard(25, QStringLiteral("Иванов И. И."));
    // Read from the master before delivery. The asserts below check that the master really holds
    // the arrays and the clock's time, so equal outputs cannot come from both sides being wrong
    // alike.
    const std::string voting = MasterQuery(kVotingRows);
    const std::string conference = MasterQuery(kConferenceRows);
    ASSERT_NE(voting.find("{5,17,3000}|{4,5,6}"), std::string::npos) << voting;
    ASSERT_NE(voting.find("09:26:53"), std::string::npos) << voting;

    Deliver();
    // Comparing the whole text covers every column, NULLs included.
    EXPECT_EQ(clone->Query(kVotingRows), voting);
    EXPECT_EQ(clone->Query(kConferenceRows), conference);
    // No line with the refusal word means every delivered message was accepted.
    EXPECT_FALSE(CloneLogged(QStringLiteral("отклонено")));
}

TEST_F(ReplicationApply, AnEditedDeputyIsTheSameRecordOnBoth)
{
    // A second deputies store over the master's database, sending through masterOut.
    TDeputies masterDeputies(db, log, masterOut, masterMeeting);
    masterDeputies.Reopen(true);
    // The card must already exist in the test database, and the assert stops the test if it does
    // not.
    auto record = masterDeputies.ReadForEdit(13900097);
    ASSERT_TRUE(record);
    TDeputyForm edit;
    edit.card = 13900555;
    edit.surname = QStringLiteral("Новикова");
    edit.name = QStringLiteral("Ёлка");
    edit.secName = QStringLiteral("Ивановна");
    // Statement-like text in the information field must be stored and sent as text.
    edit.information = QStringLiteral("x'); DROP TABLE vote.voting; --");
    edit.photo = QByteArray::fromHex("ffd8ffe0");
    edit.bigphoto = QByteArray::fromHex("89504e47");
    edit.convocation = 8;
    // The update, the insert and the deactivation each queue their own message, and all are
    // delivered together below.
    masterDeputies.UpdateDeputate(record->deputateId, edit);
    TDeputyForm added = edit;
    added.card = 13900556;
    masterDeputies.NewDeputate(added);
    masterDeputies.Deactivate(13900556);
    Deliver();
    // The photos are hex-encoded so the binary columns compare as text.
    const std::string rows = "select deputate_id, card, private_card, surname_rus, name_rus, sec_name_rus, active, "
                             "information, encode(photo, 'hex'), encode(bigphoto, 'hex'), convocation "
                             "from vote.deputate order by deputate_id";
    EXPECT_EQ(clone->Query(rows), MasterQuery(rows));
    // The clone's in-memory list, not only its table, must show the edited card with its new name.
    EXPECT_EQ(clone->deputies.GetFIO(13900555), QStringLiteral("Новикова Ё. И."));
    EXPECT_FALSE(CloneLogged(QStringLiteral("отклонено")));
}

TEST_F(ReplicationApply, MessagesOfTheWrongShapeAreRefusedAndChangeNothing)
{
    const TVariant when = DateValue(QDate(2026, 3, 14));
    const TVariant at = TimeValue(QTime(10, 0));
    struct TCase {
        const char* name;
        QString verb;
        rudivi::link::TArrayOfVariant values;
    };
    // Each case has one of these faults: too few values, a value of the wrong type, statement text
    // where a list or a card is expected, or a seat index past the seat table.
    const TCase cases[] = {
        {"no values", QStringLiteral("VOTING"), {}},
        {"too few", QStringLiteral("EVENT"), {TVariant::Text(QStringLiteral("x")), when, at}},
        {"text for a number", QStringLiteral("ADDFIO"),
         {TVariant::Text(QStringLiteral("x")), when, at, TVariant::Text(QStringLiteral("24")), TVariant::Boolean(true),
          TVariant::Text(QStringLiteral("Иванов"))}},
        {"integer for a date", QStringLiteral("ADDFIO"),
         {TVariant::Text(QStringLiteral("x")), TVariant::Integer(46000), at, TVariant::Word(24),
          TVariant::Boolean(true), TVariant::Text(QStringLiteral("Иванов"))}},
        {"list that is no list", QStringLiteral("VOTING"),
         {TVariant::Text(QStringLiteral("INSERT ... :success,ARRAY[1]); DROP TABLE vote.voting; --,\n ARRAY[4])")),
          when, at, TVariant::Integer(1), TVariant::Boolean(false), TVariant::Integer(1), TVariant::Boolean(true),
          TVariant::Word(3), TVariant::Text(QStringLiteral("d")), TVariant::Integer(1), TVariant::Integer(1),
          TVariant::Integer(0), TVariant::Integer(0), TVariant::Integer(0), TVariant::Boolean(true)}},
        {"statement beyond a card", QStringLiteral("DELETEDEP"),
         {TVariant::Text(QStringLiteral("DELETE FROM vote.deputate WHERE card=13900097 OR true"))}},
        {"another statement", QStringLiteral("INACTIVEDEP"),
         {TVariant::Text(QStringLiteral("DELETE FROM vote.deputate WHERE card=13900097"))}},
        {"seat outside the table", QStringLiteral("SAVEPLACE"),
         {TVariant::Integer(500), TVariant::Integer(1), TVariant::Text(QStringLiteral("10.0.0.1")),
          TVariant::Text(QStringLiteral("x"))}},
    };
    // Row counts plus the sum of the active flags. The sum catches a deactivation, which changes
    // no count.
    const std::string before = clone->Query("select count(*) from vote.voting") +
                               clone->Query("select count(*) from vote.conference") +
                               clone->Query("select count(*), sum(active::int) from vote.deputate");
    for (const TCase& c : cases) {
        clone->log.List().SetObserver({});
        // The number of lines already logged, so the check below only sees a line this message
        // added.
        const size_t lines = clone->log.List().Count();
        clone->receiver.NewMessage(c.verb, c.values);
        const auto all = clone->log.List().Lines();
        ASSERT_GT(all.size(), lines) << c.name;
        // The newest line must be the refusal for this very verb.
        EXPECT_TRUE(all.back().text.contains(QStringLiteral("Сообщение отклонено: ") + c.verb)) << c.name << ": "
                                                                                              << all.back().text.toStdString();
    }
    // After every case, none of the three tables has changed.
    EXPECT_EQ(clone->Query("select count(*) from vote.voting") + clone->Query("select count(*) from vote.conference") +
                  clone->Query("select count(*), sum(active::int) from vote.deputate"),
              before);
}

TEST_F(ReplicationApply, ByeActsOnceAndTestSetsTheFlag)
{
    int byes = 0;
    clone->receiver.SetOnBye([&] { ++byes; });
    // The clone starts with the test flag set.
    EXPECT_TRUE(clone->settings.Test());
    clone->receiver.NewMessage(QStringLiteral("TEST"), {TVariant::Boolean(false)});
    EXPECT_FALSE(clone->settings.Test());
    // A repeated false keeps the flag false, so the value is set rather than toggled.
    clone->receiver.NewMessage(QStringLiteral("TEST"), {TVariant::Boolean(false)});
    EXPECT_FALSE(clone->settings.Test());
    clone->receiver.NewMessage(QStringLiteral("TEST"), {TVariant::Boolean(true)});
    EXPECT_TRUE(clone->settings.Test());
    EXPECT_FALSE(clone->receiver.ByeReceived());
    // The second BYE must not call the callback again, so byes stays at 1.
    clone->receiver.NewMessage(QStringLiteral("BYE"), {});
    clone->receiver.NewMessage(QStringLiteral("BYE"), {});
    EXPECT_EQ(byes, 1);
    EXPECT_TRUE(clone->receiver.ByeReceived());
    // The receiver logs the BYE together with a 0.
    EXPECT_TRUE(CloneLogged(QStringLiteral("BYE 0")));
}

TEST_F(ReplicationApply, TemporaryCardsFollowTheMaster)
{
    TDeputies masterDeputies{db, log, masterOut, masterMeeting};
    // The master's deputies get their temporary cards loaded, as the clone's did.
    masterDeputies.LoadTmpCards();
    masterDeputies.Reopen(true);
    // The deputy holding the long card is given temporary card 105, and the clone must follow.
    ASSERT_TRUE(masterDeputies.GiveTmpCard(13912528, 105));
    Deliver();
    const int row = clone->deputies.SearchCard(105);
    ASSERT_GE(row, 0);
    // The clone finds the deputy by card 105 and marks that row red.
    EXPECT_TRUE(clone->deputies.Grid()[static_cast<size_t>(row)].red);
    // The temporary list keeps each card as nine-digit zero-padded text, and 105 has left it.
    EXPECT_FALSE(clone->deputies.TmpCards().contains(QStringLiteral("000000105")));
    const char* held = "select card, private_card from vote.deputate where card in (105, 13912528)";
    // After the give, both databases hold the same card and private card for the two numbers.
    EXPECT_EQ(clone->Query(held), MasterQuery(held));

    ASSERT_TRUE(masterDeputies.ReturnTmpCard(105));
    Deliver();
    // After the return, the deputy is found by its own card again, and 105 is back in the
    // temporary list.
    EXPECT_GE(clone->deputies.SearchCard(13912528), 0);
    EXPECT_TRUE(clone->deputies.TmpCards().contains(QStringLiteral("000000105")));
    EXPECT_EQ(clone->Query(held), MasterQuery(held));

    // A card the clone does not show changes nothing.
    clone->receiver.NewMessage(QStringLiteral("TMPCARD"),
                               {TVariant::Integer(777), TVariant::Integer(106), TVariant::Boolean(true)});
    // Old card 777 is not in the clone's list, so the clone logs that and leaves temporary card
    // 106 in its list.
    EXPECT_TRUE(CloneLogged(QStringLiteral("Старая карта не найдена в списке")));
    EXPECT_TRUE(clone->deputies.TmpCards().contains(QStringLiteral("000000106")));
}

TEST_F(ReplicationApply, WorkstationStateIsMirrored)
{
    auto& r = clone->receiver;
    // The "¤" in the sent text becomes a line break on the clone, as the asserts below show.
    r.NewMessage(QStringLiteral("CHAPTER"), {TVariant::Text(QStringLiteral("Пункт¤второй")),
                                             TVariant::Text(QStringLiteral("Item¤two"))});
    r.NewMessage(QStringLiteral("SPEAKER"), {TVariant::Text(QStringLiteral("Иванов")), TVariant::Text(QStringLiteral("Ivanov"))});
    r.NewMessage(QStringLiteral("STOPSEND"), {TVariant::Boolean(true)});
    r.NewMessage(QStringLiteral("PAUSE"), {TVariant::Boolean(true)});
    // The entrance count follows the length of the bytes: eight bytes give 2 here, and twelve give
    // 3 in the panel test.
    r.NewMessage(QStringLiteral("ENTRANCE"), {TVariant::Bytes(QByteArray::fromHex("0100000002000000"))});
    // Stores a named text in the clone's file store, read back below.
    r.NewMessage(QStringLiteral("SAVETEXT"), {TVariant::Text(QStringLiteral("a.txt")), TVariant::Text(QStringLiteral("текст"))});
    clone->meeting.With([](MeetingState& s) {
        EXPECT_EQ(s.ItemRussian, QStringLiteral("Пункт\nвторой"));
        EXPECT_EQ(s.ItemVelmor, QStringLiteral("Item\ntwo"));
        EXPECT_EQ(s.SpeakerRussian, QStringLiteral("Иванов"));
        EXPECT_TRUE(s.StopSend);
        EXPECT_TRUE(s.Mode.Paused);
        EXPECT_EQ(s.EntranceCount(), 2);
    });
    EXPECT_EQ(clone->files.LoadTextFromDB(QStringLiteral("a.txt")), QStringLiteral("текст"));
    // Grows the seat table to three seats so that index 2 exists for SAVEPLACE.
    clone->meeting.With([](MeetingState& s) { s.Seats.resize(3); });
    r.NewMessage(QStringLiteral("SAVEPLACE"), {TVariant::Integer(2), TVariant::Word(17),
                                               TVariant::Text(QStringLiteral("10.77.0.102")),
                                               TVariant::Text(QStringLiteral("Место 3"))});
    clone->meeting.With([](MeetingState& s) {
        EXPECT_EQ(s.Seats[2].Mic, 17);
        EXPECT_EQ(s.Seats[2].IP, QStringLiteral("10.77.0.102"));
        EXPECT_EQ(s.Seats[2].Rem, QStringLiteral("Место 3"));
    });
    // The stored plan carries the seat too, so a clone that takes over keeps it.
    const QString plan = clone->files.LoadHallFromDB()->plan;
    // Each seat value is stored as a line keyed by a letter and the seat index, ending in CR LF.
    EXPECT_TRUE(plan.contains(QStringLiteral("M-2=17\r\n")));
    EXPECT_TRUE(plan.contains(QStringLiteral("A-2=10.77.0.102\r\n")));
    EXPECT_TRUE(plan.contains(QStringLiteral("R-2=Место 3\r\n")));
    // A whole plan replaces the stored one as it stands, with no line added.
    r.NewMessage(QStringLiteral("SAVEPLAN"), {TVariant::Text(plan)});
    EXPECT_EQ(clone->files.LoadHallFromDB()->plan, plan);
    // CLEAR empties both the item and the speaker texts.
    r.NewMessage(QStringLiteral("CLEAR"), {});
    clone->meeting.With([](MeetingState& s) {
        EXPECT_TRUE(s.ItemRussian.isEmpty());
        EXPECT_TRUE(s.SpeakerRussian.isEmpty());
    });
}

// The clone's window follows the master's entrance count and countdown.
TEST_F(ReplicationApply, EntranceAndStopSetTheClonesStatusPanels)
{
    std::vector<std::pair<int, QString>> panels;
    // Records each panel update in order, so the comparison below also checks their order.
    clone->receiver.SetOnPanel([&](int index, const QString& text) { panels.emplace_back(index, text); });
    clone->receiver.NewMessage(QStringLiteral("ENTRANCE"),
                               {TVariant::Bytes(QByteArray::fromHex("010000000200000003000000"))});
    clone->receiver.NewMessage(QStringLiteral("STOP"), {});
    // ENTRANCE sets the entrance panel to the registered count, then STOP clears the countdown
    // panel with an empty text.
    EXPECT_EQ(panels, (std::vector<std::pair<int, QString>>{{kPanelEntrance, QStringLiteral("Зарегистрировано 3 деп.")},
                                                           {kPanelCountdown, QString()}}));
}

} // namespace
