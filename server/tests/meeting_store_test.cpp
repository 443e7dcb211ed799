// The meeting logic's calls reach the Server's log, records and settings.
#include "meeting_db_fixture.h"
#include "recording_out.h"

#include "server/store/meeting_settings.h"
#include "server/store/meeting_store.h"
#include "server/store/records.h"
#include "server/meeting/results_rules.h"
#include "link/tcp_server.h"

using namespace rudivi::server;
using namespace rudivi::server::testing;

// Members are built in declaration order, so out, settings, records and store must keep this
// order: each one is handed the ones above it, and moving one up would pass it an object not yet
// built.
class MeetingStoreTest : public MeetingDb {
protected:
    void SetUp() override
    {
        MeetingDb::SetUp();
        // Settings are loaded from the fixture database's configuration before any test calls the
        // store.
        settings.Load(LoadConfiguration(db, {0, 0, 800, 600}));
        settings.SetStartupComplete(true);
    }

    TRecordingOut out;
    TMeetingSettings settings{db, log, out};
    TRecords records{db, log, settings, out};
    TMeetingRecordsToDatabase store{records, settings};
};

// One call of each kind goes through the store. The result row keeps its total, the event row has
// none, and each call queues exactly one message to Clone, in the order of the calls.
TEST_F(MeetingStoreTest, RowsAndTheProtocolNumber)
{
    ResultRecord r;
    r.Event = 8;
    r.Total = 117;
    r.Positive = 60;
    r.Negative = 10;
    r.Neutral = 5;
    r.NotVote = 42;
    r.Deputies = {1, 2};
    r.Votes = {4, 5};
    r.Success = true;
    store.AddResult(r);
    store.AddEvent(0, "Пункт 1");
    store.AddCard(24, 12, QStringLiteral("Место 12"), QStringLiteral("10.77.0.112"));
    store.AdvanceProtocolNumber();
    // coalesce shows the event row's null total as '-', so "8 117,0 -" means the result row comes
    // first and the event row second.
    EXPECT_EQ(Query1("select string_agg(event || ' ' || coalesce(total::text, '-'), ',' order by voting_id) from "
                     "vote.voting"),
              "8 117,0 -");
    EXPECT_EQ(Query1("select fio || ' ' || place || ' ' || panel from vote.conference"), "Место 12 12 12");
    // A single AdvanceProtocolNumber leaves the stored number at 2.
    EXPECT_EQ(Query1("select protocol from files.configuration"), "2");
    EXPECT_EQ(out.Trail(),
              (std::vector<QString>{"Clone VOTING", "Clone EVENT", "Clone ADDIDX", "Clone SESSION"}));
}

TEST_F(MeetingStoreTest, FailingProtocolUpdateIsLoggedNotThrown)
{
    // Renaming the table makes the protocol UPDATE fail. The EXPECTs below don't abort the test,
    // so the rename back at the end always runs.
    db.Exec("ALTER TABLE files.configuration RENAME TO configuration_away");
    EXPECT_NO_THROW(store.AdvanceProtocolNumber());
    EXPECT_EQ(settings.Protocol(), 2) << "the number stays advanced while its update waits";
    EXPECT_EQ(Query1("select count(*) from vote.system_log where log_level = 0"), "1");
    db.Exec("ALTER TABLE files.configuration_away RENAME TO configuration");
}

TEST(MeetingLogToServerLog, LevelsAndTextsAsTheyStand)
{
    TServerLog log;
    TMeetingLogToServerLog meetingLog(log);
    // With an argument list the text is formatted, so %d takes 7. Without one, "%s" is kept
    // literally, as the second line's check shows.
    meetingLog.AddLog(MeetingLogLevel::Warning, "Пульт №%d потерян", {int32_t(7)});
    meetingLog.AddLog(MeetingLogLevel::Notice, "Login 100%s");
    const auto lines = log.List().Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].text.endsWith("Пульт №7 потерян"));
    EXPECT_EQ(lines[0].color, LogWarning.color);
    EXPECT_TRUE(lines[1].text.endsWith("Login 100%s"));
    EXPECT_EQ(lines[1].color, LogNotice.color);
}

TEST(TCPserverOut, QueuesThroughTheLinksServer)
{
    rudivi::link::TTCPserver server(0);
    TTCPserverOut out(server);
    EXPECT_TRUE(out.OutMessage("Mixer", "ENTRANCE", {rudivi::link::TVariant::Byte(0)}));
}
