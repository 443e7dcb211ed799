#pragma once
// The test cluster's own database written into a program's settings file, as
// the connection dialog writes it (the password protected).

#include "runtime/connection_settings.h"
#include "runtime/myinifiles.h"
#include "runtime/secret_store.h"
#include "testing/pg/pg_test_env.h"

#include <gtest/gtest.h>

#include <QString>

#include <string>

namespace rudivi::testing {

inline void WriteClusterConnection(const QString& cfg)
{
    const auto env = PgTestEnv::FromEnvironment();
    ASSERT_TRUE(env.has_value()) << "no PostgreSQL cluster: run the tests through the test command";
    TConnectionSettings s;
    s.server = QString::fromStdString(env->host);
    s.port = std::stoi(env->port);
    s.username = QString::fromStdString(env->user);
    s.password = QString::fromStdString(env->password);
    s.database = QString::fromStdString(env->database);
    TMyIniFile ini(cfg);
    TSecretStore secrets;
    QString problems;
    ASSERT_TRUE(WriteConnectionSettings(ini, s, secrets, &problems)) << problems.toStdString();
    ini.FlushIni();
}

} // namespace rudivi::testing
