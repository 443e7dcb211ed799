#pragma once
// The Server with its window on a private X desktop, from a folder of its
// own on a database of the tests' cluster, without Padmux and Relayon (so in
// its reduced role) unless asked for them.
#include "runtime/tests/program_folder.h"
#include "testing/pg/pg_test_env.h"
#include "testing/serverfixture/server_fixture.h"
#include "testing/xvfb/private_xvfb.h"

#include <gtest/gtest.h>

#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace rudivi::testing {

class TDesktopServer {
public:
    // Attended: its connection dialog and its questions in windows, as a
    // technician has them; otherwise --unattended. `environment` is added to
    // the Server's. With `services`, Padmux and Relayon beside it make it the
    // master, which asks its start question.
    TDesktopServer(const TPrivateXvfb& display, const std::string& dbName, bool attended = false,
                   const QList<std::pair<QString, QString>>& environment = {}, bool services = false)
        : FDisplay(display), FAttended(attended)
    {
        auto env = PgTestEnv::FromEnvironment();
        if (!env) {
            ADD_FAILURE() << "no PostgreSQL cluster: run the tests through the test command";
            return;
        }
        FFolder = std::make_unique<server::testing::TServerFolder>(*env, dbName, services);
        QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
        variables.insert(QStringLiteral("XDG_CONFIG_HOME"), FFolder->ConfigHome());
        variables.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        variables.insert(QStringLiteral("DISPLAY"), display.Display());
        for (const auto& [name, value] : environment)
            variables.insert(name, value);
        EXPECT_TRUE(PassOverSessionBusLeak(variables, FFolder->Path() + QStringLiteral("lsan.supp")));
        FProcess.setProcessEnvironment(variables);
        FProcess.setProcessChannelMode(QProcess::MergedChannels);
        Start();
    }
    // Started again from its folder after Kill or its end.
    void Start()
    {
        FProcess.start(FFolder->Path() + QStringLiteral("Server"),
                       FAttended ? QStringList() : QStringList{QStringLiteral("--unattended")});
        EXPECT_TRUE(FProcess.waitForStarted());
    }
    // An outage: the Server ends without a word to anyone.
    void Kill()
    {
        Output();
        FProcess.kill();
        FProcess.waitForFinished();
    }
    ~TDesktopServer()
    {
        if (FProcess.state() == QProcess::NotRunning)
            return;
        FProcess.terminate();
        if (!FProcess.waitForFinished(30000)) {
            FProcess.kill();
            FProcess.waitForFinished();
        }
    }
    TDesktopServer(const TDesktopServer&) = delete;
    TDesktopServer& operator=(const TDesktopServer&) = delete;

    // Its main window once framed (not the connection dialog).
    std::optional<TXWindow> WaitForWindow()
    {
        std::optional<TXWindow> main;
        WaitFor(
            [&] {
                main.reset();
                for (const TXWindow& w : FDisplay.Windows())
                    if (w.pid == FProcess.processId() && w.caption.contains(QStringLiteral("сервер")) &&
                        w.caption != QStringLiteral("Выбор сервера") && w.viewable && w.frame.top() > 0)
                        main = w;
                return main.has_value() || FProcess.state() != QProcess::Running;
            },
            std::chrono::seconds(120));
        return main;
    }
    QProcess& Process() { return FProcess; }
    QString Output() { return FOutput += QString::fromLocal8Bit(FProcess.readAll()); }

private:
    const TPrivateXvfb& FDisplay;
    bool FAttended;
    std::unique_ptr<server::testing::TServerFolder> FFolder;
    QProcess FProcess;
    QString FOutput;
};

} // namespace rudivi::testing
