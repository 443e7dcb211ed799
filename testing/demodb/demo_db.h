#pragma once
// The project's database definition and demo data set (server/sql/), loaded
// into a database by the tests and by the run command: schemas "vote" and
// "files", the deputies with cards and portraits, the card lists, the default
// configuration row and the 144-seat demo hall plan (testing/data/hall144/).
#include <string>

namespace rudivi::testing {

struct PgTestEnv;

// server/sql/schema.sql and server/sql/demo.sql of the source tree.
std::string SqlFolder();
// testing/data/hall144 of the source tree.
std::string DemoHallFolder();

// Loads the definition only (an empty meeting database).
void LoadSchema(const std::string& connectionString);
// Loads the definition, the demo data and the hall plan of `hallFolder`
// (plan text "hall144.plan" in Windows-1251 and its picture) as row 0 of
// files.hall.
void LoadDemoData(const std::string& connectionString, const std::string& hallFolder = DemoHallFolder());

// A scratch database of the test cluster with the definition loaded, and with
// the demo data too when `withDemo`; returns its connection string.
std::string CreateMeetingDatabase(const PgTestEnv& env, const std::string& name, bool withDemo = true);

} // namespace rudivi::testing
