// Every statement the Server's stores issue, run once against the shipped
// definition and demo data: none fails, and none logs an error.
#include "meeting_db_fixture.h"
#include "recording_out.h"

#include "server/store/deputies.h"
#include "server/store/file_store.h"
#include "server/meeting/meeting_model.h"
#include "server/store/meeting_settings.h"
#include "server/store/records.h"

using namespace rudivi::server;
using namespace rudivi::server::testing;

using StatementsSmoke = MeetingDb;

TEST_F(StatementsSmoke, EveryStatementRunsOnTheShippedDefinition)
{
    // out receives whatever the stores push, so their statements can run without connected peers.
    TRecordingOut out;
    MeetingModel meeting;
    TMeetingSettings settings(db, log, out);
    // The stores share the fixture's db and log; records also take settings and deputies take
    // meeting, so settings is built first.
    TRecords records(db, log, settings, out);
    TDeputies deputies(db, log, out, meeting);
    TFileStore store(db);

    // Start-up.
    settings.Load(LoadConfiguration(db, {0, 0, 800, 600}));
    settings.SetStartupComplete(true);
    deputies.LoadTmpCards();
    deputies.LoadBlankCards();
    deputies.Reopen(true);
    log.AddLog(LogSuccess, "Начало работы");

    // Settings.
    settings.spinSessionChange(2);
    settings.cbContinueClick(true);
    settings.spinProtocolChange(3);

    // Records.
    EXPECT_TRUE(records.AddResult(3, 100, 60, 20, 10, 10, {1, 2, 3}, {4, 5, 6}, true));
    EXPECT_TRUE(records.AddEvent(0, "Пункт повестки"));
    records.AddCard(24, 0, "Место 1", "10.77.0.100");
    records.AddCard(25, "Иванов И. И.");

    // Deputies.
    TDeputyForm form;
    // Card 777 is created, read back, updated, given temporary card 101, which is then returned,
    // and finally deactivated and deleted, so each deputy statement runs once.
    form.card = 777;
    form.surname = "Тестов";
    form.name = "Тест";
    form.secName = "Тестович";
    deputies.NewDeputate(form);
    const auto record = deputies.ReadForEdit(777);
    ASSERT_TRUE(record);
    form.information = "изменено";
    deputies.UpdateDeputate(record->deputateId, form);
    ASSERT_TRUE(deputies.GiveTmpCard(777, 101));
    ASSERT_TRUE(deputies.ReturnTmpCard(101));
    deputies.Deactivate(777);
    deputies.Delete(777);

    // File store and plan.
    store.SaveToDB("a.txt", "1");
    // Saving the same name twice replaces the content, so the load returns "2" and the list holds
    // a single entry.
    store.SaveToDB("a.txt", "2");
    EXPECT_EQ(store.LoadFromDB("a.txt"), "2");
    // The empty, "date" and "name" sort orders each list the one file.
    EXPECT_EQ(store.FileListDB("*", ""), "a.txt\n");
    EXPECT_EQ(store.FileListDB("*", "date"), "a.txt\n");
    EXPECT_EQ(store.FileListDB("*", "name"), "a.txt\n");
    store.DeleteFromDB("a.txt");
    // Inserting hall 0 when it is missing gives SavePlanToDB a row to write, and ON CONFLICT
    // leaves an existing row alone.
    db.Exec("INSERT INTO files.hall (hall_id, plan) VALUES (0, '') ON CONFLICT (hall_id) DO NOTHING");
    store.SavePlanToDB({"[Места]"});
    EXPECT_TRUE(store.LoadHallFromDB());

    // End of the master.
    SaveConfiguration(db, settings.Session(), settings.Continuation(), settings.Protocol(), {1, 2, 3, 4});

    // Nothing is left queued in records.
    EXPECT_EQ(records.PendingCount(), 0u);
    EXPECT_EQ(Query1("select count(*) from vote.system_log where log_level = 0"), "0");
    // The saved row shows session 2, continuation true and protocol 3 from the settings changes
    // above, along with the bounds passed to SaveConfiguration.
    EXPECT_EQ(Query1("select session || ' ' || continue || ' ' || protocol || ' ' || bounds::text from "
                     "files.configuration"),
              "2 true 3 {1,2,3,4}");
}
