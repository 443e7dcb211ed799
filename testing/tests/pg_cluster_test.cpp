// The private cluster that the test command starts is a real PostgreSQL 15,
// reached as the project's own role, which may create scratch databases.
#include "pg/pg_test_env.h"

#include <gtest/gtest.h>
#include <pqxx/pqxx>

using rudivi::testing::PgTestEnv;

TEST(PgCluster, ProjectRoleIsNoSuperuserAndOwnsScratchDatabases)
{
    RUDIVI_REQUIRE_PG(env);
    pqxx::connection main(env.ConnectionString());
    pqxx::work tx(main);
    EXPECT_EQ(tx.exec1("SELECT current_setting('server_version_num')::int / 10000")[0].as<int>(), 15);
    EXPECT_FALSE(tx.exec1("SELECT rolsuper FROM pg_roles WHERE rolname = current_user")[0].as<bool>());
    tx.commit();

    const std::string scratch = env.CreateScratchDatabase("rudivi_pg_cluster_test");
    {
        pqxx::connection c(scratch);
        pqxx::work w(c);
        w.exec("CREATE SCHEMA vote");
        w.exec("CREATE TABLE vote.t (s text)");
        w.exec_params("INSERT INTO vote.t VALUES ($1)", std::string("Регистрация"));
        EXPECT_EQ(w.exec1("SELECT s FROM vote.t")[0].as<std::string>(), "Регистрация");
        w.commit();
    }
    env.DropDatabase("rudivi_pg_cluster_test");
}
