/*
 * Reads the test cluster's connection from the RUDIVI_PG_* variables, turns it into libpq
 * connection strings, and makes or removes scratch databases through a connection to the project's
 * database. CreateScratchDatabase removes any leftover database of that name first, so an earlier
 * run's copy cannot make the creation fail.
 */
#include "pg/pg_test_env.h"

#include <chrono>
#include <cstdlib>
#include <thread>
#include <pqxx/pqxx>

namespace rudivi::testing {

namespace {
std::string Env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? v : "";
}

std::string Quoted(const std::string& value)
{
    std::string out = "'";
    for (char c : value) {
        // libpq takes values in single quotes with a backslash before each quote or backslash, so
        // a password O'k becomes 'O\'k'.
        if (c == '\'' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "'";
}
} // namespace

std::optional<PgTestEnv> PgTestEnv::FromEnvironment()
{
    PgTestEnv env{Env("RUDIVI_PG_HOST"), Env("RUDIVI_PG_PORT"), Env("RUDIVI_PG_USER"),
                  Env("RUDIVI_PG_PASSWORD"), Env("RUDIVI_PG_DB")};
    // The password alone may be empty.
    if (env.host.empty() || env.port.empty() || env.user.empty() || env.database.empty())
        return std::nullopt;
    return env;
}

std::string PgTestEnv::ConnectionString(const std::string& db) const
{
    return "host=" + Quoted(host) + " port=" + Quoted(port) + " user=" + Quoted(user) +
           " password=" + Quoted(password) + " dbname=" + Quoted(db.empty() ? database : db);
}

std::string PgTestEnv::CreateScratchDatabase(const std::string& name) const
{
    DropDatabase(name);
    pqxx::connection c(ConnectionString());
    pqxx::nontransaction tx(c);
    // template0 lets the UTF8 encoding differ from template1's.
    tx.exec("CREATE DATABASE " + tx.quote_name(name) + " ENCODING 'UTF8' TEMPLATE template0");
    return ConnectionString(name);
}

void PgTestEnv::DropDatabase(const std::string& name) const
{
    // A session of a program under test may still be ending when the test
    // drops its database; the drop is tried again for a while before it fails.
    for (int attempt = 1;; ++attempt) {
        try {
            pqxx::connection c(ConnectionString());
            pqxx::nontransaction tx(c);
            tx.exec("DROP DATABASE IF EXISTS " + tx.quote_name(name) + " WITH (FORCE)");
            return;
        } catch (const pqxx::sql_error&) {
            if (attempt == 10)
                throw;
            // Waits 200, 400, … 1800 ms, about 9 s in all, before the tenth failure is rethrown.
            std::this_thread::sleep_for(std::chrono::milliseconds(200 * attempt));
        }
    }
}

} // namespace rudivi::testing
