// The configuration row: created with its defaults on the first start,
// read back after a restart.
#include "meeting_db_fixture.h"

#include "server/store/configuration.h"

using namespace rudivi::server;
using rudivi::server::testing::EmptyMeetingDb;
using rudivi::server::testing::MeetingDb;

using ConfigurationFirstStart = EmptyMeetingDb;
using ConfigurationTest = MeetingDb;

TEST_F(ConfigurationFirstStart, CreatesTheDefaultRowWithTheWindowBounds)
{
    const TConfiguration c = LoadConfiguration(db, {10, 20, 1024, 700});
    EXPECT_EQ(c.hungDelay, 15);
    EXPECT_EQ(c.voteInterval, 0);
    EXPECT_EQ(c.session, 1);
    EXPECT_FALSE(c.continuation);
    EXPECT_EQ(c.protocol, 1);
    EXPECT_FALSE(c.printRequest);
    EXPECT_EQ(c.bounds, (TBounds{10, 20, 1024, 700}));
    // A second start finds the row and adds none.
    LoadConfiguration(db, {0, 0, 1, 1});
    EXPECT_EQ(Query1("select count(*) || ' ' || bounds::text from files.configuration group by bounds"),
              "1 {10,20,1024,700}");
}

TEST_F(ConfigurationTest, MasterEndWritesWhatTheNextStartReads)
{
    SaveConfiguration(db, 999, true, 4, {-5, 0, 800, 600});
    const TConfiguration c = LoadConfiguration(db, {0, 0, 1, 1});
    EXPECT_EQ(c.session, 999);
    EXPECT_TRUE(c.continuation);
    EXPECT_EQ(c.protocol, 4);
    EXPECT_EQ(c.bounds, (TBounds{-5, 0, 800, 600}));
    EXPECT_EQ(c.hungDelay, 15);
}
