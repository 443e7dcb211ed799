// The real Report program in a folder of its own, without an operator
// (--unattended takes the connection from Report.cfg): it connects to the
// private PostgreSQL under its own application name, logs its start, and at the orderly close writes
// [Main] Bounds to Report.cfg; without a connection it says so and ends. The
// password never appears in its log or output.
#include "tools/report/tests/report_db_fixture.h"

#include "runtime/myinifiles.h"
#include "runtime/secret_store.h"
#include "runtime/tests/program_folder.h"

#include <QProcess>

namespace rudivi::report_tool {
namespace {

using rudivi::testing::StopProcess;
using rudivi::testing::TProgramFolder;
using rudivi::testing::WaitFor;

class ReportProgramTest : public testing::ReportDb {
protected:
    // Report.cfg as the connection dialog writes it, the password protected.
    void WriteSettings(const TConnectionSettings& settings)
    {
        TMyIniFile ini(FFolder.Path() + "Report.cfg");
        TSecretStore secrets;
        QString problems;
        ASSERT_TRUE(WriteConnectionSettings(ini, settings, secrets, &problems)) << problems.toStdString();
        ini.FlushIni();
    }
    void Start(QProcess& report)
    {
        FFolder.Start(report, {QStringLiteral("--unattended")});
        ASSERT_TRUE(report.waitForStarted());
    }
    QString Log() const { return FFolder.Read("Log/report.log"); }

    TProgramFolder FFolder{QByteArray(RUDIVI_REPORT), QStringLiteral("Report")};
};

TEST_F(ReportProgramTest, ConnectsAndWritesItsBoundsAtTheClose)
{
    const TConnectionSettings settings = Settings();
    WriteSettings(settings);
    QProcess report;
    Start(report);
    ASSERT_TRUE(WaitFor([&] { return Log().contains("Есть связь с сервером PostgreSQL"); })) << Log().toStdString();
    EXPECT_EQ(Query1("select count(*) from pg_stat_activity where application_name='Rudivi Report' and "
                     "datname=current_database()"),
              "1")
        << "the server lists Report's connection under its own name";
    for (const char* made : {"SQL", "Log", "reports"})
        EXPECT_TRUE(QFileInfo(FFolder.Path() + made).isDir()) << made;
    StopProcess(report);
    EXPECT_EQ(report.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(report.exitCode(), 0);
    const QString log = Log();
    EXPECT_TRUE(log.contains("Начало работы"));
    EXPECT_TRUE(log.contains("Считана конфигурация"));
    EXPECT_TRUE(log.contains("Остановка модуля")) << log.toStdString();
    EXPECT_TRUE(FFolder.Read("Report.cfg").contains("Bounds=")) << FFolder.Read("Report.cfg").toStdString();
    if (!settings.password.isEmpty()) {
        EXPECT_FALSE(log.contains(settings.password));
        EXPECT_FALSE(QString::fromUtf8(report.readAll()).contains(settings.password));
    }
}

TEST_F(ReportProgramTest, WithoutAConnectionItSaysSoAndEnds)
{
    TConnectionSettings settings = Settings();
    settings.database = QStringLiteral("no_such_database");
    WriteSettings(settings);
    QProcess report;
    Start(report);
    ASSERT_TRUE(report.waitForFinished(60000));
    EXPECT_NE(report.exitCode(), 0);
    EXPECT_TRUE(Log().contains("Нет связи с сервером PostgreSQL")) << Log().toStdString();
}

} // namespace
} // namespace rudivi::report_tool
