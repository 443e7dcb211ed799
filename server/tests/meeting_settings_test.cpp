// The meeting settings: each change's row in files.configuration and the
// messages it queues, per login, in order.
#include "meeting_db_fixture.h"
#include "recording_out.h"

#include "server/store/meeting_settings.h"

using namespace rudivi::server;
using namespace rudivi::server::testing;
namespace vt = rudivi::link::VarType;

namespace {
// The five SESSION messages a change concerning the whole meeting queues, in the order Trail gives
// them.
const std::vector<QString> kToAll{"Clone SESSION", "Operator SESSION", "Chairman SESSION", "Call SESSION",
                                  "Hall SESSION"};

// Concatenates in order: Joined({{"Clone SESSION"}, kToAll}) is six entries, with Clone SESSION
// twice.
std::vector<QString> Joined(std::initializer_list<std::vector<QString>> parts)
{
    std::vector<QString> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}
} // namespace

class MeetingSettingsTest : public MeetingDb {
protected:
    void SetUp() override
    {
        MeetingDb::SetUp();
        // The stored row starts as session 3, continue false, protocol 4, as the first test reads
        // back.
        SaveConfiguration(db, 3, false, 4, {0, 0, 800, 600});
        settings.Load(LoadConfiguration(db, {0, 0, 800, 600}));
        // Without this, changes are neither written nor sent, as the start-up test shows.
        settings.SetStartupComplete(true);
    }

    // PostgreSQL casts the boolean to "true" or "false", so a row reads like "3 false 4".
    std::string Row() { return Query1("select session || ' ' || continue || ' ' || protocol from files.configuration"); }

    TRecordingOut out;
    // Members are built in declaration order, so out must stay declared above settings, which
    // takes it.
    TMeetingSettings settings{db, log, out};
};

TEST_F(MeetingSettingsTest, LoadKeepsTheStoredProtocolNumber)
{
    EXPECT_EQ(settings.Session(), 3);
    EXPECT_EQ(settings.Protocol(), 4);
    EXPECT_FALSE(settings.Extraordinary());
    EXPECT_TRUE(out.queued.empty());
    EXPECT_EQ(Row(), "3 false 4");
}

// Cases run in order on one settings object, each starting from the state the last one left;
// clearing queued first keeps only that action's messages. Setting the same number again writes
// and sends nothing; a new meeting number resets the protocol to 1.
TEST_F(MeetingSettingsTest, ActionsGiveTheirRowAndMessages)
{
    struct Case {
        const char* name;
        std::function<void(TMeetingSettings&)> action;
        std::string row;
        std::vector<QString> trail;
    } cases[] = {
        {"meeting number", [](auto& s) { s.spinSessionChange(5); }, "5 false 1",
         Joined({{"Clone SESSION"}, kToAll})},
        {"same number again", [](auto& s) { s.spinSessionChange(5); }, "5 false 1", {}},
        {"protocol only", [](auto& s) { s.spinProtocolChange(2); }, "5 false 2", {"Clone SESSION"}},
        {"continuation", [](auto& s) { s.cbContinueClick(true); }, "5 true 2", kToAll},
        {"999 is extraordinary", [](auto& s) { s.spinSessionChange(999); }, "999 true 1",
         Joined({{"Clone SESSION"}, kToAll, kToAll})},
        {"unticking keeps 999", [](auto& s) { s.cbOrdinareClick(false); }, "999 true 1", kToAll},
        {"working meeting", [](auto& s) { s.TestModeClick(); }, "999 true 1", kToAll},
        {"agenda font size", [](auto& s) { s.spinGarnituraChange(40); }, "999 true 1", {"Clone GARNITURA"}},
        {"non-voters", [](auto& s) { s.CheckBox3Click(true); }, "999 true 1", {}},
    };
    for (const auto& c : cases) {
        out.queued.clear();
        c.action(settings);
        EXPECT_EQ(Row(), c.row) << c.name;
        EXPECT_EQ(out.Trail(), c.trail) << c.name;
    }
    EXPECT_EQ(settings.Garnitura(), 40);
    EXPECT_TRUE(settings.ShowNotVoted());
    EXPECT_FALSE(settings.Test());
    // exec1 needs exactly one row; the working-meeting case wrote it at level 2.
    EXPECT_EQ(Query1("select log_level || ' ' || description from vote.system_log"), "2 Рабочее заседание");
}

TEST_F(MeetingSettingsTest, ExtraordinaryTicksHidesAndComesBack)
{
    settings.spinSessionChange(999);
    EXPECT_TRUE(settings.Extraordinary());
    EXPECT_FALSE(settings.SessionFieldVisible());
    EXPECT_EQ(settings.Protocol(), 1);
    settings.cbOrdinareClick(false);
    EXPECT_TRUE(settings.SessionFieldVisible());
    EXPECT_EQ(settings.Session(), 999);
    EXPECT_FALSE(settings.Extraordinary());
    // Ticking it by hand sets the number.
    settings.spinSessionChange(7);
    // Ticking by hand puts the number back to 999, not the 7 set before it.
    settings.cbOrdinareClick(true);
    EXPECT_EQ(settings.Session(), 999);
    EXPECT_EQ(Row(), "999 false 1");
}

TEST_F(MeetingSettingsTest, SessionValuesAndTheirKinds)
{
    settings.cbContinueClick(true);
    // The clone's message carries five values, protocol (4) last; the message after it carries
    // four.
    const TQueued& clone = out.queued.at(0);
    EXPECT_EQ(TypeCodes(clone.params),
              (std::vector<uint16_t>{vt::Integer, vt::Boolean, vt::Boolean, vt::Boolean, vt::Integer}));
    EXPECT_EQ(clone.params[0].AsInteger(), 3);
    EXPECT_TRUE(clone.params[2].AsBoolean());
    EXPECT_TRUE(clone.params[3].AsBoolean()); // a test meeting until the start question
    EXPECT_EQ(clone.params[4].AsInteger(), 4);
    EXPECT_EQ(TypeCodes(out.queued.at(1).params),
              (std::vector<uint16_t>{vt::Integer, vt::Boolean, vt::Boolean, vt::Boolean}));
    settings.spinGarnituraChange(40);
    EXPECT_EQ(TypeCodes(out.queued.back().params), (std::vector<uint16_t>{vt::Integer}));
}

// Changes land only in memory: Session() is 8 while the row stays as stored and nothing is queued.
TEST_F(MeetingSettingsTest, NothingWrittenOrSentBeforeStartUpIsComplete)
{
    settings.SetStartupComplete(false);
    settings.spinSessionChange(8);
    settings.cbContinueClick(true);
    settings.TestModeClick();
    EXPECT_EQ(Row(), "3 false 4");
    EXPECT_TRUE(out.queued.empty());
    EXPECT_EQ(settings.Session(), 8);
}

TEST_F(MeetingSettingsTest, FailedUpdatePutsTheValueBackAndSendsNothing)
{
    // With the table renamed each update throws; the value goes back and nothing is queued. It is
    // renamed back so Row and TearDown find it.
    db.Exec("ALTER TABLE files.configuration RENAME TO configuration_away");
    EXPECT_ANY_THROW(settings.cbContinueClick(true));
    EXPECT_FALSE(settings.Continuation());
    EXPECT_ANY_THROW(settings.spinSessionChange(9));
    EXPECT_EQ(settings.Session(), 3);
    EXPECT_ANY_THROW(settings.spinSessionChange(999));
    EXPECT_EQ(settings.Session(), 3);
    EXPECT_FALSE(settings.Extraordinary());
    EXPECT_TRUE(settings.SessionFieldVisible());
    EXPECT_TRUE(out.queued.empty());
    db.Exec("ALTER TABLE files.configuration_away RENAME TO configuration");
    EXPECT_EQ(Row(), "3 false 4");
}

TEST_F(MeetingSettingsTest, RestartReadsTheSettingsBack)
{
    settings.spinSessionChange(12);
    settings.spinProtocolChange(6);
    settings.cbContinueClick(true);
    TRecordingOut out2;
    // A second object on the same database reads back what the first wrote; Load queues nothing,
    // and the meeting comes back as a test meeting.
    TMeetingSettings restarted(db, log, out2);
    restarted.Load(LoadConfiguration(db, {0, 0, 800, 600}));
    EXPECT_EQ(restarted.Session(), 12);
    EXPECT_EQ(restarted.Protocol(), 6);
    EXPECT_TRUE(restarted.Continuation());
    EXPECT_TRUE(restarted.Test());
    EXPECT_TRUE(out2.queued.empty());
}
