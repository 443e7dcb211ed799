#pragma once
// Connection to the private PostgreSQL cluster that scripts/test.sh starts
// (testing/pg/cluster.sh). Tests that need the database make a scratch database
// of their own, so that they never see each other's rows.
#include <optional>
#include <string>

namespace rudivi::testing {

struct PgTestEnv {
    std::string host;     // the cluster's socket folder
    std::string port;
    std::string user;
    std::string password;
    std::string database; // the project's database

    // Null when the test command did not start a cluster.
    static std::optional<PgTestEnv> FromEnvironment();

    // A libpq connection string for the given database (default: the project's).
    std::string ConnectionString(const std::string& db = {}) const;

    // Drops and creates database `name`, owned by the project's role; returns
    // its connection string.
    std::string CreateScratchDatabase(const std::string& name) const;
    void DropDatabase(const std::string& name) const;
};

} // namespace rudivi::testing

// Skips the current test when no cluster is running.
#define RUDIVI_REQUIRE_PG(env)                                                         \
    auto env##_opt = ::rudivi::testing::PgTestEnv::FromEnvironment();                   \
    if (!env##_opt)                                                                    \
        GTEST_FAIL() << "no PostgreSQL cluster: run the tests through scripts/test.sh"; \
    const auto& env = *env##_opt
