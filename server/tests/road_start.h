#pragma once

// What the road tests that start the Server themselves share: a program
// folder with the Server and its services on a scratch meeting database, the
// active deputies, a simulated hall of consoles, and the open votes stored.

#include "server/store/database.h"
#include "server/tests/road_hall.h"
#include "testing/consolesim/console_sim.h"
#include "testing/serverfixture/server_fixture.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace rudivi::server {

class TRoadStart {
protected:
    // The folder and the database `name`, and the deputies read from it.
    void OpenRoad(const std::string& name)
    {
        auto env = rudivi::testing::PgTestEnv::FromEnvironment();
        ASSERT_TRUE(env) << "no PostgreSQL cluster: run the tests through the test command";
        FFolder = std::make_unique<testing::TServerFolder>(*env, name, true);
        FDb.Open(env->ConnectionString(name));
        for (const TDbRow& row :
             FDb.Exec(QStringLiteral("select deputate_id, card from vote.deputate where active order by card")).rows) {
            FCards.push_back(row.Int("card"));
            FIds.push_back(std::int32_t(row.Int64("deputate_id")));
        }
    }
    void CloseRoad()
    {
        FHall.Stop();
        FDb.Close();
    }

    int VoteRows()
    {
        return FDb.Exec(QStringLiteral("select count(*) as n from vote.voting where event = 3")).rows.at(0).Int("n");
    }

    // The per-deputy codes of the newest open vote's row.
    std::map<std::int32_t, std::int32_t> NewestVote()
    {
        const TDbResult rows = FDb.Exec(QStringLiteral("select deputates, votes from vote.voting where event = 3 "
                                                       "order by voting_id desc limit 1"));
        std::map<std::int32_t, std::int32_t> codes;
        if (rows.rows.empty())
            return codes;
        const auto ids = rows.rows[0].IntArray("deputates");
        const auto votes = rows.rows[0].IntArray("votes");
        for (std::size_t i = 0; i < ids.size() && i < votes.size(); ++i)
            codes[ids[i]] = votes[i];
        return codes;
    }

    std::unique_ptr<testing::TServerFolder> FFolder;
    TDbQueue FQueue;
    TDatabase FDb {FQueue};
    std::vector<std::int32_t> FCards, FIds; // the active deputies, in card order
    rudivi::testing::TConsoleSim FSim;
    rudivi::testing::TConsoleHall FHall {FSim, kConsoles};
};

} // namespace rudivi::server
