#pragma once
// A scratch meeting database of the test cluster (the project's definition
// and, unless asked otherwise, its demo data), with the Server's connection
// and log attached to it.
#include "demodb/demo_db.h"
#include "pg/pg_test_env.h"
#include "server/store/database.h"
#include "server/store/server_log.h"

#include <cctype>
#include <functional>
#include <gtest/gtest.h>
#include <pqxx/pqxx>

namespace rudivi::server::testing {

class MeetingDb : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto env = ::rudivi::testing::PgTestEnv::FromEnvironment();
        ASSERT_TRUE(env) << "no PostgreSQL cluster: run the tests through scripts/test.sh";
        FEnv = *env;
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        FName = std::string("t_") + info->test_suite_name() + "_" + info->name();
        for (char& c : FName)
            c = (std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(c)) : '_');
        if (FName.size() > 50)
            FName = FName.substr(0, 40) + "_" + std::to_string(std::hash<std::string>{}(FName) % 1000000000);
        FConn = ::rudivi::testing::CreateMeetingDatabase(FEnv, FName, WithDemo());
        db.Open(FConn);
        log.AttachDatabase(&db);
        log.SetMaster(true);
    }

    void TearDown() override
    {
        log.AttachDatabase(nullptr);
        db.Close();
        if (!FName.empty())
            FEnv.DropDatabase(FName);
    }

    virtual bool WithDemo() const { return true; }

    // A value read straight from the database, beside the Server's connection.
    std::string Query1(const std::string& sql)
    {
        // The log's rows are written by a thread of their own.
        log.Flush();
        pqxx::connection c(FConn);
        pqxx::work tx(c);
        const auto r = tx.exec1(sql);
        return r[0].is_null() ? std::string("<null>") : r[0].c_str();
    }

    const std::string& ConnectionString() const { return FConn; }
    // The scratch database's name, one of its own for each test.
    const std::string& DatabaseName() const { return FName; }

    // The settings that name this database, as the settings file would.
    rudivi::TConnectionSettings Settings() const
    {
        rudivi::TConnectionSettings s;
        s.server = QString::fromStdString(FEnv.host);
        s.port = std::stoi(FEnv.port);
        s.username = QString::fromStdString(FEnv.user);
        s.password = QString::fromStdString(FEnv.password);
        s.database = QString::fromStdString(FName);
        return s;
    }

    TDbQueue queue;
    TDatabase db{queue};
    TServerLog log;

private:
    ::rudivi::testing::PgTestEnv FEnv;
    std::string FName;
    std::string FConn;
};

class EmptyMeetingDb : public MeetingDb {
protected:
    bool WithDemo() const override { return false; }
};

} // namespace rudivi::server::testing
